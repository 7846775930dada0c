// Files searched several at a time: workers read and scan them, and the
// thread that walks the tree takes them in order and emits each one's
// spinner frame and report as one file after the other would write them.
#include <algorithm>
#include <bit>
#include <charconv>
#include <exception>
#include <iostream>
#include <optional>
#include <streambuf>
#include <utility>

#include "foundation/console.h"
#include "search/internal.h"

namespace search {

using foundation::endLine;

namespace {

// What a run's reports may hold in memory altogether, and one file's at most.
constexpr std::size_t kReportBudget = std::size_t{32} * 1024 * 1024;
constexpr std::size_t kFileReport = std::size_t{1024} * 1024;
// What a file whose report goes straight out collects between writes.
constexpr std::size_t kStreamChunk = std::size_t{64} * 1024;
// Files in flight per thread, so that a slow one holds up no worker, and
// the most in flight whatever the number of threads.
constexpr int kFilesPerThread = 16;
constexpr int kMostInFlight = 128;
// Files queued before a sleeping worker is woken: a worker that wakes takes
// every file queued, and waking workers is what costs the walk most (a
// batch of 8 in a ring of 4 files a thread spent a third of the walk's
// time on it, on the kernel tree).
constexpr std::size_t kWakeBatch = 32;
// Threads that list directories ahead of the walk. One keeps ahead of it
// on five and on eight threads; a second only takes the workers' turns
// (the kernel tree measured 4 to 8% slower with two).
constexpr int kReadAheadThreads = 1;

}  // namespace

int searchThreads(std::string_view setting, int processors) {
  int asked = 0;
  const char* end = setting.data() + setting.size();
  const auto [at, error] = std::from_chars(setting.data(), end, asked);
  if (!setting.empty() && error == std::errc() && at == end && asked >= 1 && asked <= kMaxThreads)
    return asked;
  // Two threads, the walk and one worker, measured slower than one.
  return processors < 3 ? 1 : std::min(processors, kDefaultThreads);
}

// The report of one file: held until the file's turn; once it outgrows its
// bound, the file waits for its turn and then writes it straight out.
class ReportBuffer final : public std::streambuf {
 public:
  // waitForTurn: blocks until the file is the next to be emitted (true)
  // or the run stops (false).
  ReportBuffer(std::size_t bound, std::function<bool()> waitForTurn)
      : bound_(bound), waitForTurn_(std::move(waitForTurn)) {}

  void reset() {
    held_.clear();
    streaming_ = false;
    dropping_ = false;
  }

  // Writes out what is held (on the emitting thread, or on the worker once
  // its file streams).
  void writeOut() {
    std::cout.write(held_.data(), static_cast<std::streamsize>(held_.size()));
    held_.clear();
  }

 protected:
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    const auto size = static_cast<std::size_t>(count);
    if (!makeRoom(size)) return 0;
    held_.append(text, size);
    return count;
  }

  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }

  // A line end flushes a report that goes straight out as it would
  // standard output's.
  int sync() override {
    if (streaming_ && foundation::getLineFlush()) {
      writeOut();
      std::cout.flush();
    }
    return 0;
  }

 private:
  bool makeRoom(std::size_t size) {
    if (dropping_) return false;
    if (streaming_) {
      if (held_.size() + size > kStreamChunk) writeOut();
      return true;
    }
    if (held_.size() + size <= bound_) return true;
    if (!waitForTurn_()) {
      dropping_ = true;  // the run ends: the rest is not wanted
      return false;
    }
    streaming_ = true;
    writeOut();
    return true;
  }

  std::size_t bound_;
  std::function<bool()> waitForTurn_;
  std::string held_;
  bool streaming_ = false;
  bool dropping_ = false;
};

// Where a file in flight stands. The walk waits for a slot to leave
// kWorking; a worker whose report outgrew its bound waits in kFull until
// the walk gives it its turn (kStreaming) or the run stops (kStopped).
namespace {
enum SlotState : int { kWorking, kFull, kStreaming, kStopped, kDone };
}  // namespace

// One file in flight, with what its search needs. Between add and the
// worker's kDone only the worker touches it; the state hands it over.
struct ParallelSearch::Slot {
  Slot(ParallelSearch& owner, bool reportDiscarded, std::size_t bound)
      : scanner(owner.state_.searchString, owner.state_.ignoreCase != 0, owner.state_.regex.get(),
                wantedNumbers(owner.state_, reportDiscarded)),
        buffer(bound, [&owner, this] { return owner.waitForTurn(*this); }),
        sink(makeFileSink(owner.state_, reportDiscarded, out)) {
    reader.setEarlyStops(reportDiscarded);
  }

