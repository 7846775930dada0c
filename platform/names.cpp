// DOS short names for host entries and the cache of directory listings that
// carries them.
#include "platform/internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <list>
#include <memory>
#include <unordered_map>

#include "platform/platform.h"

namespace platform {

namespace {

constexpr std::size_t kNameChars = 8;
constexpr std::size_t kExtChars = 3;
constexpr std::size_t kAliasBase = 6;
constexpr std::size_t kMaxListings = 256;
constexpr std::size_t kMaxCachedEntries = 60000;

constexpr std::array<bool, 256> kShortNameChars = [] {
  std::array<bool, 256> table{};
  for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] = true;
  for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = true;
  for (const char c : std::string_view("!#$%&'()-@^_`{}~")) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

bool isShortNameChar(unsigned char c) { return kShortNameChars[c]; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The length of the valid UTF-8 sequence of more than one byte that starts
// text, or 0 when none does: no overlong form, no surrogate, nothing past
// U+10FFFF.
std::size_t utf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const auto follows = [&](std::size_t i) { return (byte(i) & 0xC0) == 0x80; };
  const unsigned lead = byte(0);
  if (lead >= 0xC2 && lead <= 0xDF) return follows(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned second = byte(1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F)) return 0;
    return follows(1) && follows(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned second = byte(1);
    if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) return 0;
    return follows(1) && follows(2) && follows(3) ? 4 : 0;
  }
  return 0;
}

// The characters of an alias part, at most limit of them, into out: upper
// case, blanks and dots dropped, one underscore for each character outside
// the DOS set: a valid multi-byte UTF-8 character counts once, any other
// byte outside the set once each. Returns how many.
std::size_t aliasPart(std::string_view text, char* out, std::size_t limit) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size() && n < limit; ++i) {
    const auto c = static_cast<unsigned char>(upper(text[i]));
    if (c == ' ' || c == '.') continue;
    if (c >= 0x80) {
      const std::size_t length = utf8Length(text.substr(i));
      if (length > 1) i += length - 1;
    }
    out[n++] = isShortNameChar(c) ? static_cast<char>(c) : '_';
  }
  return n;
}

// A DOS name (at most 12 characters) as a key of a NameTable.
struct NameKey {
  std::uint64_t low = 0, high = 0;

  NameKey() = default;
  explicit NameKey(std::string_view text) {
    if (text.empty()) return;
    std::memcpy(&low, text.data(), std::min<std::size_t>(text.size(), 8));
    if (text.size() > 8) std::memcpy(&high, text.data() + 8, std::min<std::size_t>(text.size() - 8, 8));
  }
  bool operator==(const NameKey&) const = default;
  [[nodiscard]] std::size_t hash() const {
    const std::uint64_t h = (low ^ (high * 0x9E3779B97F4A7C15ULL)) * 0xC2B2AE3D27D4EB4FULL;
    return static_cast<std::size_t>(h ^ (h >> 31));
  }
};

// The names of one directory and what belongs to each: open addressing in
// one block, sized once for as many keys as the directory has entries.
template <typename Value>
class NameTable {
 public:
  explicit NameTable(std::size_t keys) {
    std::size_t capacity = 16;
    while (capacity < 2 * keys) capacity *= 2;
    slots_.resize(capacity);
  }

  // The value of key, made when the key is new; second tells whether it was.
  std::pair<Value*, bool> insert(const NameKey& key) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = key.hash() & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (!slot.used) {
        slot.used = true;
        slot.key = key;
        return {&slot.value, true};
      }
      if (slot.key == key) return {&slot.value, false};
    }
  }

 private:
  struct Slot {
    NameKey key;
    Value value{};
    bool used = false;
  };
  std::vector<Slot> slots_;
};

}  // namespace

bool isValidShortName(std::string_view text) {
  const auto dot = text.find('.');
  const auto name = text.substr(0, dot);
  if (name.empty() || name.size() > kNameChars) return false;
  if (dot != std::string_view::npos) {
    const auto ext = text.substr(dot + 1);
    if (ext.empty() || ext.size() > kExtChars) return false;
    if (!std::all_of(ext.begin(), ext.end(), [](char c) { return isShortNameChar(static_cast<unsigned char>(c)); }))
      return false;
  }
  return std::all_of(name.begin(), name.end(), [](char c) { return isShortNameChar(static_cast<unsigned char>(c)); });
}

