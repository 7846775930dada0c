// Listing the directories of a walk ahead of it, in walk order, within
// the room the walk gives.
#include "search/walkahead.h"

#include <algorithm>
#include <utility>

namespace search {

namespace {

// Whether the place of a directory (the place of its parent and its index
// there) comes before another's in walk order.
bool earlier(const std::vector<std::uint32_t>& a, std::uint32_t aIndex,
             const std::vector<std::uint32_t>& b, std::uint32_t bIndex) {
  const std::size_t shared = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < shared; ++i)
    if (a[i] != b[i]) return a[i] < b[i];
  // One parent lies on the way to the other (or they are the same).
  if (a.size() == b.size()) return aIndex < bIndex;
  if (a.size() < b.size()) return aIndex <= b[a.size()];
  return a[b.size()] < bIndex;
}

}  // namespace

bool WalkAhead::Earlier::operator()(const WalkJob* a, const WalkJob* b) const {
  return earlier(a->parent->position, a->index, b->parent->position, b->index);
}

WalkAhead::WalkAhead(std::string pattern, const Room& room, HandOff& wake)
    : pattern_(std::move(pattern)), room_(room), wake_(wake) {}

bool WalkAhead::hasRoom() const {
  return held_ < room_.listings && heldBytes_ < room_.bytes && listing_ < room_.listing;
}

void WalkAhead::updateClaimable() {
  claimable_.store(!offered_.empty() && hasRoom());
  few_.store(held_ < room_.listings / 2);
}

void WalkAhead::offer(WalkNode& node) {
  const std::size_t count = node.dir->directories();
  if (count == 0) return;
  node.below.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto job = std::make_unique<WalkJob>();
    job->parent = &node;
    job->index = static_cast<std::uint32_t>(i);
    node.below.push_back(std::move(job));
  }
  {
    const std::lock_guard lock(mutex_);
    for (const auto& job : node.below) offered_.insert(offered_.end(), job.get());
    updateClaimable();
  }
  if (claimable_.load()) wake_.wakeOne();
}

WalkJob* WalkAhead::claim() {
  if (!claimable_.load()) return nullptr;
  const std::lock_guard lock(mutex_);
  if (offered_.empty() || !hasRoom()) return nullptr;
  WalkJob* job = *offered_.begin();
  offered_.erase(offered_.begin());
  job->state.store(WalkJob::kListing, std::memory_order_relaxed);
  ++held_;
  ++listing_;
  updateClaimable();
  return job;
}

void WalkAhead::list(WalkJob& job, platform::WalkLister& lister) {
  try {
    const WalkNode& parent = *job.parent;
    auto node = std::make_unique<WalkNode>();
    node->dir = parent.dir->below(job.index, pattern_, lister, job.lacking);
    node->position = parent.position;
    node->position.push_back(job.index);
    job.node = std::move(node);
    if (!job.lacking) offer(*job.node);
  } catch (...) {
    job.failure = std::current_exception();
  }
  {
    const std::lock_guard lock(mutex_);
    --listing_;
    if (job.node && job.node->dir) heldBytes_ += job.node->dir->bytes();
    updateClaimable();
  }
  if (claimable_.load()) wake_.wakeOne();
  job.state.store(WalkJob::kListed);
  ++listed_;
  listed_.notify_all();
}

// A job no one claimed becomes the walk's, to list itself.
bool WalkAhead::takeOver(WalkJob& job) {
  const std::lock_guard lock(mutex_);
  if (job.state.load(std::memory_order_relaxed) != WalkJob::kOffered) return false;
  offered_.erase(&job);
  job.state.store(WalkJob::kTaken, std::memory_order_relaxed);
  updateClaimable();
  return true;
}

std::unique_ptr<WalkNode> WalkAhead::taken(WalkJob& job, platform::WalkLister& lister) {
  if (job.state.load() == WalkJob::kListed) {
    {
      const std::lock_guard lock(mutex_);
      --held_;
      if (job.node && job.node->dir) heldBytes_ -= job.node->dir->bytes();
      updateClaimable();
    }
    if (claimable_.load()) wake_.wakeOne();
    if (job.failure) std::rethrow_exception(job.failure);
    // A listing that lacked a descriptor is tried again here, where the
    // walk's own reserve serves.
    if (!job.lacking) return std::move(job.node);
    job.node.reset();
    job.lacking = false;
  }
  const WalkNode& parent = *job.parent;
  auto node = std::make_unique<WalkNode>();
  bool lacking = false;
  node->dir = parent.dir->below(job.index, pattern_, lister, lacking);
  node->position = parent.position;
  node->position.push_back(job.index);
  offer(*node);
  return node;
}

}  // namespace search
