// The directories of a walk on several threads: each read by the thread
// that lists it into a snapshot of its own, with its way from the host
// root, as the cache would read it.
#include "platform/walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/internal.h"
#include "platform/reader.h"
#include "platform/session.h"
#include "platform/walkstate.h"

namespace platform {

WalkDirectory::WalkDirectory() : state_(std::make_unique<State>()) {}

WalkDirectory::~WalkDirectory() = default;

std::size_t WalkDirectory::bytes() const {
  const Snapshot& s = state_->snapshot;
  return sizeof(State) + s.listing.bytes() + s.way.capacity() * sizeof(DirectoryId);
}

WalkLister::WalkLister() : reader_(std::make_unique<ListingReader>()) {}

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
  if (!cached || !openHost(host, O_RDONLY | O_DIRECTORY | O_CLOEXEC).valid()) return nullptr;
  auto walked = std::unique_ptr<WalkDirectory>(new WalkDirectory());
  walked->state_->snapshot = *cached;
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
  return walked;
}

}  // namespace platform
