// The cache of directory snapshots: read once, checked against the host's
// status of the directory before each use, replaced when it changed.
//
// Linux-only call: O_PATH (directories opened only to reach what lies
// below).
#include "platform/cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/session.h"

namespace platform {

namespace {

constexpr std::size_t kMaxListings = 256;
constexpr std::size_t kMaxCachedEntries = 60000;

// The directories above an open one by their ".." entries, the host root
// first.
std::vector<DirectoryId> physicalAncestors(int dirFd) {
  std::vector<DirectoryId> up;
  struct stat st {};
  if (::fstat(dirFd, &st) != 0) return up;
  UniqueFd at;
  for (DirectoryId current = idOf(st);;) {
    UniqueFd parent(
        ::openat(at.valid() ? at.get() : dirFd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid() || ::fstat(parent.get(), &st) != 0 || idOf(st) == current) break;
    current = idOf(st);
    up.push_back(current);
    at = std::move(parent);
  }
  std::reverse(up.begin(), up.end());
  return up;
}

// The way of a path that nothing above it on the way has a snapshot of:
// from the host root, or, for a path below the start directory ".", from
// the directories above that one. Sets at to the directory it starts from;
// returns where the part whose way is known ends, or npos when even that
// cannot be opened.
std::size_t wayFromTop(std::string_view path, UniqueFd& at, std::vector<DirectoryId>& way) {
  const bool absolute = path.front() == '/';
  at = UniqueFd(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!at.valid() || ::fstat(at.get(), &st) != 0) return std::string_view::npos;
  if (!absolute) way = physicalAncestors(at.get());
  way.push_back(idOf(st));
  return 1;
}

// Follows path from the end of its part whose way is known up to target,
// each directory opened from the one before (at, or the known part's path
// when at is not open), adding each to way.
void extendWay(std::string_view path, std::size_t known, std::size_t target, UniqueFd at,
               std::vector<DirectoryId>& way) {
  std::string name;
  for (std::size_t pos = path[known] == '/' ? known + 1 : known; known < target;) {
    const auto end = path.find('/', pos);
    name.assign(path.substr(pos, end - pos));
    if (!at.valid())
      at = openHost(std::string(path.substr(0, known)), O_PATH | O_DIRECTORY | O_CLOEXEC);
    UniqueFd next(at.valid() ? ::openat(at.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)
                             : -1);
    struct stat st {};
    if (!next.valid() || ::fstat(next.get(), &st) != 0) return;
    way.push_back(idOf(st));
    at = std::move(next);
    known = end;
    pos = end + 1;
  }
}

}  // namespace

const Listing* ListingCache::list(const std::string& hostDir, const FilesToOpen* toOpen) {
  const auto found = byPath_.find(hostDir);
  if (found != byPath_.end()) {
    struct stat st {};
    if (!statHost(hostDir, st) || !S_ISDIR(st.st_mode)) return nullptr;
    Snapshot& s = *found->second;
    if (unchanged(s, st)) {
      lru_.splice(lru_.begin(), lru_, found->second);
      return &s.listing;
    }
    // Superseded: a search still running over the old snapshot keeps it
    // until it ages out.
    if (s.listing.id == opened_.listing()) opened_.closeAll();
    byPath_.erase(found);
    ++generation_;
  }
  const auto it = read(hostDir, toOpen);
  if (it == lru_.end()) return nullptr;
  evict();
  return &it->listing;
}

const Listing* ListingCache::cached(const std::string& hostDir) {
  const auto found = byPath_.find(hostDir);
  if (found != byPath_.end() && !found->second->stale) {
    lru_.splice(lru_.begin(), lru_, found->second);
    return &found->second->listing;
  }
  return list(hostDir);
}

const Listing* ListingCache::byId(std::uint32_t id) {
  const auto found = byId_.find(id);
  if (found == byId_.end()) return nullptr;
  lru_.splice(lru_.begin(), lru_, found->second);
  return &found->second->listing;
}

const Snapshot* ListingCache::snapshotOf(const Listing& listing) const {
  const auto found = byId_.find(listing.id);
  return found == byId_.end() ? nullptr : &*found->second;
}

bool ListingCache::takeOpened(const Listing& listing, const Entry& entry, UniqueFd& fd,
                              std::int64_t& size) {
  if (listing.id != opened_.listing() || &entry < listing.entries.data() ||
      &entry >= listing.entries.data() + listing.entries.size())
    return false;
  return opened_.take(static_cast<std::uint32_t>(&entry - listing.entries.data()), fd, size);
}

bool ListingCache::describeLater(const Listing& listing, const Entry& entry) {
  // The cache made the listing and owns it: the entry is its own to change.
  auto& e = const_cast<Entry&>(entry);
  const std::string_view name = listing.hostName(e);
  struct stat st {};
  if (!statHost(joinHost(listing.host, name), st) || !S_ISREG(st.st_mode)) {
    e.kind = EntryKind::kOther;
    return false;
  }
  reader_.describer().describeFile(st, isHiddenName(name), e.attrib, e.time, e.date, e.size);
  return true;
}

void ListingCache::invalidate() {
  opened_.closeAll();
  for (auto& s : lru_) s.stale = true;
  ++generation_;
}

// A listing read anew: the names, in byte order, with their DOS names,
// each entry's find data, the order of DOS names, what "." and ".." show.
std::list<Snapshot>::iterator ListingCache::read(const std::string& hostDir,
                                                 const FilesToOpen* toOpen) {
  struct timespec started {};
  struct stat st {};
  const UniqueFd fd = openToRead(hostDir, started, st);
  if (!fd.valid()) return lru_.end();
  lru_.emplace_front();
  Snapshot& s = lru_.front();
  s.way = wayTo(hostDir, idOf(st));
  Listing& l = s.listing;
  l.id = nextId_++;
  l.host = hostDir;
  if (toOpen) opened_.holdFor(l.id);
  reader_.fill(fd.get(), st, started, s, toOpen);
  cachedEntries_ += l.entries.size();
  byPath_[hostDir] = lru_.begin();
  byId_[l.id] = lru_.begin();
  return lru_.begin();
}

// The way of a directory just opened: the way of the nearest directory
// above it on its path that has a snapshot here (mostly its parent), the
// directories between, each opened from the one before, then itself.
std::vector<DirectoryId> ListingCache::wayTo(const std::string& hostDir, DirectoryId self) {
  const std::string_view path(hostDir);
  const auto target = parentEnd(path, path.size());
  std::vector<DirectoryId> way;
  if (target == std::string_view::npos) {
    if (path != "/") {
      const UniqueFd start(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (start.valid()) way = physicalAncestors(start.get());
    }
    way.push_back(self);
    return way;
  }
  std::size_t known = std::string_view::npos;  // the end of the part whose way is known
  for (auto end = target; end != std::string_view::npos; end = parentEnd(path, end)) {
    const auto found = byPath_.find(std::string(path.substr(0, end)));
    if (found == byPath_.end()) continue;
    way = found->second->way;
    known = end;
    break;
  }
  UniqueFd at;  // the directory that ends the known part, once opened
  if (known == std::string_view::npos) known = wayFromTop(path, at, way);
  if (known == std::string_view::npos) return {self};
  extendWay(path, known, target, std::move(at), way);
  way.push_back(self);
  return way;
}

void ListingCache::evict() {
  while (lru_.size() > 1 && (lru_.size() > kMaxListings || cachedEntries_ > kMaxCachedEntries)) {
    auto& last = lru_.back();
    if (last.listing.id == opened_.listing()) opened_.closeAll();
    const auto path = byPath_.find(last.listing.host);
    if (path != byPath_.end() && path->second == std::prev(lru_.end())) byPath_.erase(path);
    byId_.erase(last.listing.id);
    cachedEntries_ -= last.listing.entries.size();
    lru_.pop_back();
  }
}

// ---- The cache's services, on the session of the calling thread ----------

const Listing* listDirectory(const std::string& hostDir, const FilesToOpen* toOpen) {
  return session().cache.list(hostDir, toOpen);
}
bool takeOpenedFile(const Listing& listing, const Entry& entry, UniqueFd& fd, std::int64_t& size) {
  return session().cache.takeOpened(listing, entry, fd, size);
}
bool describeLater(const Listing& listing, const Entry& entry) {
  return session().cache.describeLater(listing, entry);
}
void returnOpenedFile(UniqueFd fd) {
  if (fd.valid()) session().cache.returnOpened(std::move(fd));
}
const Listing* cachedListing(const std::string& hostDir) { return session().cache.cached(hostDir); }
const Listing* listingById(std::uint32_t id) { return session().cache.byId(id); }
void invalidateListings() { session().cache.invalidate(); }
std::uint64_t listingGeneration() { return session().cache.generation(); }

}  // namespace platform