std::vector<std::string> assignShortNames(const std::vector<std::string_view>& hostNames) {
  constexpr std::size_t kShortName = kNameChars + 1 + kExtChars;
  std::vector<std::string> names(hostNames.size());
  // Each entry takes one name at most, so the tables never fill up.
  NameTable<bool> taken(hostNames.size());
  // Direct names first, so that no alias can take a later entry's own name.
  for (std::size_t i = 0; i < hostNames.size(); ++i) {
    if (hostNames[i].size() > kShortName) continue;
    std::string candidate(hostNames[i]);
    for (auto& c : candidate) c = upper(c);
    if (isValidShortName(candidate) && taken.insert(NameKey(candidate)).second) names[i] = std::move(candidate);
  }
  // The next number to try for each base and extension: names are only ever
  // taken here, so a number found taken stays taken.
  NameTable<unsigned> nextNumber(hostNames.size());
  for (std::size_t i = 0; i < hostNames.size(); ++i) {
    if (!names[i].empty()) continue;
    auto host = hostNames[i];
    while (!host.empty() && host.front() == '.') host.remove_prefix(1);
    const auto dot = host.rfind('.');
    char base[kAliasBase];
    std::size_t baseLength = aliasPart(host.substr(0, dot), base, kAliasBase);
    if (baseLength == 0) base[baseLength++] = '_';
    char suffix[1 + kExtChars] = {'.'};
    std::size_t suffixLength = dot == std::string_view::npos ? 0 : aliasPart(host.substr(dot + 1), suffix + 1, kExtChars);
    if (suffixLength > 0) ++suffixLength;  // with its dot
    char key[kAliasBase + 1 + kExtChars];
    std::memcpy(key, base, baseLength);
    std::memcpy(key + baseLength, suffix, suffixLength);
    unsigned& next = *nextNumber.insert(NameKey(std::string_view(key, baseLength + suffixLength))).first;
    if (next == 0) next = 1;
    for (; next <= 999999; ++next) {
      char candidate[kShortName];
      char tail[8] = {'~'};
      const auto [end, error] = std::to_chars(tail + 1, tail + sizeof tail, next);
      (void)error;
      const auto tailLength = static_cast<std::size_t>(end - tail);
      const std::size_t keep = std::min(baseLength, kNameChars - tailLength);
      std::memcpy(candidate, base, keep);
      std::memcpy(candidate + keep, tail, tailLength);
      std::memcpy(candidate + keep + tailLength, suffix, suffixLength);
      const std::string_view name(candidate, keep + tailLength + suffixLength);
      if (taken.insert(NameKey(name)).second) {
        names[i].assign(name);
        ++next;
        break;
      }
    }
  }
  return names;
}

const Entry* Listing::findDos(std::string_view dosName) const {
  const auto it = std::lower_bound(byDos.begin(), byDos.end(), dosName,
                                   [&](std::uint32_t i, std::string_view n) { return std::string_view(entries[i].dos) < n; });
  if (it == byDos.end() || std::string_view(entries[*it].dos) != dosName) return nullptr;
  return &entries[*it];
}