  platform::TextFile reader{platform::kReadBlockInFlight};
  LineScanner scanner;
  ReportBuffer buffer;
  std::ostream out{&buffer};
  std::unique_ptr<FileSink> sink;
  std::optional<pcfile::oPCFile> entry;
  bool opened = false;
  bool byWalk = false;     // searched on the walking thread
  bool announced = false;  // its count and spinner frame are out
  std::exception_ptr failure;
  std::atomic<int> state = kDone;
};

ParallelSearch::ParallelSearch(State& state, bool reportDiscarded, int threads) : state_(state) {
  // Enough slots that every worker has a file while the oldest waits for
  // its turn, and few enough that their reports fit the budget.
  const int count = std::max(threads + 1, std::min(threads * kFilesPerThread, kMostInFlight));
  const std::size_t bound = std::min(kFileReport, kReportBudget / static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    slots_.push_back(std::make_unique<Slot>(*this, reportDiscarded, bound));
  work_.resize(std::bit_ceil(slots_.size()));
  // The workers open the files: the walk spares the time. The walk is the
  // last of the threads: more workers than processors left to them would
  // take its turns.
  platform::setListingOpensFiles(false);
  // Directories are listed ahead of a walk of the tree; a search of one
  // directory would only list what it never comes to.
  platform::setListingReadAhead(state.recursive ? kReadAheadThreads : 0);
  for (int i = 1; i < std::max(threads, 2); ++i) workers_.emplace_back([this] { work(); });
}

ParallelSearch::~ParallelSearch() {
  // A worker that waits for its turn is told the run ends; one that is
  // about to wait sees stopping_ first.
  stopping_ = true;
  for (const auto& slot : slots_) {
    int full = kFull;
    if (slot->state.compare_exchange_strong(full, kStopped)) slot->state.notify_all();
  }
  ++wake_;
  wake_.notify_all();
  workers_.clear();
  platform::setListingReadAhead(0);
  platform::setListingOpensFiles(true);
}

std::optional<pcfile::oPCFile>& ParallelSearch::nextEntry() {
  if (inFlight_ == slots_.size()) makeRoom();
  return slots_[(oldest_ + inFlight_) % slots_.size()]->entry;
}

void ParallelSearch::add(const platform::FoundPlace& place) {
  Slot& slot = *slots_[(oldest_ + inFlight_) % slots_.size()];
  ++inFlight_;
  slot.failure = nullptr;
  slot.announced = false;
  slot.buffer.reset();
  slot.opened = slot.reader.prepareFound(finder_, place, slot.entry->getName().getCompleteName());
  if (!slot.opened) {
    slot.state.store(kDone, std::memory_order_relaxed);  // only the walk looks
    return;
  }
  slot.state.store(kWorking, std::memory_order_relaxed);
  const std::uint32_t queued = queued_.load(std::memory_order_relaxed);
  work_[queued % work_.size()] = &slot;
  queued_.store(queued + 1);
  // A sleeping worker is woken only for a batch, and one that is being
  // woken already is not woken again: waking is what costs the walk most.
  if (sleeping_.load() > woken_.load() && queued + 1 - claimed_.load() >= kWakeBatch) {
    ++woken_;
    ++wake_;
    wake_.notify_one();
  }
}

// Before the walk waits: no file may sit in the queue while workers sleep.
void ParallelSearch::wakeWorkers() {
  if (sleeping_.load() > 0 && claimed_.load() != queued_.load()) {
    ++wake_;
    wake_.notify_all();
  }
}

// Waits until ready() holds, which a change of the slot's state (or a
// worker starting to wait for its turn) may make true. The workers signal
// only the slot the walk waits for. Most files are done by their turn: the
// sleeping workers are woken only when the walk is about to wait itself,
// as waking them costs it more than anything else it does for a file.
template <class Ready>
void ParallelSearch::await(Slot& slot, Ready ready) {
  if (ready()) return;
  awaited_.store(&slot);
  wakeWorkers();
  for (;;) {
    const std::uint32_t seen = progress_.load();
    if (ready()) break;
    progress_.wait(seen);
  }
  awaited_.store(nullptr);
}

void ParallelSearch::signalWalk() {
  ++progress_;
  progress_.notify_one();
}

// Rather than wait, the walk searches the next file queued, if there is one
// (not while it searches one already: that one's turn may need the walk).
// What the files before it raised while it gave them their turns is raised
// once the file is searched.
bool ParallelSearch::searchQueued() {
  if (walkSearching_) return false;
  // The workers asleep take their share first.
  wakeWorkers();
  Slot* slot = claimQueued();
  if (!slot) return false;
  walkSearching_ = true;
  slot->byWalk = true;
  searchSlot(*slot);
  slot->byWalk = false;
  walkSearching_ = false;
  slot->state.store(kDone);
  if (earlierFailure_) std::rethrow_exception(std::exchange(earlierFailure_, nullptr));
  return true;
}

// Every slot is taken. Rather than wait for the workers file by file, the
// walk waits until half of the slots are done (or one waits for its turn),
// searching the files still queued meanwhile, then emits them.
void ParallelSearch::makeRoom() {
  const std::size_t half = slots_.size() / 2;
  Slot& target = *slots_[(oldest_ + half - 1) % slots_.size()];
  const auto ready = [&] { return target.state.load() != kWorking || waitingForTurn_.load() > 0; };
  while (!ready() && searchQueued()) {
  }
  await(target, ready);
  // A file the walk searched may have emitted some already.
  while (inFlight_ > slots_.size() - half && !failed_) emitOldest();
}

void ParallelSearch::finish() {
  while (inFlight_ > 0 && !failed_) emitOldest();
}

// The oldest file's part of the report, when it is done or waits for its
// turn, as the one-file-at-a-time search writes it.
void ParallelSearch::emitOldest() {
  // A file the walk searches meanwhile may emit the oldest ones itself.
  while (slots_[oldest_]->state.load() == kWorking && searchQueued()) {
  }
  Slot& slot = *slots_[oldest_];
  await(slot, [&] { return slot.state.load() != kWorking; });
  const bool full = slot.state.load() != kDone;
  if (!slot.announced) announce(slot);
  if (full) {
    slot.state.store(kStreaming);
    slot.state.notify_all();
    await(slot, [&] { return slot.state.load() == kDone; });
  }
  slot.buffer.writeOut();
  if (foundation::getLineFlush()) std::cout.flush();
  oldest_ = (oldest_ + 1) % slots_.size();
  --inFlight_;
  if (slot.failure) {
    failed_ = true;
    std::rethrow_exception(slot.failure);
  }
  if (slot.opened && slot.sink->found().matchedLines > 0) ++state_.filesMatched;
}

// The count of a file, its debug line and its spinner frame, at its turn.
void ParallelSearch::announce(Slot& slot) {
  ++state_.filesSearched;
  if (state_.debug)
    std::cout << "Processing " << slot.entry->getName().getCompleteName() << endLine;
  state_.activity.tick();
  slot.announced = true;
}

// A file the walk searches takes its turn there: the walk emits the files
// before it, then announces it. What one of them raises ends the file.
bool ParallelSearch::takeTurnOnWalk(Slot& slot) {
  try {
    while (slots_[oldest_].get() != &slot && !failed_) emitOldest();
  } catch (...) {
    earlierFailure_ = std::current_exception();
    return false;
  }
  if (failed_) return false;
  announce(slot);
  return true;
}

bool ParallelSearch::waitForTurn(Slot& slot) {
  if (slot.byWalk) return takeTurnOnWalk(slot);
  slot.state.store(kFull);
  ++waitingForTurn_;
  signalWalk();
  int now = kFull;
  if (!stopping_.load())
    while ((now = slot.state.load()) == kFull) slot.state.wait(kFull);
  --waitingForTurn_;
  return now == kStreaming;
}

// The next file queued, taken by whoever calls (a worker or the walk), or
// null when none is queued.
ParallelSearch::Slot* ParallelSearch::claimQueued() {
  std::uint32_t next = claimed_.load();
  while (next != queued_.load())
    if (claimed_.compare_exchange_weak(next, next + 1)) return work_[next % work_.size()];
  return nullptr;
}

// The next file queued, or null when the run stops. A worker with nothing
// to do sleeps until the walk changes wake_.
ParallelSearch::Slot* ParallelSearch::claim() {
  for (;;) {
    const std::uint32_t seen = wake_.load();
    if (stopping_.load()) return nullptr;
    if (Slot* slot = claimQueued()) return slot;
    ++sleeping_;
    // The walk reads sleeping_ after it queues: either it sees this worker
    // or this worker sees the file.
    if (claimed_.load() == queued_.load() && !stopping_.load()) wake_.wait(seen);
    for (int woken = woken_.load(); woken > 0 && !woken_.compare_exchange_weak(woken, woken - 1);) {
    }
    --sleeping_;
  }
}

void ParallelSearch::work() {
  while (Slot* slot = claim()) {
    searchSlot(*slot);
    slot->state.store(kDone);
    if (awaited_.load() == slot) signalWalk();
  }
}

// What the search raises is kept for the file's turn.
void ParallelSearch::searchSlot(Slot& slot) {
  slot.opened = slot.reader.openPrepared();
  if (!slot.opened) return;
  try {
    takeFindData(*slot.entry, slot.reader);
    slot.sink->beginFile(*slot.entry);
    slot.scanner.startFile();
    std::string_view piece;
    while (!stopping_ && slot.reader.readText(piece) &&
           slot.scanner.scan(piece, slot.reader.atEnd(), *slot.sink)) {
    }
    slot.sink->endFile();
  } catch (...) {
    slot.failure = std::current_exception();
  }
  slot.reader.close();
}

}  // namespace search
