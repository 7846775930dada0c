// The cache of directory listings: each host directory read once into a
// snapshot that carries its entries' DOS names, find data and the way to
// it, and read again only when the directory changed.
//
// Linux-only calls: getdents64 (a directory's records into one buffer),
// close_range (the files a listing opened, closed a run at a time), O_PATH
// (directories opened only to reach what lies below), CLOCK_REALTIME_COARSE
// (the clock tick a listing was read in).
#include "platform/internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "platform/platform.h"

namespace platform {

namespace {

constexpr std::size_t kMaxListings = 256;
constexpr std::size_t kMaxCachedEntries = 60000;
// What a read ahead of the walk may hold: listings read (or being read)
// and not yet taken, their entries, and directories waiting to be read.
constexpr std::size_t kReadAheadListings = 64;
constexpr std::size_t kReadAheadEntries = 30000;
constexpr std::size_t kReadAheadQueued = 4096;
// Of the directories a listing shows, those queued to be read ahead at a
// time: the walk moves the window on as it comes to each.
constexpr std::size_t kReadAheadWindow = 64;

}  // namespace

const Entry* Listing::findDos(std::string_view dosName, std::uint32_t& hint) const {
  if (hint < byDos.size() && std::string_view(entries[byDos[hint]].dos) == dosName)
    return &entries[byDos[hint++]];
  const auto it = std::lower_bound(
      byDos.begin(), byDos.end(), dosName,
      [&](std::uint32_t i, std::string_view n) { return std::string_view(entries[i].dos) < n; });
  if (it == byDos.end() || std::string_view(entries[*it].dos) != dosName) return nullptr;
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

std::string joinHost(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

const FileDescriber::Identity& FileDescriber::identity() {
  if (!identity_) {
    Identity& me = identity_.emplace(Identity{::geteuid(), {}});
    const int n = ::getgroups(0, nullptr);
    me.groups.resize(static_cast<std::size_t>(std::max(n, 0)));
    if (n > 0)
      me.groups.resize(static_cast<std::size_t>(std::max(::getgroups(n, me.groups.data()), 0)));
    me.groups.push_back(::getegid());
  }
  return *identity_;
}

bool FileDescriber::mayWrite(const struct stat& st) {
  const Identity& me = identity();
  if (me.uid == 0) return true;
  if (st.st_uid == me.uid) return (st.st_mode & S_IWUSR) != 0;
  if (std::find(me.groups.begin(), me.groups.end(), st.st_gid) != me.groups.end())
    return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

void FileDescriber::convertTime(const struct timespec& when, std::uint16_t& time,
                                std::uint16_t& date) {
  const std::time_t seconds = when.tv_sec;
  if (timeKnown_ && seconds_ == seconds) {
    time = time_;
    date = date_;
    return;
  }
  std::tm t{};
  if (!::localtime_r(&seconds, &t) || t.tm_year < 80) {
    t = std::tm{};
    t.tm_year = 80;
    t.tm_mday = 1;
  } else if (t.tm_year > 207) {
    t.tm_year = 207;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 59;
  }
  const int sec = std::min(t.tm_sec, 59);  // a leap second shows as 58
  time = static_cast<std::uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (sec / 2));
  date = static_cast<std::uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  timeKnown_ = true;
  seconds_ = seconds;
  time_ = time;
  date_ = date;
}

void FileDescriber::describeFile(const struct stat& st, bool hidden, char& attrib,
                                 std::uint16_t& time, std::uint16_t& date, std::int32_t& size) {
  int bits = kArchive;
  if (!mayWrite(st)) bits |= kReadOnly;
  if (hidden) bits |= kHidden;
  attrib = static_cast<char>(bits);
  convertTime(st.st_mtim, time, date);
  size = static_cast<std::int32_t>(std::min<off_t>(st.st_size, 0x7FFFFFFF));
}

void FileDescriber::reset() {
  identity_.reset();
  timeKnown_ = false;
}

namespace {

bool sameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// A directory as the host knows it, whatever path it was reached by.
struct DirectoryId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const DirectoryId&) const = default;
};

DirectoryId idOf(const struct stat& st) { return DirectoryId{st.st_dev, st.st_ino}; }

// Where the parent of the first end characters of a host path ends: "/"
// for a component of the root; npos for the root itself and for the start
// directory ".", which have none on the path.
std::size_t parentEnd(std::string_view path, std::size_t end) {
  if (end <= 1) return std::string_view::npos;
  const auto cut = path.rfind('/', end - 1);
  if (cut == std::string_view::npos) return cut;
  return cut == 0 ? 1 : cut;
}

// Tells every snapshot read in a run from every other.
std::atomic<std::uint64_t> snapshotSerials{0};

// A cached listing with what tells whether its directory changed since.
struct Cached {
  Listing listing;
  std::uint64_t serial = ++snapshotSerials;
  // The directories its host path passes through, from the host root down
  // to the directory itself. A directory entry leading to one of them would
  // lead back onto the way: it is left out, so that no walk passes through
  // one host directory twice and every walk ends.
  std::vector<DirectoryId> way;
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime {};
  struct timespec ctime {};
  struct timespec parentMtime {};  // what ".." shows the time of
  // Read in the clock tick of the directory's last change, so a change in
  // the same tick could leave the times unchanged: read again next time.
  bool racy = false;
  bool stale = false;
};

// True when a directory's status now tells that it has not changed since
// its snapshot was read.
bool unchanged(const Cached& c, const struct stat& st) {
  return !c.racy && !c.stale && c.dev == st.st_dev && c.ino == st.st_ino &&
         sameTime(c.mtime, st.st_mtim) && sameTime(c.ctime, st.st_ctim);
}

// The files a listing opens while it is read, and the one place their life
// is told.
//
// A search for files alone (findfirst without the directory bit) is, as a
// rule, followed by reading the files it shows. So the listing of its
// directory, when it has to be read for such a search, is read with the
// search's pattern and mask (FilesToOpen) and opens each regular file the
// search will show, up to a bound, taking the file's find data from the open
// file rather than by its name. The files are held here. When the caller
// then opens one of them by its DOS name (TextFile::open), it takes the
// descriptor over (takeOpenedFile) instead of opening the file again, and
// gives it back once read (returnOpenedFile). Read or not, taken or not, all
// of them are closed together, runs of descriptors that follow each other in
// one call, when the next listing that opens files is read, when the listing
// that opened them is replaced or dropped, or when the layer itself changes
// the tree. Only one listing holds files at any time.
class OpenedFiles {
 public:
  OpenedFiles() {
    // A part of the descriptors the process may have, so that what else it
    // opens never runs short.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
    const auto usable = static_cast<std::size_t>(limit.rlim_cur);
    bound_ = std::min<std::size_t>(bound_, usable > 64 ? (usable - 64) / 2 : 0);
  }
  ~OpenedFiles() { closeAll(); }
  OpenedFiles(const OpenedFiles&) = delete;
  OpenedFiles& operator=(const OpenedFiles&) = delete;

  // Closes what is held; from now on the files kept are those of listing.
  void holdFor(std::uint32_t listing) {
    closeAll();
    listing_ = listing;
  }
  // The listing whose files are held, 0 for none.
  [[nodiscard]] std::uint32_t listing() const { return listing_; }
  [[nodiscard]] bool hasRoom() const { return files_.size() < bound_; }

  // Keeps the file of an entry; entries come in ascending order.
  void keep(std::uint32_t entry, UniqueFd fd, off_t size) {
    files_.push_back(File{entry, std::move(fd), size});
  }

  // Hands over the file of an entry of the listing held, with its size when
  // opened; false when it holds none for the entry.
  bool take(std::uint32_t entry, UniqueFd& fd, std::int64_t& size) {
    const auto at = std::lower_bound(files_.begin(), files_.end(), entry,
                                     [](const File& f, std::uint32_t i) { return f.entry < i; });
    if (at == files_.end() || at->entry != entry || !at->fd.valid()) return false;
    fd = std::move(at->fd);
    size = at->size;
    return true;
  }

  void giveBack(UniqueFd fd) { finished_.push_back(std::move(fd)); }

  void closeAll() {
    for (auto& f : files_)
      if (f.fd.valid()) closing_.push_back(f.fd.release());
    for (auto& fd : finished_) closing_.push_back(fd.release());
    files_.clear();
    finished_.clear();
    listing_ = 0;
    std::sort(closing_.begin(), closing_.end());
    for (std::size_t i = 0; i < closing_.size();) {
      std::size_t j = i + 1;
      while (j < closing_.size() && closing_[j] == closing_[j - 1] + 1) ++j;
      const auto first = static_cast<unsigned>(closing_[i]);
      const auto last = static_cast<unsigned>(closing_[j - 1]);
      if (j - i == 1 || ::close_range(first, last, 0) != 0)
        for (std::size_t k = i; k < j; ++k) ::close(closing_[k]);
      i = j;
    }
    closing_.clear();
  }

 private:
  struct File {
    std::uint32_t entry;  // index in Listing::entries
    UniqueFd fd;          // invalid once taken
    off_t size;
  };
  std::size_t bound_ = 512;
  std::vector<File> files_;         // in order of entries
  std::vector<UniqueFd> finished_;  // taken, and given back once read
  std::vector<int> closing_;        // room for closeAll
  std::uint32_t listing_ = 0;
};

// A name as the directory's records give it: where it lies in
// Listing::hostNames.
struct Span {
  std::uint32_t offset;
  std::uint16_t length;
  bool regular;  // as the directory tells; links and unknown types are not
};

// The first eight bytes of a name as a number that orders as they do
// (unsigned, the missing ones as zero bytes, which no name holds): names
// whose keys differ compare as their keys do.
std::uint64_t nameKey(std::string_view name) {
  std::uint64_t key = 0;
  std::memcpy(&key, name.data(), std::min<std::size_t>(name.size(), sizeof key));
  if constexpr (std::endian::native == std::endian::little) key = __builtin_bswap64(key);
  return key;
}

// A directory opened to be read, with the clock tick the read starts in
// and its status; invalid when it is no directory or cannot be read.
UniqueFd openToRead(const std::string& hostDir, struct timespec& started, struct stat& st) {
  ::clock_gettime(CLOCK_REALTIME_COARSE, &started);
  UniqueFd fd = openHost(hostDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd.valid() && (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode))) fd.reset();
  return fd;
}

// Reads a directory into a snapshot: what one thread needs to read
// listings, the walk's own or one reading ahead of it. Only the walk's
// opens files.
class ListingReader {
 public:
  explicit ListingReader(OpenedFiles* opened = nullptr) : opened_(opened) {}

