// The search of a tree on several threads: workers list its directories
// ahead of the walk and search the files it queues, and the walk takes the
// files in order and emits each one's count, spinner frame and report as
// one file after the other would write them.
#include "search/parallel.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <iostream>
#include <system_error>
#include <utility>

#include "foundation/console.h"
#include "platform/descriptors.h"

namespace search {

using foundation::endLine;

namespace {

// What a run's reports may hold in memory altogether, and one file's at most.
constexpr std::size_t kReportBudget = std::size_t{32} * 1024 * 1024;
constexpr std::size_t kFileReport = std::size_t{1024} * 1024;
// Files in flight per thread, and the most in flight whatever the number
// of threads: while one large file is searched, the files after it go on
// being searched until the ring is full (a file of 24 MB on the kernel
// tree takes as long as some thousands of small ones; with 128 files in
// flight the workers slept through it, with 1,024 seldom).
constexpr int kFilesPerThread = 64;
constexpr int kMostInFlight = 1024;
// What the listings read ahead of the walk may hold, not yet taken: as
// many as kept the walk from waiting for them on 15 processors (64 let it
// wait, 256 took the workers' turns from the files), so many bytes, and
// so many read at once, so that a few large ones do not pass the bytes.
constexpr WalkAhead::Room kAhead{128, std::size_t{4} * 1024 * 1024, 16};
// What the read buffers of all threads may take together: a thread's
// buffer holds two blocks.
constexpr std::size_t kReadBuffers = std::size_t{4} * 1024 * 1024;
// Descriptors the walk keeps for itself: its own listings and look-ups.
constexpr std::size_t kWalkDescriptors = 8;

}  // namespace

int searchThreads(std::string_view setting, int processors) {
  int asked = 0;
  const char* end = setting.data() + setting.size();
  const auto [at, error] = std::from_chars(setting.data(), end, asked);
  if (!setting.empty() && error == std::errc() && at == end && asked >= 1 && asked <= kMaxThreads)
    return asked;
  return std::clamp(processors, 1, kMaxThreads);
}

bool ThreadStarter::start(std::vector<std::jthread>& threads, std::function<void()> work) {
  try {
    threads.emplace_back(std::move(work));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// What one thread needs to search files and list directories.
struct ParallelSearch::Context {
  Context(State& state, bool reportDiscarded, std::size_t block)
      : reader(block),
        scanner(state.searchString, state.ignoreCase != 0, state.regex.get(),
                wantedNumbers(state, reportDiscarded)),
        sink(makeFileSink(state, reportDiscarded, out)) {
    reader.setEarlyStops(reportDiscarded);
  }

  platform::TextFile reader;
  LineScanner scanner;
  std::ostream out{nullptr};  // into the report of the file searched
  std::unique_ptr<FileSink> sink;
  platform::WalkLister lister;
};

// One file in flight: where it is listed, its entry and its report. The
// hand-off's state of its slot tells who may touch it.
struct ParallelSearch::Slot {
  Slot(ParallelSearch& owner, std::size_t index)
      : index(index),
        buffer(owner.budget_, kFileReport, [&owner, this] { return owner.waitForTurn(*this); }) {}

  const std::size_t index;
  ReportBuffer buffer;
  WalkNode* node = nullptr;
  int file = 0;
  std::optional<pcfile::oPCFile> entry;
  bool skipped = false;  // -b leaves it out: not counted, not opened
  bool opened = false;
  bool lacking = false;  // not opened for want of a descriptor: tried again at its turn
  bool matched = false;
  bool byWalk = false;     // searched on the walking thread
  bool announced = false;  // its count and spinner frame are out
  std::exception_ptr failure;
};

// How much of everything a run takes: as many workers as asked for where
// the descriptors allow, each thread holding one at a time (the file it
// searches, or waits with for its turn, or the listing it reads), the walk
// three (a file it searches in passing, one at its turn, its own listing).
struct ParallelSearch::Sizes {
  int workers = 0;
  std::size_t slots = 2;
  std::size_t readBlock = platform::kReadBlockInFlight;

  explicit Sizes(int threads) {
    const std::size_t free = platform::freeDescriptors();
    const std::size_t usable = free > kWalkDescriptors + 3 ? free - kWalkDescriptors - 3 : 0;
    workers = static_cast<int>(std::min<std::size_t>(std::max(threads - 1, 0), usable));
    const int all = workers + 1;
    slots =
        static_cast<std::size_t>(std::max(all + 1, std::min(all * kFilesPerThread, kMostInFlight)));
    const std::size_t readers = static_cast<std::size_t>(workers) + 2;
    readBlock = std::clamp(std::bit_floor(kReadBuffers / (2 * readers)),
                           platform::kReadBlockInFlight, platform::kReadBlock);
  }
};

ParallelSearch::ParallelSearch(State& state, bool reportDiscarded, int threads,
                               ThreadStarter& starter)
    : ParallelSearch(state, reportDiscarded, Sizes(threads), starter) {}

ParallelSearch::ParallelSearch(State& state, bool reportDiscarded, const Sizes& sizes,
                               ThreadStarter& starter)
    : state_(state),
      budget_(kReportBudget),
      handOff_(sizes.slots),
      ahead_(state.wildcard->getFileNameAndExt(), kAhead, handOff_) {
  for (std::size_t i = 0; i < sizes.slots; ++i) slots_.push_back(std::make_unique<Slot>(*this, i));
  const auto context = [&] {
    return std::make_unique<Context>(state, reportDiscarded, sizes.readBlock);
  };
  helping_ = context();
  atTurn_ = context();
  for (int i = 0; i < sizes.workers; ++i) contexts_.push_back(context());
  startWorkers(starter);
}

// Workers are started last: one that cannot be started leaves the run to
// those that were, and should anything fail while they start, those that
// run are stopped before anything they use goes.
void ParallelSearch::startWorkers(ThreadStarter& starter) {
  try {
    for (auto& context : contexts_) {
      Context& c = *context;
      if (!starter.start(workers_, [this, &c] { work(c); })) break;
    }
  } catch (...) {
    handOff_.stop();
    workers_.clear();
    throw;
  }
}

ParallelSearch::~ParallelSearch() {
  handOff_.stop();
  workers_.clear();
}

void ParallelSearch::searchTree(const std::string& start) {
  // A fault of the walk comes after the report of every file before it.
  try {
    walkTree(start);
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// The directories in the order of the walk of one thread: each one's
// files, then the directories below it, each in the same way.
void ParallelSearch::walkTree(const std::string& start) {
  auto root = std::make_unique<WalkNode>();
  root->dir = std::make_unique<pcfile::WalkedDirectory>(start, ahead_.pattern(), helping_->lister);
  if (state_.recursive) ahead_.offer(*root);
  // On the stack before its files are queued: should the walk raise, the
  // files in flight still have their directory.
  stack_.push_back(Frame{std::move(root), 0});
  enter(*stack_.back().node);
  while (!stack_.empty()) {
    Frame& top = stack_.back();
    if (top.next == top.node->below.size()) {
      leave(std::move(top.node));
      stack_.pop_back();
      continue;
    }
    auto below =
        ahead_.take(*top.node, top.next++, helping_->lister, [this] { return searchQueued(); });
    stack_.push_back(Frame{std::move(below), 0});
    enter(*stack_.back().node);
  }
}

void ParallelSearch::enter(WalkNode& node) {
  if (state_.debug) {
    finish();
    std::cout << "Searching for " << state_.searchString << endLine;
  }
  const int files = node.dir->files().getCount();
  for (int i = 0; i < files; ++i) queueFile(node, i);
}

// A node the walk has passed goes once its last file is out.
void ParallelSearch::leave(std::unique_ptr<WalkNode> node) {
  node->left = true;
  if (node->filesInFlight > 0) left_.push_back(std::move(node));
}

void ParallelSearch::fileDone(WalkNode& node) {
  if (--node.filesInFlight > 0 || !node.left) return;
  const auto it = std::find_if(left_.begin(), left_.end(), [&](const std::unique_ptr<WalkNode>& n) {
    return n.get() == &node;
  });
  if (it != left_.end()) left_.erase(it);
}

void ParallelSearch::queueFile(WalkNode& node, int file) {
  if (handOff_.full()) makeRoom();
  Slot& slot = *slots_[handOff_.next()];
  slot.node = &node;
  slot.file = file;
  slot.skipped = slot.opened = slot.lacking = slot.matched = slot.announced = false;
  slot.failure = nullptr;
  slot.buffer.reset();
  ++node.filesInFlight;
  handOff_.queue();
}

// Every slot is taken. Rather than wait for the workers file by file, the
// walk waits until half of the slots are done (or one waits for its turn),
// searching the files still queued meanwhile, then emits them.
void ParallelSearch::makeRoom() {
  const std::size_t half = handOff_.size() / 2;
  const std::size_t target = handOff_.after(half - 1);
  const auto ready = [&] {
    return handOff_.state(target) != HandOff::kWorking || handOff_.someoneWaitsForTurn();
  };
  while (!ready() && searchQueued()) {
  }
  handOff_.await(target, ready);
  // A file the walk searched may have emitted some already.
  while (handOff_.inFlight() > handOff_.size() - half && !failed_) emitOldest();
}

void ParallelSearch::finish() {
  while (handOff_.inFlight() > 0 && !failed_) emitOldest();
}

// The oldest file's part of the report, when it is done or waits for its
// turn, as the one-file-at-a-time search writes it.
void ParallelSearch::emitOldest() {
  // A file the walk searches meanwhile may emit the oldest ones itself.
  while (handOff_.state(handOff_.oldest()) == HandOff::kWorking && searchQueued()) {
  }
  const std::size_t index = handOff_.oldest();
  Slot& slot = *slots_[index];
  handOff_.await(index, [&] { return handOff_.state(index) != HandOff::kWorking; });
  const bool full = handOff_.state(index) != HandOff::kDone;
  if (!slot.announced && !slot.skipped) announce(slot);
  if (full) {
    handOff_.giveTurn();
  } else if (slot.lacking) {
    // Tried again at its turn, with the walk's own descriptors.
    slot.buffer.stream();
    searchSlot(slot, *atTurn_);
  }
  slot.buffer.writeOut();
  if (foundation::getLineFlush()) std::cout.flush();
  handOff_.retire();
  fileDone(*slot.node);
  if (slot.failure) {
    failed_ = true;
    std::rethrow_exception(slot.failure);
  }
  if (slot.opened && slot.matched) ++state_.filesMatched;
}

// The count of a file, its debug line and its spinner frame, at its turn.
void ParallelSearch::announce(Slot& slot) {
  ++state_.filesSearched;
  if (state_.debug)
    std::cout << "Processing " << slot.entry->getName().getCompleteName() << endLine;
  state_.activity.tick();
  slot.announced = true;
}

// Rather than wait, the walk searches the next file queued, if there is one
// (not while it searches one already: that one's turn may need the walk).
// What the files before it raised while it gave them their turns is raised
// once the file is searched.
bool ParallelSearch::searchQueued() {
  if (walkSearching_) return false;
  // The workers asleep take their share first.
  handOff_.wakeWorkers();
  const auto index = handOff_.claim();
  if (!index) return false;
  Slot& slot = *slots_[*index];
  walkSearching_ = true;
  slot.byWalk = true;
  searchSlot(slot, *helping_);
  slot.byWalk = false;
  walkSearching_ = false;
  handOff_.done(*index);
  if (earlierFailure_) std::rethrow_exception(std::exchange(earlierFailure_, nullptr));
  return true;
}

// A file the walk searches takes its turn there: the walk emits the files
// before it, then announces it. What one of them raises ends the file.
bool ParallelSearch::takeTurnOnWalk(Slot& slot) {
  try {
    while (slots_[handOff_.oldest()].get() != &slot && !failed_) emitOldest();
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
  return handOff_.waitForTurn(slot.index);
}

void ParallelSearch::work(Context& context) {
  // Opens and closes on the other threads then cost it nothing; where the
  // host refuses, it shares theirs.
  static_cast<void>(platform::ownDescriptorTable());
  for (;;) {
    const std::uint32_t seen = handOff_.wakes();
    if (handOff_.stopping()) return;
    // The walk waits for listings before it waits for files.
    if (ahead_.wanted()) {
      if (WalkJob* job = ahead_.claim()) {
        ahead_.list(*job, context.lister);
        continue;
      }
    }
    if (const auto index = handOff_.claim()) {
      searchSlot(*slots_[*index], context);
      handOff_.done(*index);
      continue;
    }
    if (WalkJob* job = ahead_.claim()) {
      ahead_.list(*job, context.lister);
      continue;
    }
    handOff_.sleep(seen, [this] { return !handOff_.claimable() && !ahead_.claimable(); });
  }
}

// The entry is made where the file is searched; what the search raises is
// kept for the file's turn.
void ParallelSearch::searchSlot(Slot& slot, Context& context) {
  const pcfile::WalkedDirectory& dir = *slot.node->dir;
  try {
    if (!slot.announced) {
      dir.files().makeEntry(slot.file, slot.entry);
      slot.skipped =
          state_.skipBinary && isBinaryExtension(slot.entry->getName().getExtension()) != 0;
    }
  } catch (...) {
    slot.failure = std::current_exception();
    slot.skipped = true;  // raised before its count, as the walk of one thread raises it
  }
  if (slot.skipped) return;
  const auto opened = context.reader.openListed(*dir.host(), dir.files().listedEntry(slot.file));
  slot.lacking = opened == platform::TextFile::Opened::kLacking && !slot.announced;
  slot.opened = opened == platform::TextFile::Opened::kYes;
  if (!slot.opened) return;
  try {
    takeFindData(*slot.entry, context.reader);
    context.out.rdbuf(&slot.buffer);
    FileSink& sink = *context.sink;
    sink.beginFile(*slot.entry);
    context.scanner.startFile();
    std::string_view piece;
    while (!handOff_.stopping() && context.reader.readText(piece) &&
           context.scanner.scan(piece, context.reader.atEnd(), sink)) {
    }
    sink.endFile();
    slot.matched = sink.found().matchedLines > 0;
  } catch (...) {
    slot.failure = std::current_exception();
  }
  context.reader.close();
}

}  // namespace search
