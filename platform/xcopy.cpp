// The layer's own XCOPY: copies one file into a DOS directory, creating the
// directories it lacks, and writes the file in one step.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <iostream>
#include <random>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

namespace {

constexpr std::size_t kCopyBlock = std::size_t{64} * 1024;

// Holds the signals that would end the program until the copy is in place.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

struct CopyFailure {
  std::string reason;
};

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

int openUnnamedOnHost(int dirFd, mode_t mode) {
  return ::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

int createNamedOnHost(int dirFd, const char* name, mode_t mode) {
  return ::openat(dirFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

// The destination that copies go below, as a complete DOS name; empty
// until one is given.
std::string& copyRoot() {
  static std::string root;
  return root;
}

// How many leading components of dest the user named: those of the
// registered destination when dest lies below it, else all of them.
std::size_t componentsNamed(const DosPath& dest) {
  DosPath root;
  if (copyRoot().empty() || !splitComplete(copyRoot(), root) || root.drive != dest.drive ||
      root.components.size() > dest.components.size())
    return dest.components.size();
  for (std::size_t i = 0; i < root.components.size(); ++i)
    if (root.components[i] != dest.components[i]) return dest.components.size();
  return root.components.size();
}

std::string dosDirText(const DosPath& path, std::size_t count) {
  std::string text{static_cast<char>('A' + path.drive), ':'};
  for (std::size_t i = 0; i < count; ++i) text += "\\" + path.components[i];
  return count == 0 ? text + "\\" : text;
}

// An open destination directory and its host path, for messages.
struct Directory {
  UniqueFd fd;
  std::string host;
};

// Opens the destination directory: the part the user named as it stands,
// links and all; each component below it, existing or created here, only
// when it is a directory itself and not a link to one, so that whoever can
// write below the destination cannot send the copy elsewhere. Missing
// trailing components that repeat the source's enclosing directories take
// their host names; the others their DOS names in lower case.
Directory openDestination(std::string_view destName, const DosPath& dest, const DosPath& source,
                          const std::vector<std::string>& sourceHostParts) {
  std::string host;
  const Entry* entry = nullptr;
  std::vector<std::string> hostParts;
  const auto existing = resolvePrefix(dest, host, entry, &hostParts);
  if (existing == dest.components.size() && entry && entry->kind != EntryKind::kDirectory)
    throw CopyFailure{"Not a directory - " + std::string(destName)};
  const std::size_t named = std::min(existing, componentsNamed(dest));
  Directory dir{UniqueFd(), driveRoot(dest.drive)};
  for (std::size_t i = 0; i < named; ++i) dir.host = joinHost(dir.host, hostParts[i]);
  dir.fd = openHost(dir.host, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (!dir.fd.valid()) throw CopyFailure{"Cannot write in " + dir.host + ": " + errorText(errno)};

  const std::size_t sourceDirs = source.components.size() - 1;
  std::size_t mirrored = 0;
  while (mirrored < dest.components.size() - existing && mirrored < sourceDirs &&
         dest.components[dest.components.size() - 1 - mirrored] ==
             source.components[sourceDirs - 1 - mirrored])
    ++mirrored;
  for (std::size_t i = named; i < dest.components.size(); ++i) {
    std::string name;
    if (i < existing) {
      name = hostParts[i];
    } else {
      const std::size_t fromEnd = dest.components.size() - 1 - i;
      if (fromEnd < mirrored) {
        name = sourceHostParts[sourceDirs - 1 - fromEnd];
      } else {
        if (!isValidShortName(dest.components[i]))
          throw CopyFailure{"Invalid path - " + std::string(destName)};
        name = newHostName(dest.components[i]);
      }
      if (::mkdirat(dir.fd.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
        throw CopyFailure{"Unable to create directory - " + std::string(destName) + ": " +
                          errorText(errno)};
    }
    UniqueFd next(
        ::openat(dir.fd.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      const int error = errno;
      struct stat st {};
      if (::fstatat(dir.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(st.st_mode))
        throw CopyFailure{"Linked directory not followed - " + dosDirText(dest, i + 1)};
      throw CopyFailure{"Unable to create directory - " + std::string(destName) + ": " +
                        errorText(error)};
    }
    dir.fd = std::move(next);
    dir.host = joinHost(dir.host, name);
  }
  return dir;
}

// A fresh name for a temporary file in dir, tried by make until it does
// not exist yet; false when make fails otherwise.
bool withTemporaryName(const std::function<bool(const std::string&)>& make, std::string& name) {
  static std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = ".vesk-copy-" + std::to_string(random());
    if (make(name)) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// Gives an unnamed file a name in dir, without the privilege that linking
// the descriptor itself needs where the host has its descriptor links.
bool linkIn(int fd, int dirFd, const std::string& name) {
  if (::linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno != ENOENT && errno != EPERM) return false;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Writes source's bytes to a file in dir named name, with the source's
// permissions and modification time. The file is written unnamed and
// gets its name only once complete, so that an end at any moment leaves
// either the old copy or the new one and nothing beside them; a named
// temporary serves only where the file system cannot make unnamed files.
void copyFile(const std::string& source, const Directory& dir, const std::string& name) {
  const std::string target = joinHost(dir.host, name);
  UniqueFd in = openHost(source, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat st {};
  if (!in.valid() || ::fstat(in.get(), &st) != 0)
    throw CopyFailure{"Cannot read " + source + ": " + errorText(errno)};
  if (!S_ISREG(st.st_mode)) throw CopyFailure{"Not a regular file - " + source};
  struct stat to {};
  if (::fstatat(dir.fd.get(), name.c_str(), &to, 0) == 0) {
    if (st.st_dev == to.st_dev && st.st_ino == to.st_ino)
      throw CopyFailure{"File cannot be copied onto itself"};
    if (S_ISDIR(to.st_mode)) throw CopyFailure{"Cannot overwrite directory " + target};
  }

  const int dirFd = dir.fd.get();
  UniqueFd out(copyCalls().openUnnamed(dirFd, 0600));
  const bool unnamed = out.valid();
  std::string temp;  // the named temporary, while it exists
  if (!unnamed) {
    // EISDIR and EINVAL: a host that does not know unnamed files at all.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      throw CopyFailure{"Cannot write in " + dir.host + ": " + errorText(errno)};
    std::string candidate;
    const auto create = [&](const std::string& n) {
      out = UniqueFd(copyCalls().createNamed(dirFd, n.c_str(), 0600));
      return out.valid();
    };
    if (!withTemporaryName(create, candidate))
      throw CopyFailure{"Cannot write in " + dir.host + ": " + errorText(errno)};
    temp = candidate;
  }
  const auto fail = [&](const std::string& what) {
    const std::string reason = what + ": " + errorText(errno);
    if (!temp.empty()) ::unlinkat(dirFd, temp.c_str(), 0);
    throw CopyFailure{reason};
  };
  std::vector<char> buffer(kCopyBlock);
  for (;;) {
    const auto got = ::read(in.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail("Cannot read " + source);
    if (got == 0) break;
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(got)) {
      const auto put =
          ::write(out.get(), buffer.data() + done, static_cast<std::size_t>(got) - done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) fail("Cannot write " + target);
      done += static_cast<std::size_t>(put);
    }
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::fchmod(out.get(), st.st_mode & 0777 & ~currentUmask()) != 0 ||
      ::futimens(out.get(), times) != 0 || ::fsync(out.get()) != 0)
    fail("Cannot write " + target);
  if (unnamed) {
    // Straight to its name where there is no file of that name yet;
    // otherwise linked under a temporary name and renamed over the old one.
    if (linkIn(out.get(), dirFd, name)) return;
    if (errno != EEXIST) fail("Cannot write " + target);
    std::string candidate;
    if (!withTemporaryName([&](const std::string& n) { return linkIn(out.get(), dirFd, n); },
                           candidate))
      fail("Cannot write " + target);
    temp = candidate;
  } else if (::close(out.release()) != 0) {
    fail("Cannot write " + target);
  }
  if (::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0) fail("Cannot write " + target);
}

void xcopy(std::string_view sourceName, std::string_view destName) {
  std::string complete;
  DosPath source;
  std::string sourceHost;
  const Entry* entry = nullptr;
  std::vector<std::string> sourceHostParts;
  if (fullpath(sourceName, complete) != 0 || !splitComplete(complete, source) ||
      resolvePrefix(source, sourceHost, entry, &sourceHostParts) != source.components.size() ||
      !entry || entry->kind != EntryKind::kFile)
    throw CopyFailure{"File not found - " + std::string(sourceName)};

  DosPath dest;
  if (fullpath(destName, complete) != 0 || !splitComplete(complete, dest))
    throw CopyFailure{"Invalid path - " + std::string(destName)};
  const Directory dir = openDestination(destName, dest, source, sourceHostParts);
  {
    const SignalsHeld held;
    copyFile(sourceHost, dir, sourceHostParts.back());
  }
}

}  // namespace

const CopyCalls& hostCopyCalls() {
  static constexpr CopyCalls kHost{openUnnamedOnHost, createNamedOnHost};
  return kHost;
}

CopyCalls& copyCalls() {
  static CopyCalls calls = hostCopyCalls();
  return calls;
}

int runXcopy(const std::vector<std::string_view>& args) {
  if (args.size() >= 2) std::cout << args[1] << std::endl;
  try {
    if (args.size() != 3) throw CopyFailure{"Invalid number of parameters"};
    xcopy(args[1], args[2]);
  } catch (const CopyFailure& failure) {
    std::cerr << failure.reason << std::endl;
    std::cout << "0 File(s) copied" << std::endl;
    return 1;
  }
  std::cout << "1 File(s) copied" << std::endl;
  return 0;
}

void setCopyDestination(std::string_view dosDir) {
  if (dosDir.empty() || fullpath(dosDir, copyRoot()) != 0) copyRoot().clear();
}

}  // namespace platform