  // Fills c, whose way and host are set, from the open directory dirFd
  // with status st; started is the clock tick the read began in. False
  // when something failed that a read at another time might not meet.
  bool fill(int dirFd, const struct stat& st, const struct timespec& started, Cached& c,
            const FilesToOpen* toOpen) {
    doubt_ = false;
    Listing& l = c.listing;
    std::vector<Span> spans;
    readNames(dirFd, l.hostNames, spans);
    const auto names = sortByHostName(l.hostNames, spans);
    describeEntries(dirFd, c, spans, names, toOpen);
    sortByDosName(l);
    describeDirectory(dirFd, st, c);
    c.dev = st.st_dev;
    c.ino = st.st_ino;
    c.mtime = st.st_mtim;
    c.ctime = st.st_ctim;
    c.racy = !before(st.st_mtim, started) || !before(st.st_ctim, started);
    return !doubt_;
  }

  // As when first used: who we are and the time zone are asked again.
  void reset() { describer_.reset(); }

  FileDescriber& describer() { return describer_; }

 private:
  // The status of a name in a directory. A failure that the same names
  // meet every time (no such entry, a dangling or looping link, no search
  // permission) is no doubt; any other is.
  bool statAt(int dirFd, const char* name, struct stat& st) {
    if (::fstatat(dirFd, name, &st, 0) == 0) return true;
    if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP && errno != EACCES &&
        errno != EOVERFLOW)
      doubt_ = true;
    return false;
  }

