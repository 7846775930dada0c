// Files searched several at a time: workers read and scan them, and the
// thread that walks the tree takes them in order and emits each one's
// spinner frame and report as one file after the other would write them.
#include <algorithm>
#include <charconv>
#include <exception>
#include <iostream>
#include <optional>
#include <streambuf>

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
// Threads that list directories ahead of the walk: one for each two
// threads, at most two (more measured no faster on the kernel tree).
constexpr int kMostReadAhead = 2;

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

// One file in flight, with what its search needs. Between add and the
// worker's end only the worker touches it; the flags are the mutex's.
struct ParallelSearch::Slot {
  Slot(ParallelSearch& owner, bool reportDiscarded, std::size_t bound)
      : scanner(owner.state_.searchString, owner.state_.ignoreCase != 0, owner.state_.regex.get(),
                wantedNumbers(owner.state_, reportDiscarded)),
        buffer(bound, [&owner, this] { return owner.waitForTurn(*this); }),
        sink(makeFileSink(owner.state_, reportDiscarded, out)) {
    reader.setEarlyStops(reportDiscarded);
  }

  platform::TextFile reader;
  LineScanner scanner;
  ReportBuffer buffer;
  std::ostream out{&buffer};
  std::unique_ptr<FileSink> sink;
  std::optional<pcfile::oPCFile> entry;  // kept from one file to the next
  bool opened = false;
  std::exception_ptr failure;
  bool done = false;       // searched
  bool full = false;       // waits for its turn to write straight out
  bool streaming = false;  // its turn came
};

ParallelSearch::ParallelSearch(State& state, bool reportDiscarded, int threads) : state_(state) {
  // Enough slots that every worker has a file while the oldest waits for
  // its turn, and few enough that their reports fit the budget.
  const int count = std::max(threads + 1, std::min(threads * kFilesPerThread, kMostInFlight));
  const std::size_t bound = std::min(kFileReport, kReportBudget / static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    slots_.push_back(std::make_unique<Slot>(*this, reportDiscarded, bound));
  // The workers open the files: the walk spares the time. The walk is the
  // last of the threads: more workers than processors left to them would
  // take its turns.
  platform::setListingOpensFiles(false);
  // Directories are listed ahead of a walk of the tree; a search of one
  // directory would only list what it never comes to.
  platform::setListingReadAhead(state.recursive ? std::clamp(threads / 2, 1, kMostReadAhead) : 0);
  for (int i = 1; i < std::max(threads, 2); ++i) workers_.emplace_back([this] { work(); });
}

ParallelSearch::~ParallelSearch() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  turn_.notify_all();
  workers_.clear();
  platform::setListingReadAhead(0);
  platform::setListingOpensFiles(true);
}

void ParallelSearch::add(const pcfile::oPCFile& entry) {
  if (inFlight_ == slots_.size()) makeRoom();
  Slot& slot = *slots_[(oldest_ + inFlight_) % slots_.size()];
  ++inFlight_;
  slot.entry = entry;
  slot.failure = nullptr;
  slot.buffer.reset();
  slot.full = slot.streaming = false;
  slot.opened = slot.reader.prepare(finder_, entry.getName().getCompleteName());
  const std::lock_guard lock(mutex_);
  slot.done = !slot.opened;
  if (slot.opened) {
    queue_.push_back(&slot);
    if (queue_.size() >= kWakeBatch) queued_.notify_one();
  }
}

// Every slot is taken. Rather than wait for the workers file by file, the
// walk waits until half of the slots are done (or one waits for its turn),
// then emits them.
void ParallelSearch::makeRoom() {
  const std::size_t half = slots_.size() / 2;
  Slot& target = *slots_[(oldest_ + half - 1) % slots_.size()];
  {
    std::unique_lock lock(mutex_);
    awaited_ = &target;
    queued_.notify_all();
    progress_.wait(lock, [&] { return target.done || waitingForTurn_ > 0; });
    awaited_ = nullptr;
  }
  for (std::size_t i = 0; i < half && inFlight_ > 0 && !failed_; ++i) emitOldest();
}

void ParallelSearch::finish() {
  while (inFlight_ > 0 && !failed_) emitOldest();
}

// The oldest file's part of the report, when it is done or waits for its
// turn, as the one-file-at-a-time search writes it.
void ParallelSearch::emitOldest() {
  Slot& slot = *slots_[oldest_];
  bool full = false;
  {
    std::unique_lock lock(mutex_);
    awaited_ = &slot;
    if (!slot.done && !slot.full) queued_.notify_all();  // the queue may be short of a batch
    progress_.wait(lock, [&] { return slot.done || slot.full; });
    full = !slot.done;
  }
  ++state_.filesSearched;
  if (state_.debug)
    std::cout << "Processing " << slot.entry->getName().getCompleteName() << endLine;
  state_.activity.tick();
  if (full) {
    std::unique_lock lock(mutex_);
    slot.streaming = true;
    turn_.notify_all();
    progress_.wait(lock, [&] { return slot.done; });
  }
  {
    const std::lock_guard lock(mutex_);
    awaited_ = nullptr;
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

bool ParallelSearch::waitForTurn(Slot& slot) {
  std::unique_lock lock(mutex_);
  slot.full = true;
  ++waitingForTurn_;
  if (awaited_) progress_.notify_all();
  turn_.wait(lock, [&] { return slot.streaming || stopping_; });
  --waitingForTurn_;
  return slot.streaming;
}

void ParallelSearch::work() {
  for (;;) {
    Slot* slot = nullptr;
    {
      std::unique_lock lock(mutex_);
      queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      slot = queue_.front();
      queue_.pop_front();
    }
    searchSlot(*slot);
    const std::lock_guard lock(mutex_);
    slot->done = true;
    if (awaited_ == slot) progress_.notify_all();
  }
}

// What the search raises is kept for the file's turn.
void ParallelSearch::searchSlot(Slot& slot) {
  slot.opened = slot.reader.openPrepared();
  if (!slot.opened) return;
  try {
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
