// The search of a tree on several threads, whose report comes out exactly
// as the search of one file after the other writes it.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/walk.h"
#include "search/directory.h"
#include "search/handoff.h"
#include "search/report.h"
#include "search/reports.h"
#include "search/scanner.h"
#include "search/state.h"
#include "search/walkahead.h"

namespace search {

// The most a setting can ask for: each thread has files in flight.
constexpr int kMaxThreads = 64;

// The number of threads that search files: the setting (VESK_THREADS) when
// it is a whole number from 1 to kMaxThreads, else one for each processor
// the run may use, at most kMaxThreads: on the kernel tree each more
// processor up to all 15 of this machine took time off, two threads on
// two processors 0.6 of one's time, and more threads than processors
// only added.
[[nodiscard]] int searchThreads(std::string_view setting, int processors);

// Starts the threads of a search; the host may refuse any of them.
class ThreadStarter {
 public:
  virtual ~ThreadStarter() = default;
  // Starts work on a thread of its own, kept in threads; false when the
  // host refused one.
  virtual bool start(std::vector<std::jthread>& threads, std::function<void()> work);
};

// Searches a tree on threads - 1 workers while the calling thread, the
// walk, takes the directories and their files in the order of the walk of
// one thread and emits each file's count, spinner frame and report in that
// order. The workers list the directories ahead of the walk (WalkAhead)
// and search the files it has queued (HandOff); where the walk would wait,
// it searches a queued file itself. A file's report is held in memory until
// its turn, up to a bound; past it the file waits for its turn and then
// writes straight through. What a file's search raises is raised at its
// turn, after the report of every file before it.
//
// Each worker opens and closes its files and listings in a descriptor table
// of its own where the host allows it, and no descriptor passes from one
// thread to another.
//
// Where the host refuses threads, the run goes on with those it got; where
// descriptors are short, with fewer threads and files in flight, so that
// every file one thread would find is found. threads() tells how many it
// has: with one, the walk alone, the run is better done by the search of
// one thread.
class ParallelSearch {
 public:
  ParallelSearch(State& state, bool reportDiscarded, int threads, ThreadStarter& starter);
  ~ParallelSearch();
  ParallelSearch(const ParallelSearch&) = delete;
  ParallelSearch& operator=(const ParallelSearch&) = delete;

  // The threads it runs on, the walk's included.
  [[nodiscard]] int threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Searches the directory start (as getDriveAndDir gives it) and, with -r,
  // every directory below it, and emits every file before it returns or
  // raises.
  void searchTree(const std::string& start);

 private:
  struct Context;
  struct Slot;
  struct Sizes;
  // A directory of the walk and the next of those below it to walk.
  struct Frame {
    std::unique_ptr<WalkNode> node;
    std::size_t next = 0;
  };

  ParallelSearch(State& state, bool reportDiscarded, const Sizes& sizes, ThreadStarter& starter);
  void startWorkers(ThreadStarter& starter);
  void walkTree(const std::string& start);
  void enter(WalkNode& node);
  void leave(std::unique_ptr<WalkNode> node);
  void fileDone(WalkNode& node);
  void queueFile(WalkNode& node, int file);
  void finish();
  void makeRoom();
  void emitOldest();
  void announce(Slot& slot);
  [[nodiscard]] bool searchQueued();
  [[nodiscard]] bool takeTurnOnWalk(Slot& slot);
  [[nodiscard]] bool waitForTurn(Slot& slot);
  void searchSlot(Slot& slot, Context& context);
  void work(Context& context);

  State& state_;
  ReportBudget budget_;
  HandOff handOff_;
  std::vector<std::unique_ptr<Slot>> slots_;
  WalkAhead ahead_;
  // The walk's own: one context for its listings and the files it searches
  // in passing, one for those it searches at their turn.
  std::unique_ptr<Context> helping_;
  std::unique_ptr<Context> atTurn_;
  // The directories the walk is in, the start first; those it has left
  // whose files are still in flight. Workers read them while they list
  // what lies below: they go only once the workers are stopped.
  std::vector<Frame> stack_;
  std::vector<std::unique_ptr<WalkNode>> left_;
  bool failed_ = false;                             // a file raised: the run ends there
  bool walkSearching_ = false;                      // the walk searches a file itself
  std::exception_ptr earlierFailure_;               // raised before the walk's own file
  std::vector<std::unique_ptr<Context>> contexts_;  // the workers'
  // Last, so that the workers stop before what they use goes.
  std::vector<std::jthread> workers_;
};

}  // namespace search