  // The status of entry i of a listing being read, by name, or, for a file
  // the caller will read, from the file opened and kept for it.
  bool status(int dirFd, const char* name, bool open, std::uint32_t i, struct stat& es) {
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
  void readNames(int dirFd, std::string& hostNames, std::vector<Span>& spans) {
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
  static std::vector<std::string_view> sortByHostName(std::string_view all,
                                                      std::vector<Span>& spans) {
    {
      struct Keyed {
        std::uint64_t key;
        Span span;
      };
      std::vector<Keyed> keyed;
      keyed.reserve(spans.size());
      for (const auto& s : spans)
        keyed.push_back(Keyed{nameKey(all.substr(s.offset, s.length)), s});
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
  void describeEntries(int dirFd, Cached& c, const std::vector<Span>& spans,
                       const std::vector<std::string_view>& names, const FilesToOpen* toOpen) {
    const auto dosNames = assignShortNames(names);
    Listing& l = c.listing;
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
        describe(e, name, es, c.way);
        entered = true;
      }
      l.entries.push_back(e);
    }
  }

  // The find data of an entry from its status; a directory that leads back
  // onto the way stays out, as an entry of no kind.
  void describe(Entry& e, std::string_view name, const struct stat& es,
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
  static void sortByDosName(Listing& l) {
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
  void describeDirectory(int dirFd, const struct stat& st, Cached& c) {
    Listing& l = c.listing;
    l.dirAttrib = static_cast<char>(kDirectory | (describer_.mayWrite(st) ? 0 : kReadOnly));
    describer_.convertTime(st.st_mtim, l.dotTime, l.dotDate);
    struct stat parent {};
    if (!statAt(dirFd, "..", parent)) parent = st;
    c.parentMtime = parent.st_mtim;
    describer_.convertTime(parent.st_mtim, l.dotDotTime, l.dotDotDate);
  }

  std::vector<char> dents_;  // the host's directory records
  FileDescriber describer_;
  OpenedFiles* opened_;
  bool doubt_ = false;  // a failure a read at another time might not meet
};

// The order a walk of the tree lists directories in: each before what lies
// below it, and that before its next sibling; siblings in byte order of
// their names.
struct WalkOrder {
  bool operator()(std::string_view a, std::string_view b) const {
    const auto rank = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c) + 1; };
    const auto n = std::min(a.size(), b.size());
    // The paths compared share most of their start: passed eight bytes at
    // a time.
    std::size_t i = 0;
    for (; i + 8 <= n && std::memcmp(a.data() + i, b.data() + i, 8) == 0; i += 8) {
    }
    for (; i < n; ++i)
      if (a[i] != b[i]) return rank(a[i]) < rank(b[i]);
    return a.size() < b.size();
  }
};

// Listings read ahead of a walk of the tree on threads of their own, so
// that when the walk comes to a directory its listing is mostly read. The
// directories below a listing the walk read, and below each one read
// ahead, wait to be read; the one the walk comes to first is read first.
// The walk takes a listing read ahead in place of reading it (the cache
// checks it as one read then); what the walk has passed is dropped. A
// read that met a failure a read at another time might not meet, or that
// raced with a change of the directory, is dropped too: the walk reads
// that directory itself.
class ReadAhead {
 public:
  // A listing read ahead, and the snapshot of its parent whose way it was
  // read with.
  struct Taken {
    std::unique_ptr<Cached> cached;
    std::uint64_t parentSerial = 0;
  };

  ReadAhead() = default;
  ~ReadAhead() { start(0); }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Stops the threads reading ahead, forgets what they read and starts
  // that many anew.
  void start(int threads) {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    threads_.clear();
    jobs_.clear();
    held_ = entries_ = 0;
    stopping_ = false;
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  }

  [[nodiscard]] bool running() const { return !threads_.empty(); }

  // Queues the first directories shown in a listing the walk read.
  void queueBelow(const Cached& parent) {
    const std::lock_guard lock(mutex_);
    queueLocked(parent);
  }

  // Queues one directory a listing the walk holds shows.
  void queue(const Cached& parent, const Entry& e) {
    const std::lock_guard lock(mutex_);
    wakeIdle(queueLocked(parent, e));
  }

  // The listing read ahead for a directory, once read; none when it was not
  // read ahead or is in doubt.
  Taken take(const std::string& hostDir) {
    std::unique_lock lock(mutex_);
    // The walk does not come back to what it has passed.
    for (auto it = jobs_.begin(); it != jobs_.end() && WalkOrder{}(it->first, hostDir);)
      it = forget(it);
    const auto it = jobs_.find(hostDir);
    if (it == jobs_.end()) return {};
    done_.wait(lock, [&] { return it->second.state != State::kReading; });
    Taken taken{release(it->second), it->second.parentSerial};
    forget(it);
    return taken;
  }

  // Forgets every listing read ahead or waiting to be.
  void drop() {
    const std::lock_guard lock(mutex_);
    for (auto it = jobs_.begin(); it != jobs_.end();) it = forget(it);
  }

 private:
  enum class State { kQueued, kReading, kRead };
  struct Job {
    std::uint64_t parentSerial;
    std::vector<DirectoryId> parentWay;
    State state = State::kQueued;
    bool abandoned = false;  // forgotten while being read
    std::unique_ptr<Cached> cached;
  };
  using Jobs = std::map<std::string, Job, WalkOrder>;

  // Queues the first directories a listing shows, a window of them.
  void queueLocked(const Cached& parent) {
    bool queued = false;
    std::size_t shown = 0;
    for (const Entry& e : parent.listing.entries)
      if (e.kind == EntryKind::kDirectory && shown++ < kReadAheadWindow)
        queued |= queueLocked(parent, e);
    wakeIdle(queued);
  }

  bool queueLocked(const Cached& parent, const Entry& e) {
    const Listing& l = parent.listing;
    std::string path = joinHost(l.host, l.hostName(e));
    // Only a path whose parent, as the cache finds it, is this listing.
    if (std::string_view(path).substr(0, parentEnd(path, path.size())) != l.host) return false;
    if (jobs_.size() >= kReadAheadQueued) {
      // Full: a directory the walk comes to sooner takes the place of the
      // last one waiting.
      const auto last = std::prev(jobs_.end());
      if (last->second.state != State::kQueued || !WalkOrder{}(path, last->first)) return false;
      jobs_.erase(last);
    }
    return jobs_
        .try_emplace(std::move(path),
                     Job{parent.serial, parent.way, State::kQueued, false, nullptr})
        .second;
  }

  // Only a thread without work is woken: waking one that waits for room
  // would cost the walk a call each time.
  void wakeIdle(bool queued) {
    if (queued && idle_ > 0) wake_.notify_all();
  }

  // The first directory waiting to be read when there is room to read it;
  // noRoom tells whether one waits but there is none.
  Jobs::iterator next(bool& noRoom) {
    auto it = jobs_.begin();
    while (it != jobs_.end() && it->second.state != State::kQueued) ++it;
    noRoom = it != jobs_.end() && (held_ >= kReadAheadListings || entries_ >= kReadAheadEntries);
    return noRoom ? jobs_.end() : it;
  }

  std::unique_ptr<Cached> release(Job& job) {
    if (job.cached) entries_ -= job.cached->listing.entries.size();
    return std::move(job.cached);
  }

  Jobs::iterator forget(Jobs::iterator it) {
    Job& job = it->second;
    if (job.state == State::kReading) {
      job.abandoned = true;
      return std::next(it);
    }
    if (job.state == State::kRead) {
      release(job);
      --held_;
      // Threads waiting for room are woken once half of it is free, so that
      // the walk wakes them seldom and each then reads a run of listings.
      if (waitForRoom_ && held_ <= kReadAheadListings / 2 && entries_ <= kReadAheadEntries / 2) {
        waitForRoom_ = false;
        wake_.notify_all();
      }
    }
    return jobs_.erase(it);
  }

  void work() {
    ListingReader reader;
    std::unique_lock lock(mutex_);
    for (;;) {
      Jobs::iterator it;
      bool noRoom = false;
      while (!stopping_ && (it = next(noRoom)) == jobs_.end()) {
        waitForRoom_ |= noRoom;
        idle_ += noRoom ? 0 : 1;
        wake_.wait(lock);
        idle_ -= noRoom ? 0 : 1;
      }
      if (stopping_) return;
      // Only this thread changes the job while it is read, and no other
      // erases it.
      Job& job = it->second;
      job.state = State::kReading;
      ++held_;
      lock.unlock();
      auto cached = read(reader, it->first, job.parentWay);
      lock.lock();
      if (job.abandoned) {
        --held_;
        jobs_.erase(it);
        continue;
      }
      job.state = State::kRead;
      if (cached) {
        entries_ += cached->listing.entries.size();
        queueLocked(*cached);
      }
      job.cached = std::move(cached);
      done_.notify_all();
    }
  }

  // A listing read below the one whose way is parentWay; null when in doubt.
  static std::unique_ptr<Cached> read(ListingReader& reader, const std::string& hostDir,
                                      const std::vector<DirectoryId>& parentWay) {
    struct timespec started {};
    struct stat st {};
    const UniqueFd fd = openToRead(hostDir, started, st);
    if (!fd.valid()) return nullptr;
    auto c = std::make_unique<Cached>();
    c->way = parentWay;
    c->way.push_back(idOf(st));
    c->listing.host = hostDir;
    if (!reader.fill(fd.get(), st, started, *c, nullptr) || c->racy) return nullptr;
    return c;
  }

  std::mutex mutex_;
  std::condition_variable wake_;  // a directory to read, room, or the end
  std::condition_variable done_;  // a read finished
  Jobs jobs_;
  std::size_t held_ = 0;      // listings being read or read, not yet taken
  std::size_t entries_ = 0;   // their entries, of those read
  bool waitForRoom_ = false;  // a thread waits for room, directories queued
  int idle_ = 0;              // threads waiting for a directory to read
  bool stopping_ = false;
  std::vector<std::jthread> threads_;
};

class ListingCache {
 public:
  // Below a listing read for itself (not on the way to another one), the
  // directories are read ahead when that runs.
  const Listing* list(const std::string& hostDir, const FilesToOpen* toOpen = nullptr,
                      bool onTheWay = false) {
    const auto found = byPath_.find(hostDir);
    if (found != byPath_.end()) {
      struct stat st {};
      if (!statHost(hostDir, st) || !S_ISDIR(st.st_mode)) return nullptr;
      Cached& c = *found->second;
      if (unchanged(c, st)) {
        lru_.splice(lru_.begin(), lru_, found->second);
        return &c.listing;
      }
      // Superseded: a search still running over the old snapshot keeps it
      // until it ages out.
      if (c.listing.id == opened_.listing()) opened_.closeAll();
      forgetDirectory(c.listing.id);
      byPath_.erase(found);
      ++generation_;
    }
    auto cached = !toOpen && readAhead_.running() ? readAhead(hostDir) : nullptr;
    const bool readAhead = cached != nullptr;
    if (!cached) cached = read(hostDir, toOpen);
    if (!cached) return nullptr;
    cachedEntries_ += cached->listing.entries.size();
    lru_.push_front(std::move(*cached));
    const auto it = lru_.begin();
    byPath_[hostDir] = it;
    byId_[it->listing.id] = it;
    evict();
    if (!onTheWay && readAhead_.running()) {
      if (!readAhead) readAhead_.queueBelow(*it);
      queueBeside(hostDir);
    }
    return &it->listing;
  }

  // The cached listing of a directory without asking the host whether it
  // changed; read when there is none.
  const Listing* cached(const std::string& hostDir) {
    const auto found = byPath_.find(hostDir);
    if (found != byPath_.end() && !found->second->stale) {
      lru_.splice(lru_.begin(), lru_, found->second);
      return &found->second->listing;
    }
    return list(hostDir, nullptr, true);
  }

  const Listing* byId(std::uint32_t id) {
    const auto found = byId_.find(id);
    if (found == byId_.end()) return nullptr;
    lru_.splice(lru_.begin(), lru_, found->second);
    return &found->second->listing;
  }

  bool takeOpened(const Listing& listing, const Entry& entry, UniqueFd& fd, std::int64_t& size) {
    if (listing.id != opened_.listing() || &entry < listing.entries.data() ||
        &entry >= listing.entries.data() + listing.entries.size())
      return false;
    return opened_.take(static_cast<std::uint32_t>(&entry - listing.entries.data()), fd, size);
  }

  void returnOpened(UniqueFd fd) { opened_.giveBack(std::move(fd)); }

  bool describeLater(const Listing& listing, const Entry& entry) {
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

  void readAheadThreads(int threads) { readAhead_.start(threads); }

  // The directory of the listing read or checked last, still open.
  std::shared_ptr<UniqueFd> directoryOf(const Listing& listing) const {
    return listing.id == directoryListing_ ? directory_ : nullptr;
  }

  void invalidate() {
    readAhead_.drop();
    opened_.closeAll();
    forgetDirectory(directoryListing_);
    for (auto& c : lru_) c.stale = true;
    ++generation_;
  }

  [[nodiscard]] std::uint64_t generation() const { return generation_; }

  void clear() {
    readAhead_.drop();
    opened_.closeAll();
    forgetDirectory(directoryListing_);
    byPath_.clear();
    byId_.clear();
    lru_.clear();
    cachedEntries_ = 0;
    ++generation_;
    reader_.reset();
  }

 private:
  // The listing read ahead for a directory when reading it now would give
  // the same: the directory has not changed since, nor the time of the
  // directory above it (which ".." shows), and the way it was read with is
  // the way of its parent's snapshot held now.
  std::unique_ptr<Cached> readAhead(const std::string& hostDir) {
    auto taken = readAhead_.take(hostDir);
    if (!taken.cached) return nullptr;
    const Cached* parent = parentSnapshot(hostDir);
    struct stat st {};
    if (!parent || parent->serial != taken.parentSerial) return nullptr;
    // Opened once: its status and that of its ".." are asked of the
    // directory the path names now, whose files are then opened through it.
    UniqueFd dir = openHost(hostDir, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (!dir.valid() || ::fstat(dir.get(), &st) != 0 || !unchanged(*taken.cached, st))
      return nullptr;
    struct stat up {};
    if (::fstatat(dir.get(), "..", &up, 0) != 0) up = st;
    if (!sameTime(up.st_mtim, taken.cached->parentMtime)) return nullptr;
    taken.cached->listing.id = nextId_++;
    keepDirectory(taken.cached->listing.id, std::move(dir));
    return std::move(taken.cached);
  }

  // The snapshot the cache holds of a directory's parent; none for a root
  // or a parent not listed.
  const Cached* parentSnapshot(const std::string& hostDir) const {
    const auto end = parentEnd(hostDir, hostDir.size());
    if (end == std::string_view::npos) return nullptr;
    const auto parent = byPath_.find(hostDir.substr(0, end));
    return parent == byPath_.end() ? nullptr : &*parent->second;
  }

  // Of the directories beside one the walk comes to, a window is read
  // ahead of it: the one a window further on is queued now.
  void queueBeside(const std::string& hostDir) {
    const Cached* parent = parentSnapshot(hostDir);
    if (!parent) return;
    const Listing& l = parent->listing;
    const Entry* self = l.findHost(std::string_view(hostDir).substr(hostDir.rfind('/') + 1));
    if (!self) return;
    std::size_t passed = 0;
    for (const Entry* e = self + 1; e != l.entries.data() + l.entries.size(); ++e)
      if (e->kind == EntryKind::kDirectory && ++passed == kReadAheadWindow) {
        readAhead_.queue(*parent, *e);
        return;
      }
  }

  // A listing read anew: the names, in byte order, with their DOS names,
  // each entry's find data, the order of DOS names, what "." and ".." show.
  std::unique_ptr<Cached> read(const std::string& hostDir, const FilesToOpen* toOpen) {
    struct timespec started {};
    struct stat st {};
    UniqueFd fd = openToRead(hostDir, started, st);
    if (!fd.valid()) return nullptr;
    auto c = std::make_unique<Cached>();
    c->way = wayTo(hostDir, idOf(st));
    Listing& l = c->listing;
    l.id = nextId_++;
    l.host = hostDir;
    if (toOpen) opened_.holdFor(l.id);
    reader_.fill(fd.get(), st, started, *c, toOpen);
    if (readAhead_.running()) keepDirectory(l.id, std::move(fd));
    return c;
  }

  // The way of a directory just opened: the way of the nearest directory
  // above it on its path that has a listing here (mostly its parent), the
  // directories between, each opened from the one before, then itself.
  std::vector<DirectoryId> wayTo(const std::string& hostDir, DirectoryId self) {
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
      if (found != byPath_.end()) {
        way = found->second->way;
        known = end;
        break;
      }
    }
    UniqueFd at;  // the directory that ends the known part, once opened
    if (known == std::string_view::npos) {
      // Nothing above is listed: from the host root, or, for a path below the
      // start directory ".", from the directories above that one.
      const bool absolute = path.front() == '/';
      at = UniqueFd(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
      struct stat st {};
      if (!at.valid() || ::fstat(at.get(), &st) != 0) return {self};
      if (!absolute) way = physicalAncestors(at.get());
      way.push_back(idOf(st));
      known = 1;
    }
    std::string name;
    for (std::size_t pos = path[known] == '/' ? known + 1 : known; known < target;) {
      const auto end = path.find('/', pos);
      name.assign(path.substr(pos, end - pos));
      if (!at.valid())
        at = openHost(std::string(path.substr(0, known)), O_PATH | O_DIRECTORY | O_CLOEXEC);
      UniqueFd next(at.valid() ? ::openat(at.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)
                               : -1);
      struct stat st {};
      if (!next.valid() || ::fstat(next.get(), &st) != 0) break;
      way.push_back(idOf(st));
      at = std::move(next);
      known = end;
      pos = end + 1;
    }
    way.push_back(self);
    return way;
  }

  // The directories above an open one by their ".." entries, the host root
  // first.
  static std::vector<DirectoryId> physicalAncestors(int dirFd) {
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

  void evict() {
    while (lru_.size() > 1 && (lru_.size() > kMaxListings || cachedEntries_ > kMaxCachedEntries)) {
      auto& last = lru_.back();
      if (last.listing.id == opened_.listing()) opened_.closeAll();
      forgetDirectory(last.listing.id);
      const auto path = byPath_.find(last.listing.host);
      if (path != byPath_.end() && path->second == std::prev(lru_.end())) byPath_.erase(path);
      byId_.erase(last.listing.id);
      cachedEntries_ -= last.listing.entries.size();
      lru_.pop_back();
    }
  }

  void keepDirectory(std::uint32_t listing, UniqueFd fd) {
    directoryListing_ = listing;
    directory_ = std::make_shared<UniqueFd>(std::move(fd));
  }

  void forgetDirectory(std::uint32_t listing) {
    if (listing != directoryListing_) return;
    directoryListing_ = 0;
    directory_.reset();
  }

  std::list<Cached> lru_;  // most recently used first
  std::unordered_map<std::string, std::list<Cached>::iterator> byPath_;
  std::unordered_map<std::uint32_t, std::list<Cached>::iterator> byId_;
  OpenedFiles opened_;
  ListingReader reader_{&opened_};
  std::size_t cachedEntries_ = 0;
  std::uint32_t nextId_ = 1;
  std::uint64_t generation_ = 0;
  // While listings are read ahead (a walk on several threads), the
  // directory of the listing read or checked last, open: the walk opens the
  // files of that listing next.
  std::uint32_t directoryListing_ = 0;
  std::shared_ptr<UniqueFd> directory_;
  // Last, so that its threads stop before what they use goes.
  ReadAhead readAhead_;
};

ListingCache& cache() {
  static ListingCache instance;
  return instance;
}

}  // namespace

const Listing* listDirectory(const std::string& hostDir, const FilesToOpen* toOpen) {
  return cache().list(hostDir, toOpen);
}
bool takeOpenedFile(const Listing& listing, const Entry& entry, UniqueFd& fd, std::int64_t& size) {
  return cache().takeOpened(listing, entry, fd, size);
}
bool describeLater(const Listing& listing, const Entry& entry) {
  return cache().describeLater(listing, entry);
}
void returnOpenedFile(UniqueFd fd) {
  if (fd.valid()) cache().returnOpened(std::move(fd));
}
const Listing* cachedListing(const std::string& hostDir) { return cache().cached(hostDir); }
const Listing* listingById(std::uint32_t id) { return cache().byId(id); }
std::shared_ptr<UniqueFd> listingDirectory(const Listing& listing) {
  return cache().directoryOf(listing);
}
void invalidateListings() { cache().invalidate(); }
void clearListings() { cache().clear(); }
void setListingReadAhead(int threads) { cache().readAheadThreads(threads); }
std::uint64_t listingGeneration() { return cache().generation(); }

}  // namespace platform
