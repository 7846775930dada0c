// Running command lines: the layer's own XCOPY, and everything else through
// the interpreter with each DOS path replaced by its quoted host path.
#include "platform/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <random>
#include <vector>

#include "platform/internal.h"

namespace platform {

namespace {

constexpr std::size_t kCopyBlock = 64 * 1024;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    const auto start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// True when a DOS path on a valid drive starts at pos: a letter, a colon
// and a backslash.
bool dosPathAt(std::string_view line, std::size_t pos) {
  if (pos + 2 >= line.size() || line[pos + 1] != ':' || line[pos + 2] != '\\') return false;
  const char c = line[pos];
  const int drive = (c >= 'a' && c <= 'z') ? c - 'a' : (c >= 'A' && c <= 'Z') ? c - 'A' : -1;
  return isValidDrive(drive);
}

// The host path of a DOS path; components that do not exist take their
// DOS names in lower case.
std::string hostPathOf(std::string_view dos) {
  std::string complete;
  DosPath path;
  if (fullpath(dos, complete) != 0 || !splitComplete(complete, path)) return std::string(dos);
  std::string host;
  const Entry* entry = nullptr;
  const auto found = resolvePrefix(path, host, entry);
  for (std::size_t i = found; i < path.components.size(); ++i) {
    std::string name = path.components[i];
    for (auto& c : name) c = lower(c);
    host = joinHost(host, name);
  }
  return host;
}

std::string shellQuote(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// Follows the shell's quoting through the line, so that every host path
// lands as a word of its own in single quotes, whatever the line put around
// the DOS path. A DOS path runs to the next blank and is never read as
// shell text.
std::string hostCommandLine(std::string_view line) {
  enum class Context { kPlain, kSingle, kDouble, kParen, kBacktick };
  std::vector<Context> stack{Context::kPlain};
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    const Context top = stack.back();
    if (dosPathAt(line, i)) {
      std::size_t end = i;
      while (end < line.size() && !isBlank(line[end])) ++end;
      auto token = line.substr(i, end - i);
      i = end;
      const char quote = top == Context::kSingle ? '\'' : top == Context::kDouble ? '"' : 0;
      bool closes = false;
      if (quote && token.size() > 3 && token.back() == quote) {
        token.remove_suffix(1);
        closes = true;
      }
      if (quote) out += quote;
      out += shellQuote(hostPathOf(token));
      if (closes) stack.pop_back();
      else if (quote) out += quote;
      continue;
    }
    const char c = line[i];
    const bool escapes = top != Context::kSingle && c == '\\' && i + 1 < line.size();
    if (escapes && dosPathAt(line, i + 1)) {
      ++i;  // an escape in front of a path would undo its quoting
      continue;
    }
    out += c;
    ++i;
    if (escapes) {
      out += line[i++];
      continue;
    }
    switch (top) {
      case Context::kSingle:
        if (c == '\'') stack.pop_back();
        break;
      case Context::kDouble:
        if (c == '"') stack.pop_back();
        else if (c == '`') stack.push_back(Context::kBacktick);
        else if (c == '$' && i < line.size() && line[i] == '(') {
          out += line[i++];
          stack.push_back(Context::kParen);
        }
        break;
      default:
        if (c == '\'') stack.push_back(Context::kSingle);
        else if (c == '"') stack.push_back(Context::kDouble);
        else if (c == '(') stack.push_back(Context::kParen);
        else if (c == ')' && top == Context::kParen) stack.pop_back();
        else if (c == '`' && top == Context::kBacktick) stack.pop_back();
        else if (c == '`') stack.push_back(Context::kBacktick);
        break;
    }
  }
  return out;
}

// Runs interpreter -c line and waits for it; the program itself ignores
// the keyboard signals meanwhile, as the interpreter's caller.
int runInterpreter(const std::string& interpreter, const std::string& line) {
  if (interpreter.find('/') != std::string::npos && ::access(interpreter.c_str(), X_OK) != 0) return -1;
  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &oldInt);
  ::sigaction(SIGQUIT, &ignore, &oldQuit);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    const char* argv[] = {interpreter.c_str(), "-c", line.c_str(), nullptr};
    ::execvp(interpreter.c_str(), const_cast<char* const*>(argv));
    ::_exit(127);
  }
  int status = -1;
  if (pid > 0) {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
  if (pid < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---- XCOPY -------------------------------------------------------------------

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

}  // namespace

int system(std::string_view commandLine) {
  if (commandLine.size() > static_cast<std::size_t>(kMaxCommand)) return -1;
  std::cout.flush();
  std::cerr.flush();
  // A command may change any directory: every listing is checked against
  // the host again before it serves, both to resolve the line and after.
  invalidateListings();
  const auto args = words(commandLine);
  int result;
  if (!args.empty() && equalsNoCase(args[0], "XCOPY")) {
    result = runXcopy(args);
  } else {
    std::string interpreter = platform::getenv("COMSPEC");
    if (interpreter.empty()) interpreter = "/bin/sh";
    result = runInterpreter(interpreter, hostCommandLine(commandLine));
  }
  invalidateListings();
  return result;
}

}  // namespace platform