const Entry* Listing::findHost(std::string_view name) const {
  const auto it = std::lower_bound(entries.begin(), entries.end(), name,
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

namespace {

// Who we are, for the read-only bit.
struct Identity {
  uid_t uid = ::geteuid();
  std::vector<gid_t> groups;
  Identity() {
    const int n = ::getgroups(0, nullptr);
    groups.resize(static_cast<std::size_t>(std::max(n, 0)));
    if (n > 0) groups.resize(static_cast<std::size_t>(std::max(::getgroups(n, groups.data()), 0)));
    groups.push_back(::getegid());
  }
  [[nodiscard]] bool mayWrite(const struct stat& st) const {
    if (uid == 0) return true;
    if (st.st_uid == uid) return (st.st_mode & S_IWUSR) != 0;
    if (std::find(groups.begin(), groups.end(), st.st_gid) != groups.end()) return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
  }
};

std::unique_ptr<Identity>& identitySlot() {
  static std::unique_ptr<Identity> slot;
  return slot;
}

const Identity& identity() {
  auto& slot = identitySlot();
  if (!slot) slot = std::make_unique<Identity>();
  return *slot;
}

// The last conversion of dosTime: the entries of a tree often share their
// times, and the local time costs more than all else a listing does.
struct LastTime {
  bool valid = false;
  std::time_t seconds = 0;
  std::uint16_t time = 0, date = 0;
};
LastTime lastTime;

// The DOS date and time words of a host time, clamped to what they can hold.
void dosTime(const struct timespec& when, std::uint16_t& time, std::uint16_t& date) {
  const std::time_t seconds = when.tv_sec;
  if (lastTime.valid && lastTime.seconds == seconds) {
    time = lastTime.time;
    date = lastTime.date;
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
  lastTime = LastTime{true, seconds, time, date};
}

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

// A cached listing with what tells whether its directory changed since.
struct Cached {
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

// How many files a listing may hold open: a part of the descriptors the
// process may have, so that what else it opens never runs short.
std::size_t openFilesBound() {
  static const std::size_t bound = [] {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::size_t{512};
    const auto usable = static_cast<std::size_t>(limit.rlim_cur);
    return std::min<std::size_t>(512, usable > 64 ? (usable - 64) / 2 : 0);
  }();
  return bound;
}

// A file that a listing opened when it was read.
struct OpenedFile {
  std::uint32_t entry;  // index in Listing::entries
  int fd;
  off_t size;
};

class ListingCache {
 public:
  ~ListingCache() { closeOpened(); }

  const Listing* list(const std::string& hostDir, const FilesToOpen* toOpen = nullptr) {
    const auto found = byPath_.find(hostDir);
    if (found != byPath_.end()) {
      struct stat st {};
      if (!statHost(hostDir, st) || !S_ISDIR(st.st_mode)) return nullptr;
      Cached& c = *found->second;
      if (!c.racy && !c.stale && c.dev == st.st_dev && c.ino == st.st_ino && sameTime(c.mtime, st.st_mtim) &&
          sameTime(c.ctime, st.st_ctim)) {
        lru_.splice(lru_.begin(), lru_, found->second);
        return &c.listing;
      }
      // Superseded: a search still running over the old snapshot keeps it
      // until it ages out.
      if (c.listing.id == openedBy_) closeOpened();
      byPath_.erase(found);
      ++generation_;
    }
    auto cached = read(hostDir, toOpen);
    if (!cached) return nullptr;
    cachedEntries_ += cached->listing.entries.size();
    lru_.push_front(std::move(*cached));
    const auto it = lru_.begin();
    byPath_[hostDir] = it;
    byId_[it->listing.id] = it;
    evict();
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
    return list(hostDir);
  }

  const Listing* byId(std::uint32_t id) {
    const auto found = byId_.find(id);
    if (found == byId_.end()) return nullptr;
    lru_.splice(lru_.begin(), lru_, found->second);
    return &found->second->listing;
  }

  bool takeOpened(const Listing& listing, const Entry& entry, UniqueFd& fd, std::int64_t& size) {
    if (listing.id != openedBy_ || &entry < listing.entries.data() ||
        &entry >= listing.entries.data() + listing.entries.size())
      return false;
    const auto index = static_cast<std::uint32_t>(&entry - listing.entries.data());
    const auto at = std::lower_bound(opened_.begin(), opened_.end(), index,
                                     [](const OpenedFile& f, std::uint32_t i) { return f.entry < i; });
    if (at == opened_.end() || at->entry != index || at->fd < 0) return false;
    fd.reset(at->fd);
    size = at->size;
    at->fd = -1;
    return true;
  }

  void returnOpened(int fd) { finished_.push_back(fd); }

  void invalidate() {
    closeOpened();
    for (auto& c : lru_) c.stale = true;
    ++generation_;
  }

  [[nodiscard]] std::uint64_t generation() const { return generation_; }

  void clear() {
    closeOpened();
    byPath_.clear();
    byId_.clear();
    lru_.clear();
    cachedEntries_ = 0;
    ++generation_;
    identitySlot().reset();
    lastTime = LastTime{};
  }

 private:
  // Closes the files the listing opened, read or not: runs of descriptors
  // that follow each other, as a directory's files mostly get, in one call.
  void closeOpened() {
    for (const auto& f : opened_)
      if (f.fd >= 0) finished_.push_back(f.fd);
    opened_.clear();
    openedBy_ = 0;
    std::sort(finished_.begin(), finished_.end());
    for (std::size_t i = 0; i < finished_.size();) {
      std::size_t j = i + 1;
      while (j < finished_.size() && finished_[j] == finished_[j - 1] + 1) ++j;
      const auto first = static_cast<unsigned>(finished_[i]);
      const auto last = static_cast<unsigned>(finished_[j - 1]);
      if (j - i == 1 || ::close_range(first, last, 0) != 0)
        for (std::size_t k = i; k < j; ++k) ::close(finished_[k]);
      i = j;
    }
    finished_.clear();
  }

  // The status of entry i of a listing being read, by name, or, for a file
  // the caller will read, from the file opened and kept for it.
  bool status(int dirFd, const char* name, bool open, std::uint32_t i, struct stat& es) {
    if (open && opened_.size() < openFilesBound()) {
      const int fd = ::openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (fd >= 0) {
        const bool known = ::fstat(fd, &es) == 0;
        // Standard output is left to the reader, which refuses it.
        if (known && S_ISREG(es.st_mode) && !isStandardOutput(es.st_dev, es.st_ino)) {
          opened_.push_back(OpenedFile{i, fd, es.st_size});
          return true;
        }
        ::close(fd);
        if (known) return true;
      }
    }
    return ::fstatat(dirFd, name, &es, 0) == 0;
  }

  std::unique_ptr<Cached> read(const std::string& hostDir, const FilesToOpen* toOpen) {
    struct timespec started {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &started);
    const UniqueFd fd = openHost(hostDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    auto c = std::make_unique<Cached>();
    c->way = wayTo(hostDir, idOf(st));
    Listing& l = c->listing;
    l.id = nextId_++;
    l.host = hostDir;
    if (toOpen) {
      closeOpened();
      openedBy_ = l.id;
    }
    struct Span {
      std::uint32_t offset;
      std::uint16_t length;
      bool regular;  // as the directory tells; links and unknown types are not
    };
    std::vector<Span> spans;
    // The entries straight from the host, a block of them a call; a read
    // error ends the listing there.
    dents_.resize(32 * 1024);
    for (;;) {
      const ssize_t got = ::getdents64(fd.get(), dents_.data(), dents_.size());
      if (got < 0 && errno == EINTR) continue;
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
        spans.push_back(Span{static_cast<std::uint32_t>(l.hostNames.size()), static_cast<std::uint16_t>(name.size()),
                             type == DT_REG});
        l.hostNames += name;
        l.hostNames += '\0';
      }
    }
    const std::string_view all(l.hostNames);
    std::sort(spans.begin(), spans.end(), [&](const Span& a, const Span& b) {
      return all.substr(a.offset, a.length) < all.substr(b.offset, b.length);
    });
    std::vector<std::string_view> names;
    names.reserve(spans.size());
    for (const auto& s : spans) names.push_back(all.substr(s.offset, s.length));
    const auto dosNames = assignShortNames(names);

    const int dirFd = fd.get();
    l.entries.reserve(spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
      if (dosNames[i].empty()) continue;
      Entry e{};
      e.hostOffset = spans[i].offset;
      e.hostLength = spans[i].length;
      std::memcpy(e.dos, dosNames[i].c_str(), dosNames[i].size() + 1);
      toFields(e.dos, e.fields);
      struct stat es {};
      const std::string_view name = names[i];  // ended by its NUL in hostNames
      const bool open = toOpen && spans[i].regular && ((toOpen->mask & kHidden) || name.front() != '.') &&
                        fieldsMatch(toOpen->pattern, e.fields);
      if (status(dirFd, name.data(), open, static_cast<std::uint32_t>(l.entries.size()), es)) {
        if (S_ISREG(es.st_mode)) e.kind = EntryKind::kFile;
        if (S_ISDIR(es.st_mode) && std::find(c->way.begin(), c->way.end(), idOf(es)) == c->way.end())
          e.kind = EntryKind::kDirectory;
        int attrib = e.kind == EntryKind::kDirectory ? kDirectory : kArchive;
        if (!identity().mayWrite(es)) attrib |= kReadOnly;
        if (name.front() == '.') attrib |= kHidden;
        e.attrib = static_cast<char>(attrib);
        dosTime(es.st_mtim, e.time, e.date);
        if (e.kind == EntryKind::kFile)
          e.size = static_cast<std::int32_t>(std::min<off_t>(es.st_size, 0x7FFFFFFF));
      }
      l.entries.push_back(e);
    }
    l.byDos.resize(l.entries.size());
    for (std::uint32_t i = 0; i < l.byDos.size(); ++i) l.byDos[i] = i;
    std::sort(l.byDos.begin(), l.byDos.end(),
              [&](std::uint32_t a, std::uint32_t b) { return std::strcmp(l.entries[a].dos, l.entries[b].dos) < 0; });

    l.dirAttrib = static_cast<char>(kDirectory | (identity().mayWrite(st) ? 0 : kReadOnly));
    dosTime(st.st_mtim, l.dotTime, l.dotDate);
    struct stat parent {};
    if (::fstatat(dirFd, "..", &parent, 0) != 0) parent = st;
    dosTime(parent.st_mtim, l.dotDotTime, l.dotDotDate);

    c->dev = st.st_dev;
    c->ino = st.st_ino;
    c->mtime = st.st_mtim;
    c->ctime = st.st_ctim;
    c->racy = !before(st.st_mtim, started) || !before(st.st_ctim, started);
    return c;
  }

  // Where the parent of the first end characters of a host path ends: "/"
  // for a component of the root; npos for the root itself and for the start
  // directory ".", which have none on the path.
  static std::size_t parentEnd(std::string_view path, std::size_t end) {
    if (end <= 1) return std::string_view::npos;
    const auto cut = path.rfind('/', end - 1);
    if (cut == std::string_view::npos) return cut;
    return cut == 0 ? 1 : cut;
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
      if (!at.valid()) at = openHost(std::string(path.substr(0, known)), O_PATH | O_DIRECTORY | O_CLOEXEC);
      UniqueFd next(at.valid() ? ::openat(at.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1);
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
      UniqueFd parent(::openat(at.valid() ? at.get() : dirFd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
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
      if (last.listing.id == openedBy_) closeOpened();
      const auto path = byPath_.find(last.listing.host);
      if (path != byPath_.end() && path->second == std::prev(lru_.end())) byPath_.erase(path);
      byId_.erase(last.listing.id);
      cachedEntries_ -= last.listing.entries.size();
      lru_.pop_back();
    }
  }

  std::list<Cached> lru_;  // most recently used first
  std::unordered_map<std::string, std::list<Cached>::iterator> byPath_;
  std::unordered_map<std::uint32_t, std::list<Cached>::iterator> byId_;
  std::vector<char> dents_;         // the host's directory records
  std::vector<OpenedFile> opened_;  // in order of entries
  std::vector<int> finished_;       // handed over and given back once read
  std::uint32_t openedBy_ = 0;      // the listing that opened them
  std::size_t cachedEntries_ = 0;
  std::uint32_t nextId_ = 1;
  std::uint64_t generation_ = 0;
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
void returnOpenedFile(UniqueFd fd) {
  if (fd.valid()) cache().returnOpened(fd.release());
}
const Listing* cachedListing(const std::string& hostDir) { return cache().cached(hostDir); }
const Listing* listingById(std::uint32_t id) { return cache().byId(id); }
void invalidateListings() { cache().invalidate(); }
void clearListings() { cache().clear(); }
std::uint64_t listingGeneration() { return cache().generation(); }

}  // namespace platform
