// The directories of a walk on several threads: each read by the thread
// that lists it into a snapshot of its own, with its way from the host
// root, as the cache would read it.
#include "platform/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/internal.h"
#include "platform/reader.h"
#include "platform/session.h"
#include "platform/walkstate.h"

namespace platform {

std::size_t freeDescriptors() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::size_t{1} << 20;
  // Those open now, counted in the host's own list of them (which takes one
  // more while it is read); where there is none, the three standard ones.
  std::size_t open = 3;
  if (DIR* const fds = ::opendir("/proc/self/fd")) {
    open = 0;
    while (const dirent* e = ::readdir(fds))
      if (e->d_name[0] != '.') ++open;
    ::closedir(fds);
    open = open > 0 ? open - 1 : 0;
  }
  const auto most = static_cast<std::size_t>(limit.rlim_cur);
  return most > open ? most - open : 0;
}

bool OpenDirectories::take() {
  std::size_t free = free_.load(std::memory_order_relaxed);
  while (free > 0 && !free_.compare_exchange_weak(free, free - 1, std::memory_order_relaxed)) {
  }
  return free > 0;
}

WalkDirectory::State::~State() = default;

void WalkDirectory::State::keepOpen(UniqueFd fd, OpenDirectories& open) {
  if (!open.take()) return;
  handle = std::move(fd);
  keeper = &open;
}

WalkDirectory::WalkDirectory() : state_(std::make_unique<State>()) {}

WalkDirectory::~WalkDirectory() {
  if (state_->handle.valid()) state_->keeper->giveBack();
}

std::size_t WalkDirectory::bytes() const {
  const Snapshot& s = state_->snapshot;
  return sizeof(State) + s.listing.bytes() + s.way.capacity() * sizeof(DirectoryId);
}

WalkLister::WalkLister(OpenDirectories& open)
    : open_(open), reader_(std::make_unique<ListingReader>()) {}

WalkLister::~WalkLister() = default;

std::unique_ptr<WalkDirectory> WalkLister::start(std::string_view dosDir) {
  std::string dir;
  std::string_view wildcard;
  std::string host;
  const Listing* listing = nullptr;
  const std::string pattern = std::string(dosDir) + (dosDir.ends_with('\\') ? "*.*" : "\\*.*");
  if (!resolveSearchDirectory(pattern, dir, wildcard) ||
      !lookupDirectory(dir, host, listing, true, nullptr))
    return nullptr;
  const Snapshot* cached = session().cache.snapshotOf(*listing);
  UniqueFd fd = openHost(host, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!cached || !fd.valid()) return nullptr;
  auto walked = std::unique_ptr<WalkDirectory>(new WalkDirectory());
  walked->state_->snapshot = *cached;
  walked->state_->keepOpen(std::move(fd), open_);
  return walked;
}

std::unique_ptr<WalkDirectory> WalkLister::below(const WalkDirectory& parent, std::uint32_t entry,
                                                 bool& lacking) {
  lacking = false;
  const Snapshot& up = parent.state_->snapshot;
  const Entry& e = up.listing.entries.at(entry);
  struct timespec started {};
  struct stat st {};
  // By its whole host path, as the walk of one thread reaches it: a
  // directory moved out of the drive since its parent was listed is not
  // followed there.
  std::string host = joinHost(up.listing.host, up.listing.hostName(e));
  UniqueFd fd = openToRead(host, started, st);
  if (!fd.valid()) {
    lacking = errno == EMFILE || errno == ENFILE;
    return nullptr;
  }
  // Listed, the entry led off the way; changed since, it may lead back onto
  // it, and the walk would not end.
  if (std::find(up.way.begin(), up.way.end(), idOf(st)) != up.way.end()) return nullptr;
  auto walked = std::unique_ptr<WalkDirectory>(new WalkDirectory());
  Snapshot& s = walked->state_->snapshot;
  s.way = up.way;
  s.way.push_back(idOf(st));
  s.listing.host = std::move(host);
  reader_->fill(fd.get(), st, started, s, nullptr, false);
  walked->state_->keepOpen(std::move(fd), open_);
  return walked;
}

}  // namespace platform
