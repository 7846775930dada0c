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

int setModeOnHost(int fd, mode_t mode) { return ::fchmod(fd, mode); }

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

[[noreturn]] void cannotCreate(std::string_view destName, int error) {
  throw CopyFailure{"Unable to create directory - " + std::string(destName) + ": " +
                    errorText(error)};
}

// The part of the destination the user named, as it stands, links and all.
Directory openNamedPart(int drive, const std::vector<std::string>& hostParts, std::size_t named) {
  Directory dir{UniqueFd(), driveRoot(drive)};
  for (std::size_t i = 0; i < named; ++i) dir.host = joinHost(dir.host, hostParts[i]);
  dir.fd = openHost(dir.host, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (!dir.fd.valid()) throw CopyFailure{"Cannot write in " + dir.host + ": " + errorText(errno)};
  return dir;
}

// How many of the missing trailing components of dest repeat the source's
// enclosing directories, counted from the end.
std::size_t mirroredDirectories(const DosPath& dest, const DosPath& source, std::size_t missing) {
  const std::size_t sourceDirs = source.components.size() - 1;
  std::size_t mirrored = 0;
  while (mirrored < missing && mirrored < sourceDirs &&
         dest.components[dest.components.size() - 1 - mirrored] ==
             source.components[sourceDirs - 1 - mirrored])
    ++mirrored;
  return mirrored;
}

// The host name of the directory made for the missing component i of dest:
// that of the source's directory it repeats, else its DOS name in lower
// case.
std::string newDirectoryName(std::string_view destName, const DosPath& dest, std::size_t i,
                             std::size_t mirrored,
                             const std::vector<std::string>& sourceHostParts) {
  const std::size_t fromEnd = dest.components.size() - 1 - i;
  const std::size_t sourceDirs = sourceHostParts.size() - 1;  // the last part is the file
  if (fromEnd < mirrored) return sourceHostParts[sourceDirs - 1 - fromEnd];
  if (!isValidShortName(dest.components[i]))
    throw CopyFailure{"Invalid path - " + std::string(destName)};
  return newHostName(dest.components[i]);
}

void makeDirectory(const Directory& dir, const std::string& name, std::string_view destName) {
  if (::mkdirat(dir.fd.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
    cannotCreate(destName, errno);
}

// Moves dir down to its entry name, component i of dest, only when that is
// a directory itself and not a link to one.
void enterDirectory(Directory& dir, const std::string& name, const DosPath& dest, std::size_t i,
                    std::string_view destName) {
  UniqueFd next(
      ::openat(dir.fd.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!next.valid()) {
    const int error = errno;
    struct stat st {};
    if (::fstatat(dir.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
      throw CopyFailure{"Linked directory not followed - " + dosDirText(dest, i + 1)};
    cannotCreate(destName, error);
  }
  dir.fd = std::move(next);
  dir.host = joinHost(dir.host, name);
}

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
  Directory dir = openNamedPart(dest.drive, hostParts, named);
  const std::size_t mirrored = mirroredDirectories(dest, source, dest.components.size() - existing);
  for (std::size_t i = named; i < dest.components.size(); ++i) {
    std::string name;
    if (i < existing) {
      name = hostParts[i];
    } else {
      name = newDirectoryName(destName, dest, i, mirrored, sourceHostParts);
      makeDirectory(dir, name, destName);
    }
    enterDirectory(dir, name, dest, i, destName);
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

// The file a copy comes from, open, with its status.
struct Source {
  UniqueFd fd;
  struct stat st {};
};

Source openSource(const std::string& source) {
  Source in{openHost(source, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (!in.fd.valid() || ::fstat(in.fd.get(), &in.st) != 0)
    throw CopyFailure{"Cannot read " + source + ": " + errorText(errno)};
  if (!S_ISREG(in.st.st_mode)) throw CopyFailure{"Not a regular file - " + source};
  return in;
}

// Refuses a copy onto the source itself or over a directory.
void refuseTarget(const struct stat& source, const Directory& dir, const std::string& name,
                  const std::string& target) {
  struct stat to {};
  if (::fstatat(dir.fd.get(), name.c_str(), &to, 0) != 0) return;
  if (source.st_dev == to.st_dev && source.st_ino == to.st_ino)
    throw CopyFailure{"File cannot be copied onto itself"};
  if (S_ISDIR(to.st_mode)) throw CopyFailure{"Cannot overwrite directory " + target};
}

// The file a copy writes in its directory: unnamed until it is put in
// place, so that an end at any moment leaves either the old copy or the
// new one and nothing beside them. A named temporary serves only where the
// file system cannot make unnamed files; it is removed again unless the
// file gets its name.
class CopyOutput {
 public:
  CopyOutput(const Directory& dir, std::string target);
  ~CopyOutput() {
    if (!temp_.empty()) ::unlinkat(dirFd_, temp_.c_str(), 0);
  }
  CopyOutput(const CopyOutput&) = delete;
  CopyOutput& operator=(const CopyOutput&) = delete;

  // Writes what is left to read from in.
  void copyFrom(int in, const std::string& source);
  // Gives the file the permissions and modification time of st and puts
  // it on the disk; returns a line on what it could not give, empty when
  // nothing.
  [[nodiscard]] std::string finish(const struct stat& st);
  // Gives the file its name, replacing what had it.
  void putInPlace(const std::string& name);

 private:
  [[noreturn]] static void fail(const std::string& what) {
    throw CopyFailure{what + ": " + errorText(errno)};
  }
  [[noreturn]] void cannotWrite() const { fail("Cannot write " + target_); }
  void writeAll(const char* data, std::size_t size);
  [[nodiscard]] std::string setMode(mode_t mode) const;
  // Links the unnamed file in under name or, where a file has that name,
  // under a temporary name; false for the latter.
  bool linkUnder(const std::string& name);

  const int dirFd_;
  const std::string target_;  // the host path of the copy, for messages
  UniqueFd fd_;
  bool unnamed_ = false;
  std::string temp_;  // the named temporary, while it exists
};

CopyOutput::CopyOutput(const Directory& dir, std::string target)
    : dirFd_(dir.fd.get()), target_(std::move(target)) {
  fd_ = UniqueFd(copyCalls().openUnnamed(dirFd_, 0600));
  unnamed_ = fd_.valid();
  if (unnamed_) return;
  // EISDIR and EINVAL: a host that does not know unnamed files at all.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
    fail("Cannot write in " + dir.host);
  std::string candidate;
  const auto create = [&](const std::string& n) {
    fd_ = UniqueFd(copyCalls().createNamed(dirFd_, n.c_str(), 0600));
    return fd_.valid();
  };
  if (!withTemporaryName(create, candidate)) fail("Cannot write in " + dir.host);
  temp_ = candidate;
}

void CopyOutput::copyFrom(int in, const std::string& source) {
  std::vector<char> buffer(kCopyBlock);
  for (;;) {
    const auto got = ::read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail("Cannot read " + source);
    if (got == 0) return;
    writeAll(buffer.data(), static_cast<std::size_t>(got));
  }
}

void CopyOutput::writeAll(const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const auto put = ::write(fd_.get(), data + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) cannotWrite();
    done += static_cast<std::size_t>(put);
  }
}

std::string CopyOutput::finish(const struct stat& st) {
  std::string note = setMode(st.st_mode & 0777 & ~currentUmask());
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(fd_.get(), times) != 0 || ::fsync(fd_.get()) != 0) cannotWrite();
  return note;
}

// A file system that refuses to set modes, as some removable and network
// ones do, leaves the copy with the mode it was made with, for its owner
// alone: the copy stands, with a line that says so unless that mode is the
// one asked for anyway. Any other failure fails the copy.
std::string CopyOutput::setMode(mode_t mode) const {
  if (copyCalls().setMode(fd_.get(), mode) == 0) return {};
  const int error = errno;
  if (error != EPERM && error != EACCES && error != EOPNOTSUPP) cannotWrite();
  struct stat now {};
  if (::fstat(fd_.get(), &now) == 0 && (now.st_mode & 0777) == mode) return {};
  return "Permissions not copied - " + target_ + ": " + errorText(error);
}

bool CopyOutput::linkUnder(const std::string& name) {
  if (linkIn(fd_.get(), dirFd_, name)) return true;
  if (errno != EEXIST) cannotWrite();
  std::string candidate;
  if (!withTemporaryName([&](const std::string& n) { return linkIn(fd_.get(), dirFd_, n); },
                         candidate))
    cannotWrite();
  temp_ = candidate;
  return false;
}

void CopyOutput::putInPlace(const std::string& name) {
  // An unnamed file goes straight to its name where there is no file of
  // that name yet; otherwise it is linked under a temporary name and
  // renamed over the old one.
  if (unnamed_ && linkUnder(name)) return;
  if (!unnamed_ && ::close(fd_.release()) != 0) cannotWrite();
  if (::renameat(dirFd_, temp_.c_str(), dirFd_, name.c_str()) != 0) cannotWrite();
  temp_.clear();
}

// Writes source's bytes to a file in dir named name, with the source's
// permissions and modification time, in one step (CopyOutput); returns
// CopyOutput::finish's line.
std::string copyFile(const std::string& source, const Directory& dir, const std::string& name) {
  std::string target = joinHost(dir.host, name);
  const Source in = openSource(source);
  refuseTarget(in.st, dir, name, target);
  CopyOutput out(dir, std::move(target));
  out.copyFrom(in.fd.get(), source);
  std::string note = out.finish(in.st);
  out.putInPlace(name);
  return note;
}

// Copies the file; returns copyFile's line.
std::string xcopy(std::string_view sourceName, std::string_view destName) {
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
  const SignalsHeld held;
  return copyFile(sourceHost, dir, sourceHostParts.back());
}

}  // namespace

const CopyCalls& hostCopyCalls() {
  static constexpr CopyCalls kHost{openUnnamedOnHost, createNamedOnHost, setModeOnHost};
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
    const std::string note = xcopy(args[1], args[2]);
    if (!note.empty()) std::cerr << note << std::endl;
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
