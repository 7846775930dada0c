// The in-order hand-off of a run on several threads: items put into a ring
// of slots in order by one thread, worked on any thread, and taken out by
// that one thread in the order they were put in.
//
// The rules, which every user of the hand-off keeps:
// - One thread, the walk, puts items in (queue, or settle for one that
//   needs no work) and takes them out (retire), both in ring order; it
//   alone reads and writes inFlight, oldest and next.
// - A slot's item belongs to the walk until it is queued, to the thread
//   that claimed it from then until done, and to the walk again after:
//   the state of the slot hands it over (release on the handing side,
//   acquire on the taking side), so nothing else needs a lock.
// - Queued items are claimed in the order they were queued, by workers or
//   by the walk itself, one claim a compare-and-swap on a count.
// - An item whose work must go out before it is done waits for its turn
//   (waitForTurn, state kFull). It gets it once every item before it was
//   taken out: the walk gives it the turn (kStreaming) and waits until it
//   is done. When the run stops instead, it is told so (kStopped).
// - A worker with nothing to claim sleeps (sleep) until work is offered;
//   the walk wakes sleepers a batch at a time (every kWakeBatch items), and
//   always before it waits itself (wakeWorkers), so that no queued item
//   sits unclaimed while workers sleep. Waking is what costs the walk most.
// - The walk waits (await) only for the slot it names, which the thread
//   working it signals when done or when it starts to wait for its turn.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace search {

class HandOff {
 public:
  enum State : int { kWorking, kFull, kStreaming, kStopped, kDone };

  // Queued items before a sleeping worker is woken: a worker that wakes
  // takes every item queued, and a batch of 8 in a ring of 4 items a thread
  // spent a third of the walk's time waking them, on the kernel tree.
  static constexpr std::size_t kWakeBatch = 32;

  explicit HandOff(std::size_t slots);
  HandOff(const HandOff&) = delete;
  HandOff& operator=(const HandOff&) = delete;

  [[nodiscard]] std::size_t size() const { return states_.size(); }

  // ---- The walk ------------------------------------------------------------
  [[nodiscard]] std::size_t inFlight() const { return inFlight_; }
  [[nodiscard]] bool full() const { return inFlight_ == size(); }
  [[nodiscard]] std::size_t oldest() const { return oldest_; }
  // The slot the next item goes into, while not full.
  [[nodiscard]] std::size_t next() const { return (oldest_ + inFlight_) % size(); }
  // The slot i places behind the oldest.
  [[nodiscard]] std::size_t after(std::size_t i) const { return (oldest_ + i) % size(); }
  // Puts the item in slot next() into flight, queued for whoever claims it.
  void queue();
  // The same for an item that needs no work: done as it stands.
  void settle();
  // Takes the oldest item out: its slot is free for a next item.
  void retire();
  [[nodiscard]] State state(std::size_t slot) const {
    return static_cast<State>(states_[slot].value.load(std::memory_order_acquire));
  }
  // Waits until ready() holds; it is tried again whenever the thread that
  // works slot finishes it or starts to wait for its turn.
  template <class Ready>
  void await(std::size_t slot, Ready ready);
  // Whether an item's worker waits for its turn.
  [[nodiscard]] bool someoneWaitsForTurn() const { return waitingForTurn_.load() > 0; }
  // Gives the oldest item, whose worker waits for its turn, its turn, and
  // waits until it is done.
  void giveTurn();
  // Wakes the sleeping workers where a queued item is not claimed.
  void wakeWorkers();
  // Wakes one sleeping worker, for work offered elsewhere.
  void wakeOne();

  // ---- Any thread ----------------------------------------------------------
  // The oldest queued item not yet claimed, or none.
  [[nodiscard]] std::optional<std::size_t> claim();
  // Whether an item is queued and not claimed.
  [[nodiscard]] bool claimable() const { return claimed_.load() != queued_.load(); }
  // The claimed item in slot is done; it belongs to the walk again.
  void done(std::size_t slot);
  // From the thread that works the item in slot, which must go out before
  // it is done: waits until it has its turn (true) or the run stops.
  [[nodiscard]] bool waitForTurn(std::size_t slot);

  // ---- Workers -------------------------------------------------------------
  // The count sleep compares with: read it before looking for work.
  [[nodiscard]] std::uint32_t wakes() const { return wake_.load(); }
  // Sleeps until woken after seen, unless idle() no longer holds once this
  // thread counts as sleeping.
  template <class Idle>
  void sleep(std::uint32_t seen, Idle idle);
  // Ends the run: a worker that waits for its turn is told so, every
  // sleeper is woken, and none sleeps again.
  void stop();
  [[nodiscard]] bool stopping() const { return stopping_.load(); }

 private:
  // A slot's state on a cache line of its own: each is written by its own
  // worker.
  struct alignas(64) Cell {
    std::atomic<int> value{kDone};
  };

  void signalWalk() {
    ++progress_;
    progress_.notify_one();
  }

  std::vector<Cell> states_;
  std::size_t oldest_ = 0;    // the slot retired next
  std::size_t inFlight_ = 0;  // slots taken, from oldest_ on
  // The queued items, in order: entry k % size is the k-th queued (a power
  // of two at least the slots, so that the counts may wrap).
  std::vector<std::uint32_t> work_;
  std::atomic<std::uint32_t> queued_ = 0;        // written by the walk alone
  std::atomic<std::uint32_t> claimed_ = 0;       // taken by whoever claims
  std::atomic<std::uint32_t> wake_ = 0;          // changed to wake sleeping workers
  std::atomic<int> sleeping_ = 0;                // workers asleep or about to be
  std::atomic<int> woken_ = 0;                   // of those, woken, not yet up
  std::atomic<std::size_t> awaited_ = SIZE_MAX;  // the slot the walk waits for
  std::atomic<std::uint32_t> progress_ = 0;      // changed to wake the walk
  std::atomic<int> waitingForTurn_ = 0;          // items whose threads wait for their turn
  std::atomic<bool> stopping_ = false;
};

template <class Ready>
void HandOff::await(std::size_t slot, Ready ready) {
  if (ready()) return;
  awaited_.store(slot);
  wakeWorkers();
  for (;;) {
    const std::uint32_t seen = progress_.load();
    if (ready()) break;
    progress_.wait(seen);
  }
  awaited_.store(SIZE_MAX);
}

template <class Idle>
void HandOff::sleep(std::uint32_t seen, Idle idle) {
  ++sleeping_;
  // The walk reads sleeping_ after it queues: either it sees this worker or
  // this worker sees the item.
  if (!stopping_.load() && idle()) wake_.wait(seen);
  for (int woken = woken_.load(); woken > 0 && !woken_.compare_exchange_weak(woken, woken - 1);) {
  }
  --sleeping_;
}

}  // namespace search
