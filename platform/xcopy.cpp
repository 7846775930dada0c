// The layer's own XCOPY: copies one file into a DOS directory, creating the
// directories it lacks, and writes the file in one step.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <random>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

namespace {

constexpr std::size_t kCopyBlock = 64 * 1024;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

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

// Writes source's bytes to a fresh temporary file in dir and renames it to
// target, with the source's permissions and modification time.
void copyFile(const std::string& source, const std::string& dir, const std::string& target) {
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat st {};
  if (!in.valid() || ::fstat(in.get(), &st) != 0) throw CopyFailure{"Cannot read " + source + ": " + errorText(errno)};
  if (!S_ISREG(st.st_mode)) throw CopyFailure{"Not a regular file - " + source};
  std::random_device random;
  std::string temp;
  UniqueFd out;
  for (int attempt = 0; attempt < 100 && !out.valid(); ++attempt) {
    temp = joinHost(dir, ".vesk-copy-" + std::to_string(random()));
    out = UniqueFd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.valid() && errno != EEXIST) break;
  }
  if (!out.valid()) throw CopyFailure{"Cannot write in " + dir + ": " + errorText(errno)};
  const auto fail = [&](const std::string& what) {
    const std::string reason = what + ": " + errorText(errno);
    ::unlink(temp.c_str());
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
      const auto put = ::write(out.get(), buffer.data() + done, static_cast<std::size_t>(got) - done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) fail("Cannot write " + target);
      done += static_cast<std::size_t>(put);
    }
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::fchmod(out.get(), st.st_mode & 0777 & ~currentUmask()) != 0 || ::futimens(out.get(), times) != 0 ||
      ::fsync(out.get()) != 0)
    fail("Cannot write " + target);
  if (::close(out.release()) != 0) fail("Cannot write " + target);
  if (::rename(temp.c_str(), target.c_str()) != 0) fail("Cannot write " + target);
}

void xcopy(std::string_view sourceName, std::string_view destName) {
  std::string complete;
  DosPath source;
  std::string sourceHost;
  const Entry* entry = nullptr;
  std::vector<std::string> sourceHostParts;
  if (fullpath(sourceName, complete) != 0 || !splitComplete(complete, source) ||
      resolvePrefix(source, sourceHost, entry, &sourceHostParts) != source.components.size() || !entry ||
      entry->kind != EntryKind::kFile)
    throw CopyFailure{"File not found - " + std::string(sourceName)};

  DosPath dest;
  if (fullpath(destName, complete) != 0 || !splitComplete(complete, dest))
    throw CopyFailure{"Invalid path - " + std::string(destName)};
  std::string destHost;
  const auto existing = resolvePrefix(dest, destHost, entry);
  if (existing == dest.components.size() && entry && entry->kind != EntryKind::kDirectory)
    throw CopyFailure{"Not a directory - " + std::string(destName)};
  // Missing trailing components that repeat the source's enclosing
  // directories take their host names; the others their DOS names in lower
  // case.
  const std::size_t sourceDirs = source.components.size() - 1;
  std::size_t mirrored = 0;
  while (mirrored < dest.components.size() - existing && mirrored < sourceDirs &&
         dest.components[dest.components.size() - 1 - mirrored] == source.components[sourceDirs - 1 - mirrored])
    ++mirrored;
  for (std::size_t i = existing; i < dest.components.size(); ++i) {
    const std::size_t fromEnd = dest.components.size() - 1 - i;
    std::string name;
    if (fromEnd < mirrored) {
      name = sourceHostParts[sourceDirs - 1 - fromEnd];
    } else {
      if (!isValidShortName(dest.components[i])) throw CopyFailure{"Invalid path - " + std::string(destName)};
      name = dest.components[i];
      for (auto& c : name) c = lower(c);
    }
    destHost = joinHost(destHost, name);
    if (::mkdir(destHost.c_str(), 0777) != 0 && errno != EEXIST)
      throw CopyFailure{"Unable to create directory - " + std::string(destName) + ": " + errorText(errno)};
  }

  const std::string target = joinHost(destHost, sourceHostParts.back());
  struct stat from {}, to {};
  if (::stat(sourceHost.c_str(), &from) == 0 && ::stat(target.c_str(), &to) == 0) {
    if (from.st_dev == to.st_dev && from.st_ino == to.st_ino) throw CopyFailure{"File cannot be copied onto itself"};
    if (S_ISDIR(to.st_mode)) throw CopyFailure{"Cannot overwrite directory " + target};
  }
  {
    const SignalsHeld held;
    copyFile(sourceHost, destHost, target);
  }
}

}  // namespace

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

}  // namespace platform
