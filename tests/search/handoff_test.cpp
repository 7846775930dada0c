// The in-order hand-off alone: items of random sizes worked with random
// delays, some of them past what a slot holds back, come out in order.
#include "search/handoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "numbers.h"

namespace {

using search::HandOff;
using support::Numbers;

void pause(Numbers& n) {
  const std::uint32_t r = n.next(64);
  if (r < 2)
    std::this_thread::sleep_for(std::chrono::microseconds(r * 200 + 50));
  else if (r < 16)
    std::this_thread::yield();
}

// The text item i comes out as, and how long it is: some are longer than
// a slot holds back.
std::string textOf(std::uint32_t item, std::size_t length) {
  std::string text = "<" + std::to_string(item) + ":";
  text.resize(text.size() + length, static_cast<char>('a' + item % 26));
  return text + ">";
}

constexpr std::size_t kHeldBack = 40;

// Plays the walk of a search, with the workers and the walk itself taking
// the items; a slot's item holds its text back up to kHeldBack characters
// and past that waits for its turn, then writes the rest straight out.
class OrderedRun {
 public:
  OrderedRun(std::size_t slots, int workers, std::uint32_t items)
      : handOff_(slots), slots_(slots), items_(items), sizes_(7), pauses_(8) {
    for (int w = 0; w < workers; ++w)
      workers_.emplace_back([this, w] { work(static_cast<std::uint64_t>(w) + 100); });
  }
  ~OrderedRun() {
    handOff_.stop();
    workers_.clear();
  }

  std::string walk() {
    for (std::uint32_t item = 0; item < items_; ++item) {
      if (handOff_.full()) makeRoom();
      Slot& slot = slots_[handOff_.next()];
      slot.item = item;
      slot.length = sizes_.next(5) == 0 ? 200 : sizes_.next(30);
      slot.held.clear();
      if (sizes_.next(8) == 0) {
        slot.held = textOf(item, slot.length);  // done as it stands
        handOff_.settle();
      } else {
        handOff_.queue();
      }
    }
    while (handOff_.inFlight() > 0) emitOldest();
    return out_;
  }

 private:
  struct Slot {
    std::uint32_t item = 0;
    std::size_t length = 0;
    std::string held;
    bool byWalk = false;
  };

  void makeRoom() {
    const std::size_t target = handOff_.after(handOff_.size() / 2 - 1);
    const auto ready = [&] {
      return handOff_.state(target) != HandOff::kWorking || handOff_.someoneWaitsForTurn();
    };
    while (!ready() && workQueued()) {
    }
    handOff_.await(target, ready);
    while (handOff_.inFlight() > handOff_.size() / 2) emitOldest();
  }

  void emitOldest() {
    while (handOff_.state(handOff_.oldest()) == HandOff::kWorking && workQueued()) {
    }
    const std::size_t index = handOff_.oldest();
    handOff_.await(index, [&] { return handOff_.state(index) != HandOff::kWorking; });
    if (handOff_.state(index) == HandOff::kFull) handOff_.giveTurn();
    out_ += slots_[index].held;
    slots_[index].held.clear();
    handOff_.retire();
  }

  // The walk works a queued item itself, not one inside another.
  bool workQueued() {
    if (walkWorking_) return false;
    handOff_.wakeWorkers();
    const auto index = handOff_.claim();
    if (!index) return false;
    walkWorking_ = true;
    slots_[*index].byWalk = true;
    produce(*index, pauses_);
    slots_[*index].byWalk = false;
    walkWorking_ = false;
    handOff_.done(*index);
    return true;
  }

  // An item past its bound takes its turn: a worker waits for it, the walk
  // emits every item before it.
  bool takeTurn(std::size_t index) {
    if (!slots_[index].byWalk) return handOff_.waitForTurn(index);
    while (handOff_.oldest() != index) emitOldest();
    return true;
  }

  void produce(std::size_t index, Numbers& n) {
    Slot& slot = slots_[index];
    const std::string text = textOf(slot.item, slot.length);
    bool streaming = false;
    for (std::size_t at = 0; at < text.size(); at += 10) {
      pause(n);
      const std::string piece = text.substr(at, 10);
      if (!streaming && slot.held.size() + piece.size() > kHeldBack) {
        if (!takeTurn(index)) return;
        streaming = true;
        out_ += slot.held;
        slot.held.clear();
      }
      if (streaming)
        out_ += piece;
      else
        slot.held += piece;
    }
  }

  void work(std::uint64_t seed) {
    Numbers n(seed);
    for (;;) {
      const std::uint32_t seen = handOff_.wakes();
      if (handOff_.stopping()) return;
      if (const auto index = handOff_.claim()) {
        produce(*index, n);
        handOff_.done(*index);
        continue;
      }
      handOff_.sleep(seen, [&] { return !handOff_.claimable(); });
    }
  }

  HandOff handOff_;
  std::vector<Slot> slots_;
  const std::uint32_t items_;
  Numbers sizes_;   // the walk's, for the items
  Numbers pauses_;  // the walk's, for its own work
  bool walkWorking_ = false;
  std::string out_;  // written by the walk, or by the one item whose turn it is
  std::vector<std::jthread> workers_;
};

TEST(HandOff, ItemsComeOutInOrderWhateverTheirTimes) {
  static const struct {
    std::size_t slots;
    int workers;
  } kCases[] = {{2, 1}, {3, 2}, {8, 3}, {16, 4}, {64, 7}};
  constexpr std::uint32_t kItems = 3000;
  std::string expected;
  Numbers n(7);
  for (std::uint32_t item = 0; item < kItems; ++item) {
    const std::size_t length = n.next(5) == 0 ? 200 : n.next(30);
    static_cast<void>(n.next(8));
    expected += textOf(item, length);
  }
  for (const auto& c : kCases) {
    OrderedRun run(c.slots, c.workers, kItems);
    EXPECT_TRUE(run.walk() == expected) << c.slots << " slots, " << c.workers << " workers";
  }
}

// Stopped while items wait for their turn, the workers end: none waits for
// a turn that no longer comes.
TEST(HandOff, StopEndsTheWaitForATurn) {
  HandOff handOff(4);
  handOff.queue();
  handOff.queue();
  std::vector<std::jthread> workers;
  std::atomic<int> told = 0;
  for (int w = 0; w < 2; ++w)
    workers.emplace_back([&] {
      if (const auto index = handOff.claim()) {
        if (!handOff.waitForTurn(*index)) ++told;
        handOff.done(*index);
      }
    });
  handOff.await(
      1, [&] { return handOff.state(0) == HandOff::kFull && handOff.state(1) == HandOff::kFull; });
  handOff.stop();
  workers.clear();
  EXPECT_EQ(told.load(), 2);
}

}  // namespace
