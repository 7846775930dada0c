// The snapshot of one host directory: its entries with their DOS names and
// find data, and what tells whether the directory has changed since it was
// read. Included only by platform/ and its tests.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace platform {

// 8 name and 3 extension characters.
constexpr std::size_t kWildcardField = 11;

enum class EntryKind : std::uint8_t { kOther, kFile, kDirectory };

// One host entry as the find service shows it.
struct Entry {
  std::uint32_t hostOffset;  // of the host name in Listing::hostNames
  std::uint16_t hostLength;
  char dos[13];                 // the DOS name, NUL-terminated, zeros behind
  char fields[kWildcardField];  // the DOS name in field form, for the find service
  EntryKind kind;               // after following symbolic links
  char attrib;                  // with kWithoutFindData for a file not yet looked at
  std::uint16_t time;
  std::uint16_t date;
  std::int32_t size;
};

// The entries of one host directory. Entries are in byte order of host
// names; a listing never changes once read (but for the find data of a
// regular file, filled in when first asked for), a changed directory gets
// a new one.
struct Listing {
  std::uint32_t id = 0;
  std::string host;       // host path of the directory
  std::string hostNames;  // the entries' host names, each ended by a NUL
  std::vector<Entry> entries;
  std::vector<std::uint32_t> byDos;  // entry indices in order of DOS names
  char dirAttrib = 0;                // for "." and ".."
  std::uint16_t dotTime = 0, dotDate = 0, dotDotTime = 0, dotDotDate = 0;

  [[nodiscard]] std::string_view hostName(const Entry& e) const {
    return std::string_view(hostNames).substr(e.hostOffset, e.hostLength);
  }
  // The same as a C string, for the host's calls.
  [[nodiscard]] const char* hostNameText(const Entry& e) const {
    return hostNames.data() + e.hostOffset;
  }
  // The entry with this DOS name (upper case), or null. hint is the place
  // in DOS order that is tried first, and is left behind the entry found:
  // files are mostly looked up in that order.
  [[nodiscard]] const Entry* findDos(std::string_view dosName, std::uint32_t& hint) const;
  // The entry with this host name, or null.
  [[nodiscard]] const Entry* findHost(std::string_view hostName) const;
  // The memory the listing holds, about.
  [[nodiscard]] std::size_t bytes() const;
};

// A directory as the host knows it, whatever path it was reached by.
struct DirectoryId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const DirectoryId&) const = default;
};

[[nodiscard]] DirectoryId idOf(const struct stat& st);

// A listing with the way to its directory and what tells whether the
// directory changed since it was read.
struct Snapshot {
  Listing listing;
  // The directories its host path passes through, from the host root down
  // to the directory itself. A directory entry leading to one of them would
  // lead back onto the way: it is left out, so that no walk passes through
  // one host directory twice and every walk ends.
  std::vector<DirectoryId> way;
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime {};
  struct timespec ctime {};
  // Read in the clock tick of the directory's last change, so a change in
  // the same tick could leave the times unchanged: read again next time.
  bool racy = false;
  bool stale = false;
};

// True when a directory's status now tells that it has not changed since
// its snapshot was read.
[[nodiscard]] bool unchanged(const Snapshot& s, const struct stat& st);

// Where the parent of the first end characters of a host path ends: "/"
// for a component of the root; npos for the root itself and for the start
// directory ".", which have none on the path.
[[nodiscard]] std::size_t parentEnd(std::string_view path, std::size_t end);

}  // namespace platform
