// Running command lines: XCOPY goes to the layer's own copy, everything else
// through the interpreter with each DOS path replaced by its quoted host path.
#include "platform/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <vector>

#include "platform/internal.h"

namespace platform {

namespace {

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
