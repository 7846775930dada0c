// Reading a directory into a snapshot: the entries straight from the
// host a block at a time, sorted once by host name and once by DOS name,
// each given its DOS name and find data.
//
// Linux-only calls: getdents64 (a directory's records into one buffer),
// CLOCK_REALTIME_COARSE (the clock tick a listing was read in).
#include "platform/reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/openedfiles.h"
#include "platform/platform.h"

namespace platform {

namespace {

bool before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The first eight bytes of a name as a number that orders as they do
// (unsigned, the missing ones as zero bytes, which no name holds): names
// whose keys differ compare as their keys do.
std::uint64_t nameKey(std::string_view name) {
  std::uint64_t key = 0;
  std::memcpy(&key, name.data(), std::min<std::size_t>(name.size(), sizeof key));
  if constexpr (std::endian::native == std::endian::little) key = __builtin_bswap64(key);
  return key;
}

UniqueFd checkedDirectory(UniqueFd fd, struct stat& st) {
  if (fd.valid() && (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode))) fd.reset();
  return fd;
}

}  // namespace

UniqueFd openToRead(const std::string& hostDir, struct timespec& started, struct stat& st) {
  ::clock_gettime(CLOCK_REALTIME_COARSE, &started);
  return checkedDirectory(openHost(hostDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC), st);
}

// A name as the directory's records give it: where it lies in
// Listing::hostNames.
struct ListingReader::Span {
  std::uint32_t offset;
  std::uint16_t length;
  bool regular;  // as the directory tells; links and unknown types are not
};

bool ListingReader::fill(int dirFd, const struct stat& st, const struct timespec& started,
                         Snapshot& s, const FilesToOpen* toOpen, bool dotEntries) {
  doubt_ = false;
  Listing& l = s.listing;
  std::vector<Span> spans;
  readNames(dirFd, l.hostNames, spans);
  const auto names = sortByHostName(l.hostNames, spans);
  describeEntries(dirFd, s, spans, names, toOpen);
  sortByDosName(l);
  if (dotEntries) describeDirectory(dirFd, st, s);
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.mtime = st.st_mtim;
  s.ctime = st.st_ctim;
  s.racy = !before(st.st_mtim, started) || !before(st.st_ctim, started);
  return !doubt_;
}

// A failure that the same names meet every time (no such entry, a
// dangling or looping link, no search permission) is no doubt; any other
// is.
bool ListingReader::statAt(int dirFd, const char* name, struct stat& st) {
  if (::fstatat(dirFd, name, &st, 0) == 0) return true;
  if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP && errno != EACCES &&
      errno != EOVERFLOW)
    doubt_ = true;
  return false;
}

// The status of entry i of a listing being read, by name, or, for a file
// the caller will read, from the file opened and kept for it.
bool ListingReader::status(int dirFd, const char* name, bool open, std::uint32_t i,
                           struct stat& es) {
  if (open && opened_ && opened_->hasRoom()) {
    UniqueFd fd(::openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.valid()) {
      const bool known = ::fstat(fd.get(), &es) == 0;
      // Standard output is left to the reader, which refuses it.
      if (known && S_ISREG(es.st_mode) && !isStandardOutput(es.st_dev, es.st_ino)) {
        opened_->keep(i, std::move(fd), es.st_size);
        return true;
      }
      fd.reset();
      if (known) return true;
    }
  }
  return statAt(dirFd, name, es);
}

// The entries straight from the host, a block of them a call, their names
// into hostNames, each ended by a NUL; a read error ends the listing there.
void ListingReader::readNames(int dirFd, std::string& hostNames, std::vector<Span>& spans) {
  dents_.resize(std::size_t{32} * 1024);
  for (;;) {
    const ssize_t got = ::getdents64(dirFd, dents_.data(), dents_.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) doubt_ = true;
    if (got <= 0) break;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const char* record = dents_.data() + at;
      unsigned short length = 0;
      std::memcpy(&length, record + offsetof(struct dirent64, d_reclen), sizeof length);
      if (length == 0) break;
      at += length;
      const std::string_view name(record + offsetof(struct dirent64, d_name));
      if (name == "." || name == ".." || name.size() > 0xFFFF) continue;
      const auto type = static_cast<unsigned char>(record[offsetof(struct dirent64, d_type)]);
      spans.push_back(Span{static_cast<std::uint32_t>(hostNames.size()),
                           static_cast<std::uint16_t>(name.size()), type == DT_REG});
      hostNames += name;
      hostNames += '\0';
    }
  }
}

