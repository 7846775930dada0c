// The in-order hand-off: the ring's states, the queue of items to claim,
// and the sleeping and waking of the threads that work them.
#include "search/handoff.h"

#include <bit>

namespace search {

HandOff::HandOff(std::size_t slots) : states_(slots), work_(std::bit_ceil(slots)) {}

void HandOff::queue() {
  const std::size_t slot = next();
  ++inFlight_;
  states_[slot].value.store(kWorking, std::memory_order_relaxed);
  const std::uint32_t queued = queued_.load(std::memory_order_relaxed);
  work_[queued % work_.size()] = static_cast<std::uint32_t>(slot);
  queued_.store(queued + 1);
  // A sleeping worker is woken only for a batch, and one that is being
  // woken already is not woken again.
  if (sleeping_.load() > woken_.load() && queued + 1 - claimed_.load() >= kWakeBatch) {
    ++woken_;
    ++wake_;
    wake_.notify_one();
  }
}

void HandOff::settle() {
  // Only the walk looks at it.
  states_[next()].value.store(kDone, std::memory_order_relaxed);
  ++inFlight_;
}

void HandOff::retire() {
  oldest_ = (oldest_ + 1) % size();
  --inFlight_;
}

void HandOff::giveTurn() {
  Cell& cell = states_[oldest_];
  cell.value.store(kStreaming);
  cell.value.notify_all();
  await(oldest_, [&] { return cell.value.load() == kDone; });
}

void HandOff::wakeWorkers() {
  if (sleeping_.load() > 0 && claimable()) {
    ++wake_;
    wake_.notify_all();
  }
}

void HandOff::wakeOne() {
  if (sleeping_.load() > woken_.load()) {
    ++woken_;
    ++wake_;
    wake_.notify_one();
  }
}

std::optional<std::size_t> HandOff::claim() {
  std::uint32_t next = claimed_.load();
  while (next != queued_.load())
    if (claimed_.compare_exchange_weak(next, next + 1)) return work_[next % work_.size()];
  return std::nullopt;
}

void HandOff::done(std::size_t slot) {
  states_[slot].value.store(kDone);
  if (awaited_.load() == slot) signalWalk();
}

bool HandOff::waitForTurn(std::size_t slot) {
  Cell& cell = states_[slot];
  cell.value.store(kFull);
  ++waitingForTurn_;
  signalWalk();
  int now = kFull;
  if (!stopping_.load())
    while ((now = cell.value.load()) == kFull) cell.value.wait(kFull);
  --waitingForTurn_;
  return now == kStreaming;
}

void HandOff::stop() {
  // A worker that waits for its turn is told the run ends; one that is
  // about to wait sees stopping_ first.
  stopping_ = true;
  for (auto& cell : states_) {
    int full = kFull;
    if (cell.value.compare_exchange_strong(full, kStopped)) cell.value.notify_all();
  }
  ++wake_;
  wake_.notify_all();
}

}  // namespace search
