// Looking entries up in the snapshot of a directory, and whether the
// directory changed since.
#include "platform/snapshot.h"

#include <sys/stat.h>

#include <algorithm>

namespace platform {

const Entry* Listing::findDos(std::string_view dosName, std::uint32_t& hint) const {
  // A hint from another listing or out of range does no harm: the name is compared before the
  // entry is returned, and a mismatch falls through to the binary search. A miss leaves hint as it
  // was.
  if (hint < byDos.size() && std::string_view(entries[byDos[hint]].dos) == dosName)
    return &entries[byDos[hint++]];
  const auto it = std::lower_bound(
      byDos.begin(), byDos.end(), dosName,
      [&](std::uint32_t i, std::string_view n) { return std::string_view(entries[i].dos) < n; });
  if (it == byDos.end() || std::string_view(entries[*it].dos) != dosName) return nullptr;
  // A name found at place 4 leaves 5; after the last name hint equals the size, so the next call
  // searches.
  hint = static_cast<std::uint32_t>(it - byDos.begin()) + 1;
  return &entries[*it];
}

const Entry* Listing::findHost(std::string_view name) const {
  const auto it =
      std::lower_bound(entries.begin(), entries.end(), name,
                       [&](const Entry& e, std::string_view n) { return hostName(e) < n; });
  if (it == entries.end() || hostName(*it) != name) return nullptr;
  return &*it;
}

std::size_t Listing::bytes() const {
  // Capacities, not sizes, so that room reserved but unused counts too.
  return sizeof(Listing) + host.capacity() + hostNames.capacity() +
         entries.capacity() * sizeof(Entry) + byDos.capacity() * sizeof(std::uint32_t);
}

DirectoryId idOf(const struct stat& st) { return DirectoryId{st.st_dev, st.st_ino}; }

namespace {

bool sameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool unchanged(const Snapshot& s, const struct stat& st) {
  // A racy or stale snapshot never passes, even when identity and both times match.
  return !s.racy && !s.stale && s.dev == st.st_dev && s.ino == st.st_ino &&
         sameTime(s.mtime, st.st_mtim) && sameTime(s.ctime, st.st_ctim);
}

// For "/usr/lib", end 8 gives 4, end 4 gives 1, and end 1 gives npos, so repeated calls climb to
// the root and stop.
std::size_t parentEnd(std::string_view path, std::size_t end) {
  if (end <= 1) return std::string_view::npos;
  const auto cut = path.rfind('/', end - 1);
  if (cut == std::string_view::npos) return cut;
  return cut == 0 ? 1 : cut;
}

}  // namespace platform