// Puts the names in byte order; returns them in that order. Each name's
// key is made once, beside it only while the sort runs: most names differ
// in their first eight bytes.
std::vector<std::string_view> ListingReader::sortByHostName(std::string_view all,
                                                            std::vector<Span>& spans) {
  {
    struct Keyed {
      std::uint64_t key;
      Span span;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(spans.size());
    for (const auto& s : spans) keyed.push_back(Keyed{nameKey(all.substr(s.offset, s.length)), s});
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
      if (a.key != b.key) return a.key < b.key;
      return all.substr(a.span.offset, a.span.length) < all.substr(b.span.offset, b.span.length);
    });
    for (std::size_t i = 0; i < spans.size(); ++i) spans[i] = keyed[i].span;
  }
  std::vector<std::string_view> names;
  names.reserve(spans.size());
  for (const auto& s : spans) names.push_back(all.substr(s.offset, s.length));
  return names;
}

// An entry for each name that gets a DOS name, with its find data: the
// files of toOpen opened and kept on the way.
void ListingReader::describeEntries(int dirFd, Snapshot& s, const std::vector<Span>& spans,
                                    const std::vector<std::string_view>& names,
                                    const FilesToOpen* toOpen) {
  const auto dosNames = assignShortNames(names);
  Listing& l = s.listing;
  l.entries.reserve(spans.size());
  // Whether an entry's status could be had: a directory that can be read
  // but not entered shows names whose files no one can reach.
  bool entered = false;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (dosNames[i].empty()) continue;
    Entry e{};
    e.hostOffset = spans[i].offset;
    e.hostLength = spans[i].length;
    std::memcpy(e.dos, dosNames[i].c_str(), dosNames[i].size() + 1);
    toFields(e.dos, e.fields);
    struct stat es {};
    const std::string_view name = names[i];  // ended by its NUL in hostNames
    const bool open = toOpen && spans[i].regular &&
                      ((toOpen->mask & kHidden) || !isHiddenName(name)) &&
                      fieldsMatch(toOpen->pattern, e.fields);
    const auto index = static_cast<std::uint32_t>(l.entries.size());
    if (entered && spans[i].regular && !(open && opened_ && opened_->hasRoom())) {
      // A regular file that is not opened now is looked at only when its
      // find data is asked for: most are opened next, and the open file
      // tells them.
      e.kind = EntryKind::kFile;
      e.attrib =
          static_cast<char>(kArchive | kWithoutFindData | (isHiddenName(name) ? kHidden : 0));
    } else if (status(dirFd, name.data(), open, index, es)) {
      describe(e, name, es, s.way);
      entered = true;
    }
    l.entries.push_back(e);
  }
}

// The find data of an entry from its status; a directory that leads back
// onto the way stays out, as an entry of no kind.
void ListingReader::describe(Entry& e, std::string_view name, const struct stat& es,
                             const std::vector<DirectoryId>& way) {
  if (S_ISREG(es.st_mode)) {
    e.kind = EntryKind::kFile;
    describer_.describeFile(es, isHiddenName(name), e.attrib, e.time, e.date, e.size);
    return;
  }
  if (S_ISDIR(es.st_mode) && std::find(way.begin(), way.end(), idOf(es)) == way.end())
    e.kind = EntryKind::kDirectory;
  int attrib = e.kind == EntryKind::kDirectory ? kDirectory : kArchive;
  if (!describer_.mayWrite(es)) attrib |= kReadOnly;
  if (isHiddenName(name)) attrib |= kHidden;
  e.attrib = static_cast<char>(attrib);
  describer_.convertTime(es.st_mtim, e.time, e.date);
}

// A DOS name has at most twelve bytes and zeros behind it, so its first
// eight and its next four, as two keys made once for each, order it whole.
void ListingReader::sortByDosName(Listing& l) {
  struct Keyed {
    std::uint64_t head;
    std::uint32_t tail;
    std::uint32_t index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(l.entries.size());
  for (std::uint32_t i = 0; i < l.entries.size(); ++i) {
    const char* dos = l.entries[i].dos;
    keyed.push_back(Keyed{nameKey(std::string_view(dos, 8)),
                          static_cast<std::uint32_t>(nameKey(std::string_view(dos + 8, 4)) >> 32),
                          i});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return a.head != b.head ? a.head < b.head : a.tail < b.tail;
  });
  l.byDos.resize(keyed.size());
  for (std::size_t i = 0; i < keyed.size(); ++i) l.byDos[i] = keyed[i].index;
}

// What the "." and ".." entries show: the directory's own attributes, its
// time and its parent's.
void ListingReader::describeDirectory(int dirFd, const struct stat& st, Snapshot& s) {
  Listing& l = s.listing;
  l.dirAttrib = static_cast<char>(kDirectory | (describer_.mayWrite(st) ? 0 : kReadOnly));
  describer_.convertTime(st.st_mtim, l.dotTime, l.dotDate);
  struct stat parent {};
  if (!statAt(dirFd, "..", parent)) parent = st;
  describer_.convertTime(parent.st_mtim, l.dotDotTime, l.dotDotDate);
}

}  // namespace platform
