// The drive table, DOS path resolution and the mapping of DOS names onto
// host paths.
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdlib>
#include <vector>

#include "platform/internal.h"
#include "platform/session.h"

namespace platform {

namespace {

constexpr int kDriveC = 2;
constexpr int kDriveZ = 25;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

int driveOfLetter(char c) {
  c = upperAscii(c);
  return (c >= 'A' && c <= 'Z') ? c - 'A' : -1;
}

// True when hostPath is root or lies below it.
bool holds(const std::string& root, const std::string& hostPath) {
  if (root == "/") return !hostPath.empty() && hostPath.front() == '/';
  return hostPath.compare(0, root.size(), root) == 0 &&
         (hostPath.size() == root.size() || hostPath[root.size()] == '/');
}

// The DOS directory (\A\B, or \ for the root itself) of a host path below
// a drive's root, named through the listings; false as soon as it would be
// longer than limit or a directory on the way cannot be listed.
bool dosBelow(const std::string& root, const std::string& hostPath, std::string& dos, std::size_t limit) {
  dos.clear();
  std::string dir = root;
  std::size_t pos = root == "/" ? 1 : root.size() + 1;
  while (pos < hostPath.size()) {
    auto end = hostPath.find('/', pos);
    if (end == std::string::npos) end = hostPath.size();
    const auto name = std::string_view(hostPath).substr(pos, end - pos);
    if (!name.empty()) {
      const Listing* listing = listDirectory(dir);
      const Entry* e = listing ? listing->findHost(name) : nullptr;
      if (!e) return false;
      dos += '\\';
      dos += e->dos;
      if (dos.size() > limit) return false;
      dir = joinHost(dir, name);
    }
    pos = end + 1;
  }
  if (dos.empty()) dos = "\\";
  return true;
}

// The absolute path of an open directory, for one too long for realpath:
// named a component at a time, up through the ".." entries, by finding each
// directory among its parent's entries. Empty when one cannot be named.
std::string pathOf(UniqueFd dir) {
  std::vector<std::string> names;  // from the directory up
  struct stat st {};
  if (!dir.valid() || ::fstat(dir.get(), &st) != 0) return {};
  for (;;) {
    UniqueFd parent(::openat(dir.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat up {};
    if (!parent.valid() || ::fstat(parent.get(), &up) != 0) return {};
    if (up.st_dev == st.st_dev && up.st_ino == st.st_ino) break;  // the host root
    DIR* const entries = ::fdopendir(::dup(parent.get()));
    if (!entries) return {};
    std::string name;
    while (const dirent* e = ::readdir(entries)) {
      struct stat candidate {};
      if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != ".." &&
          ::fstatat(parent.get(), e->d_name, &candidate, AT_SYMLINK_NOFOLLOW) == 0 &&
          candidate.st_dev == st.st_dev && candidate.st_ino == st.st_ino) {
        name = e->d_name;
        break;
      }
    }
    ::closedir(entries);
    if (name.empty()) return {};
    names.push_back(std::move(name));
    dir = std::move(parent);
    st = up;
  }
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) path += "/" + *it;
  return path.empty() ? std::string("/") : path;
}

std::string canonical(const std::string& path) {
  char* const resolved = ::realpath(path.c_str(), nullptr);
  const bool tooLong = !resolved && errno == ENAMETOOLONG;
  std::string result = resolved ? std::string(resolved) : std::string();
  std::free(resolved);
  return tooLong ? pathOf(openHost(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) : result;
}

// The directory the program was started in, as an absolute host path of any
// length; "." when the host cannot name it, which still reaches it.
std::string startDirectory() {
  char* const cwd = ::getcwd(nullptr, 0);
  std::string result = cwd && cwd[0] == '/' ? std::string(cwd) : std::string(".");
  std::free(cwd);
  return result;
}

}  // namespace

DriveTable::DriveTable() {
  const std::string start = startDirectory();
  std::array<bool, kDrives> named{};
  const std::string mounts = platform::getenv("DOSDRIVES");
  std::size_t pos = 0;
  while (pos <= mounts.size()) {
    auto end = mounts.find(';', pos);
    if (end == std::string::npos) end = mounts.size();
    const auto item = mounts.substr(pos, end - pos);
    pos = end + 1;
    const int drive = item.size() > 2 && item[1] == '=' ? driveOfLetter(item[0]) : -1;
    if (drive < 0) continue;
    struct stat st {};
    const auto dir = canonical(item.substr(2));
    if (dir.empty() || !statHost(dir, st) || !S_ISDIR(st.st_mode)) continue;
    root[static_cast<std::size_t>(drive)] = dir;
    named[static_cast<std::size_t>(drive)] = true;
  }
  if (!named[kDriveZ]) root[kDriveZ] = "/";
  if (!named[kDriveC]) root[kDriveC] = start;
  for (auto& c : cwd) c = "\\";

  // The named drive that holds the start directory most closely is current.
  int best = -1;
  for (int d = 0; d < kDrives; ++d) {
    const auto& r = root[static_cast<std::size_t>(d)];
    if (named[static_cast<std::size_t>(d)] && holds(r, start) &&
        (best < 0 || r.size() > root[static_cast<std::size_t>(best)].size()))
      best = d;
  }
  // A current directory must leave room for a name below it: its
  // directory part, the trailing backslash included, within kMaxDir.
  constexpr auto kLimit = static_cast<std::size_t>(kMaxDir - 1);
  std::string dos;
  if (best >= 0 && dosBelow(root[static_cast<std::size_t>(best)], start, dos, kLimit)) {
    current = best;
    cwd[static_cast<std::size_t>(best)] = dos;
  } else if (!named[kDriveZ] && named[kDriveC] && best < 0 && holds("/", start) &&
             dosBelow("/", start, dos, kLimit)) {
    current = kDriveZ;
    cwd[kDriveZ] = dos;
  } else {
    // Where no drive can show the start directory within the limits
    // (too deep, or a directory on the way that cannot be listed), C: is
    // the start directory itself, as when DOSDRIVES names no drive.
    root[kDriveC] = start;
    current = kDriveC;
  }
}

namespace {

DriveTable& table() {
  auto& drives = session().drives;
  if (!drives) drives = std::make_unique<DriveTable>();
  return *drives;
}

LastDirectory& lastDirectory() { return session().last; }

}  // namespace

std::string joinHost(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

UniqueFd openHost(const std::string& path, int flags) {
  if (path.size() < PATH_MAX) return UniqueFd(::open(path.c_str(), flags));
  // Cut after the last separator that leaves a part the host takes; no
  // component is longer than NAME_MAX, so there always is one.
  UniqueFd dir;
  std::string part;
  std::size_t at = 0;
  while (path.size() - at >= PATH_MAX) {
    const auto cut = path.rfind('/', at + PATH_MAX - 1);
    if (cut == std::string::npos || cut <= at) {
      errno = ENAMETOOLONG;
      return UniqueFd();
    }
    part.assign(path, at, cut - at);
    dir = UniqueFd(::openat(dir.valid() ? dir.get() : AT_FDCWD, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return dir;
    at = cut + 1;
  }
  return UniqueFd(::openat(dir.get(), path.c_str() + at, flags));
}

bool statHost(const std::string& path, struct stat& st) {
  if (path.size() < PATH_MAX) return ::stat(path.c_str(), &st) == 0;
  const UniqueFd fd = openHost(path, O_PATH | O_CLOEXEC);
  return fd.valid() && ::fstat(fd.get(), &st) == 0;
}

const Entry* lookupName(const Listing& listing, std::string_view name, std::uint32_t& hint) {
  if (name.size() > 1 && name.back() == '.' && name.find('.') == name.size() - 1) name.remove_suffix(1);
  return listing.findDos(name, hint);
}

const Entry* lookupName(const Listing& listing, std::string_view name) {
  std::uint32_t hint = 0;
  return lookupName(listing, name, hint);
}

const std::string& driveRoot(int drive) {
  static const std::string none;
  return drive >= 0 && drive < kDrives ? table().root[static_cast<std::size_t>(drive)] : none;
}

int getdisk() { return table().current; }

bool isValidDrive(int drive) { return !driveRoot(drive).empty(); }

namespace {

// The part of a name from i on checked one character at a time, where a
// component starts after each backslash: no slash, no lower case, no
// empty, "." or ".." component.
bool restIsComplete(std::string_view name, std::size_t i) {
  const char* const text = name.data();
  for (; i < name.size(); ++i) {
    const char c = text[i];
    if (c == '/' || (c >= 'a' && c <= 'z')) return false;
    if (text[i - 1] != '\\') continue;
    if (c == '\\') return false;
    const char next = i + 1 < name.size() ? text[i + 1] : '\\';
    if (c == '.' && (next == '\\' || (next == '.' && (i + 2 == name.size() || text[i + 2] == '\\')))) return false;
  }
  return true;
}

// True when name is already a complete name as fullpath gives it: drive,
// colon, backslash, upper-case components without "." or "..", no trailing
// backslash but on a root, within the length limit.
bool isComplete(std::string_view name) {
  if (name.size() < 3 || name.size() > static_cast<std::size_t>(kMaxPath - 1) || name[1] != ':' ||
      name[2] != '\\' || name[0] < 'A' || name[0] > 'Z' || !isValidDrive(name[0] - 'A'))
    return false;
  if (name.size() == 3) return true;
  if (name.back() == '\\') return false;
  const char* const text = name.data();
  std::size_t i = 3;
  // A vector at a time, while whole vectors fit and find nothing odd; the
  // last component's end was checked already (no trailing backslash).
  static const vectors::Loops& kWidest = vectors::widestLoops();
  if (kWidest.completeName(text, i, name.size())) return true;
  return restIsComplete(name, i);
}

}  // namespace

int fullpath(std::string_view name, std::string& result) {
  if (isComplete(name)) {
    result.assign(name);
    return 0;
  }
  std::string text(name);
  for (auto& c : text) c = isSeparator(c) ? '\\' : upperAscii(c);
  int drive = getdisk();
  std::size_t pos = 0;
  if (text.size() >= 2 && text[1] == ':') {
    drive = driveOfLetter(text[0]);
    if (drive < 0) return -1;
    pos = 2;
  }
  std::string path;
  if (pos < text.size() && text[pos] == '\\') {
    path = text.substr(pos);
  } else {
    if (!isValidDrive(drive)) return -1;
    path = table().cwd[static_cast<std::size_t>(drive)] + "\\" + text.substr(pos);
  }
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    const auto part = std::string_view(path).substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return -1;
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out{static_cast<char>('A' + drive), ':'};
  for (const auto& p : parts) {
    out += '\\';
    out += p;
  }
  if (parts.empty()) out += '\\';
  if (out.size() > static_cast<std::size_t>(kMaxPath - 1)) return -1;
  result = std::move(out);
  return 0;
}

void fnsplit(std::string_view path, PathParts& parts) {
  parts = PathParts{};
  if (path.size() >= 2 && path[1] == ':') {
    parts.drive = std::string(path.substr(0, 2));
    path.remove_prefix(2);
  }
  std::size_t cut = 0;
  for (std::size_t i = 0; i < path.size(); ++i)
    if (isSeparator(path[i])) cut = i + 1;
  parts.directory = std::string(path.substr(0, cut));
  for (auto& c : parts.directory) if (c == '/') c = '\\';
  if (parts.directory.size() > static_cast<std::size_t>(kMaxDir)) parts.directory.resize(kMaxDir);
  const auto file = path.substr(cut);
  const auto dot = (file == "." || file == "..") ? std::string_view::npos : file.rfind('.');
  parts.name = std::string(file.substr(0, std::min<std::size_t>(dot, file.size())).substr(0, 8));
  if (dot != std::string_view::npos) parts.extension = std::string(file.substr(dot, 4));
}

bool splitComplete(std::string_view complete, DosPath& path) {
  path = DosPath{};
  if (complete.size() < 3 || complete[1] != ':' || !isSeparator(complete[2])) return false;
  path.drive = driveOfLetter(complete[0]);
  if (path.drive < 0) return false;
  std::size_t start = 3;
  while (start < complete.size()) {
    std::size_t end = start;
    while (end < complete.size() && !isSeparator(complete[end])) ++end;
    if (end > start) path.components.emplace_back(complete.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

namespace {

// Resolves the components of path from the one at level from on, host
// being the host path of the directory there and listing its cached
// listing; way, when given, gets a step for each component looked up.
std::size_t resolveFrom(const DosPath& path, std::size_t from, const Listing* listing,
                        std::string& host, const Entry*& entry,
                        std::vector<std::string>* hostComponents, std::vector<ResolvedStep>* way) {
  for (std::size_t i = from; i < path.components.size(); ++i) {
    const Entry* e = listing ? lookupName(*listing, path.components[i]) : nullptr;
    // A name the cached snapshot lacks may have come since: ask the host.
    if (!e && (listing = listDirectory(host)) != nullptr) e = lookupName(*listing, path.components[i]);
    const bool last = i + 1 == path.components.size();
    if (!e || (!last && e->kind != EntryKind::kDirectory)) return i;
    if (way) way->push_back({host.size(), listing->id});
    const auto name = listing->hostName(*e);
    host = joinHost(host, name);
    if (hostComponents) hostComponents->emplace_back(name);
    entry = e;
    if (!last) listing = cachedListing(host);
  }
  return path.components.size();
}

// How far the last resolution's way serves path: the components the two
// share, as long as every listing on the way there is still the one it
// took (any change of a listing changes the generation, one dropped is
// gone); listing becomes the cached listing of the directory there, as a
// resolution from the drive root would find it. 0 when none serves.
std::size_t sharedWay(const LastDirectory& last, const DosPath& path, const Listing*& listing) {
  if (last.dos.empty() || path.components.empty() || last.generation != listingGeneration() ||
      driveOfLetter(last.dos[0]) != path.drive)
    return 0;
  std::size_t shared = 0;
  const std::size_t most = std::min(last.components.size(), path.components.size() - 1);
  while (shared < most && last.components[shared] == path.components[shared]) ++shared;
  if (shared == 0) return 0;
  for (std::size_t i = 0; i < shared; ++i)
    if (listingById(last.way[i].listing) == nullptr) return 0;
  listing = listingById(shared < last.way.size() ? last.way[shared].listing : last.listing);
  return listing ? shared : 0;
}

}  // namespace

std::size_t resolvePrefix(const DosPath& path, std::string& host, const Entry*& entry,
                          std::vector<std::string>* hostComponents) {
  entry = nullptr;
  host = driveRoot(path.drive);
  if (host.empty()) return 0;
  return resolveFrom(path, 0, cachedListing(host), host, entry, hostComponents, nullptr);
}

std::string newHostName(std::string_view dosName) {
  std::string name(dosName);
  for (auto& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return name;
}

bool lookupDirectory(std::string_view dosDir, std::string& host, const Listing*& listing,
                     bool validate, const FilesToOpen* toOpen) {
  auto& last = lastDirectory();
  if (!last.dos.empty() && last.dos == dosDir && last.generation == listingGeneration()) {
    // Without validation the snapshot of the last resolution serves as it
    // is: the names it gave are the ones the caller was shown.
    listing = validate ? listDirectory(last.host, toOpen) : listingById(last.listing);
    if (listing) {
      host = last.host;
      return true;
    }
  }
  DosPath path;
  if (!splitComplete(dosDir, path)) return false;
  const Entry* entry = nullptr;
  std::vector<ResolvedStep> way;
  const Listing* from = nullptr;
  const std::size_t shared = sharedWay(last, path, from);
  if (shared > 0) {
    host.assign(last.host, 0, shared < last.way.size() ? last.way[shared].hostEnd : last.host.size());
    way.assign(last.way.begin(), last.way.begin() + static_cast<std::ptrdiff_t>(shared));
  } else {
    host = driveRoot(path.drive);
    if (host.empty()) return false;
    from = cachedListing(host);
  }
  if (resolveFrom(path, shared, from, host, entry, nullptr, &way) != path.components.size()) return false;
  if (entry && entry->kind != EntryKind::kDirectory) return false;
  listing = listDirectory(host, toOpen);
  if (!listing) return false;
  last = LastDirectory{std::string(dosDir), host,          listing->id,
                       listingGeneration(),  std::move(path.components), std::move(way)};
  return true;
}

bool dosNameOfHost(const std::string& hostPath, std::string& dos) {
  int best = -1;
  for (int d = 0; d < kDrives; ++d) {
    const auto& r = driveRoot(d);
    if (!r.empty() && holds(r, hostPath) && (best < 0 || r.size() > driveRoot(best).size())) best = d;
  }
  std::string below;
  if (best < 0 || !dosBelow(driveRoot(best), hostPath, below, static_cast<std::size_t>(kMaxPath - 3))) return false;
  dos = std::string{static_cast<char>('A' + best), ':'} + below;
  return true;
}

std::string programName(const char* argv0) {
  char buffer[PATH_MAX];
  const auto n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string dos;
  if (n > 0 && dosNameOfHost(std::string(buffer, static_cast<std::size_t>(n)), dos) &&
      dos.size() <= static_cast<std::size_t>(kMaxPath - 1))
    return dos;
  // No drive names the executable: its bare name, without the host's path.
  std::string name = argv0 ? argv0 : "";
  name = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
  for (auto& c : name) c = upperAscii(c);
  return name;
}

}  // namespace platform
