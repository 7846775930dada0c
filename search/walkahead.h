// The directories of a walk on several threads, listed ahead of it: the
// tree as the walk comes to it, each directory a node listed once, by
// whichever thread gets to it first.
//
// The rules:
// - Every directory below a listed node is a job. A job is offered once
//   its parent is listed and claimed in walk order (the order in which
//   the walk of one thread visits directories: each before what lies
//   below it, and that before its next sibling); its state hands it over.
// - Workers claim a job only while there is room: at most so many
//   listings, and so many bytes of them, listed (or being listed) and not
//   yet taken by the walk, and at most so many being listed at once. While
//   fewer than half of that many are ahead of the walk, a job goes before
//   the files queued (wanted): the walk waits for listings, not files. The
//   walk takes the jobs in walk order; one no one has claimed it lists
//   itself, without room, and for one being listed it waits.
// - A node belongs to the thread that lists it until it is listed, then
//   to the walk, which alone changes it; workers only read it, to list the
//   directories below it, and only while one of its jobs is claimed, which
//   the walk waits for before it lets the node go.
// - What listing a directory raises is raised when the walk takes it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "pcfile/pcfile.h"
#include "platform/walk.h"
#include "search/handoff.h"

namespace search {

struct WalkNode;

// A directory below a listed node, to be listed.
struct WalkJob {
  enum State : int { kOffered, kListing, kListed, kTaken };

  WalkNode* parent;
  std::uint32_t index;  // of the directory among those below parent
  std::atomic<int> state = kOffered;
  // Set by the thread that lists it, read by the walk once kListed.
  std::unique_ptr<WalkNode> node;
  bool lacking = false;  // not listed for want of a descriptor
  std::exception_ptr failure;
};

// One directory of the walk, listed.
struct WalkNode {
  std::unique_ptr<pcfile::WalkedDirectory> dir;
  // Its place in walk order: the index of each directory on the way down
  // from the start.
  std::vector<std::uint32_t> position;
  std::vector<std::unique_ptr<WalkJob>> below;  // a job a directory below
  // The walk's alone: its files in flight, and whether it has left it.
  std::size_t filesInFlight = 0;
  bool left = false;
};

class WalkAhead {
 public:
  // What the listings ahead of the walk may hold.
  struct Room {
    std::size_t listings;  // listed or being listed, not taken
    std::size_t bytes;     // of those listed
    std::size_t listing;   // being listed at once
  };

  // pattern: the wildcard's file name, which a listing's files are matched
  // against; wake: the hand-off whose sleeping workers are woken for work.
  WalkAhead(std::string pattern, const Room& room, HandOff& wake);
  WalkAhead(const WalkAhead&) = delete;
  WalkAhead& operator=(const WalkAhead&) = delete;

  [[nodiscard]] const std::string& pattern() const { return pattern_; }

  // Offers the directories below a node just listed (on the thread that
  // listed it): they are listed ahead of the walk.
  void offer(WalkNode& node);
  // Whether a job may be claimed now, and whether it goes before the files.
  [[nodiscard]] bool claimable() const { return claimable_.load(); }
  [[nodiscard]] bool wanted() const { return claimable_.load() && few_.load(); }
  // The first job offered in walk order, while there is room; or none.
  [[nodiscard]] WalkJob* claim();
  // Lists a claimed job on the calling thread with lister, and offers the
  // directories below it.
  void list(WalkJob& job, platform::WalkLister& lister);

  // The walk: the node of the directory index below parent, listed by
  // lister if no one has claimed it. While another thread lists it, help()
  // is called until it returns false, then the walk waits.
  template <class Help>
  [[nodiscard]] std::unique_ptr<WalkNode> take(WalkNode& parent, std::uint32_t index,
                                               platform::WalkLister& lister, Help help);

 private:
  struct Earlier {
    bool operator()(const WalkJob* a, const WalkJob* b) const;
  };

  // Under the mutex: whether a worker may claim.
  [[nodiscard]] bool hasRoom() const;
  void updateClaimable();
  bool takeOver(WalkJob& job);
  std::unique_ptr<WalkNode> taken(WalkJob& job, platform::WalkLister& lister);

  const std::string pattern_;
  const Room room_;
  HandOff& wake_;
  std::mutex mutex_;
  std::set<WalkJob*, Earlier> offered_;
  std::size_t held_ = 0;       // listings listed by workers or being listed, not taken
  std::size_t heldBytes_ = 0;  // of those listed
  std::size_t listing_ = 0;    // being listed by workers
  // What claim and wanted tell, as the mutex's holder left it.
  std::atomic<bool> claimable_ = false;
  std::atomic<bool> few_ = true;
  // Changed whenever a listing is done, to wake the walk: unlike a job's
  // state, it outlives the jobs, which the walk may let go at once.
  std::atomic<std::uint32_t> listed_ = 0;
};

template <class Help>
std::unique_ptr<WalkNode> WalkAhead::take(WalkNode& parent, std::uint32_t index,
                                          platform::WalkLister& lister, Help help) {
  WalkJob& job = *parent.below.at(index);
  if (!takeOver(job)) {
    while (job.state.load() == WalkJob::kListing && help()) {
    }
    for (;;) {
      const std::uint32_t seen = listed_.load();
      if (job.state.load() != WalkJob::kListing) break;
      listed_.wait(seen);
    }
  }
  return taken(job, lister);
}

}  // namespace search
