// Running command lines: XCOPY goes to the layer's own copy, everything else
// through the interpreter with each DOS path handed over as an argument.
#include "platform/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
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

// ---- The interpreter's line ------------------------------------------------
//
// The interpreter never reads a host path as shell text: the line it gets
// holds a reference to a positional parameter where each DOS path stood
// (shelltext.cpp), and the host paths follow as its arguments.

// Characters a DOS name may hold, letters in either case.
bool isNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (std::isalnum(u) || c == '.') return true;
  static constexpr std::string_view kSet = "!#$%&'()-@^_`{}~";
  return kSet.find(c) != std::string_view::npos;
}

// The characters of a DOS name that quote, substitute, group or separate
// for a shell: a path can end in front of one.
bool isShellSpecial(char c) {
  static constexpr std::string_view kSpecial = "'`()&$";
  return kSpecial.find(c) != std::string_view::npos;
}

// True when a DOS path starts at pos: a letter of a mounted drive, a colon
// and a backslash. Whatever stands before it (as in -ID:\INCLUDE), a name
// of the host must not be left to the shell.
bool dosPathAt(std::string_view line, std::size_t pos) {
  if (pos + 2 >= line.size() || line[pos + 1] != ':' || line[pos + 2] != '\\') return false;
  const char c = line[pos];
  const int drive = (c >= 'a' && c <= 'z') ? c - 'a' : (c >= 'A' && c <= 'Z') ? c - 'A' : -1;
  return isValidDrive(drive);
}

// True when the backslash at pos is read by the shell as the escape of a
// quote or shell character after it rather than as a separator.
bool escapesNext(std::string_view line, std::size_t pos) {
  return line[pos] == '\\' && pos + 1 < line.size() && (isShellSpecial(line[pos + 1]) || line[pos + 1] == '"');
}

enum class Named { kNothing, kFile, kDirectory };

// What a DOS path names: a drive root, "." and ".." included, is a
// directory.
Named named(std::string_view dos) {
  std::string complete;
  DosPath path;
  if (fullpath(dos, complete) != 0 || !splitComplete(complete, path)) return Named::kNothing;
  if (path.components.empty()) return isValidDrive(path.drive) ? Named::kDirectory : Named::kNothing;
  std::string host;
  const Entry* entry = nullptr;
  if (resolvePrefix(path, host, entry) != path.components.size() || !entry) return Named::kNothing;
  return entry->kind == EntryKind::kDirectory ? Named::kDirectory : Named::kFile;
}

// The end of the DOS path that starts at start. It takes in each existing
// directory it names with the backslash after it, then the longest start of
// the next name that names an existing entry, and from there it runs on
// over name characters and backslashes up to the first shell character or
// escaping backslash. So the characters of an existing name are never left
// to the shell, and a missing name ends in front of the quoting around it.
std::size_t dosPathEnd(std::string_view line, std::size_t start) {
  std::size_t run = start + 3;
  while (run < line.size() && (isNameChar(line[run]) || line[run] == '\\')) ++run;
  std::size_t pos = start + 3;
  std::size_t known = pos;
  for (;;) {
    std::size_t end = pos;
    while (end < run && line[end] != '\\') ++end;
    if (end < run && end > pos && named(line.substr(start, end - start)) == Named::kDirectory) {
      pos = end + 1;
      known = pos;
      continue;
    }
    for (std::size_t k = end; k > pos; --k) {
      if (named(line.substr(start, k - start)) != Named::kNothing) {
        known = k;
        break;
      }
    }
    break;
  }
  std::size_t end = known;
  while (end < run && !isShellSpecial(line[end]) && !escapesNext(line, end)) ++end;
  return end;
}

// The host path of a DOS path; components that do not exist take their
// DOS names in lower case, and a path ending in a backslash keeps its
// separator.
std::string hostPathOf(std::string_view dos) {
  std::string complete;
  DosPath path;
  if (fullpath(dos, complete) != 0 || !splitComplete(complete, path)) return std::string(dos);
  std::string host;
  const Entry* entry = nullptr;
  const auto found = resolvePrefix(path, host, entry);
  for (std::size_t i = found; i < path.components.size(); ++i)
    host = joinHost(host, newHostName(path.components[i]));
  if (dos.back() == '\\' && (host.empty() || host.back() != '/')) host += '/';
  return host;
}

}  // namespace

InterpreterLine interpreterLine(std::string_view line) {
  InterpreterLine result;
  ShellUnits units;
  for (std::size_t i = 0; i < line.size();) {
    if (dosPathAt(line, i)) {
      const auto end = dosPathEnd(line, i);
      units.push_back(kPathUnit + static_cast<int>(result.paths.size()));
      result.paths.push_back(hostPathOf(line.substr(i, end - i)));
      i = end;
    } else {
      units.push_back(static_cast<unsigned char>(line[i++]));
    }
  }
  auto text = shellText(units);
  result.text = std::move(text.text);
  result.refusal = std::move(text.refusal);
  return result;
}

namespace {

// Runs interpreter -c text vesk paths... and waits for it; the program
// itself ignores the keyboard signals meanwhile, as the interpreter's caller.
int runInterpreter(const std::string& interpreter, const InterpreterLine& line) {
  if (interpreter.find('/') != std::string::npos && ::access(interpreter.c_str(), X_OK) != 0) return -1;
  std::vector<const char*> argv{interpreter.c_str(), "-c", line.text.c_str(), "vesk"};
  for (const auto& path : line.paths) argv.push_back(path.c_str());
  argv.push_back(nullptr);
  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &oldInt);
  ::sigaction(SIGQUIT, &ignore, &oldQuit);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    ::execvp(interpreter.c_str(), const_cast<char* const*>(argv.data()));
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
    const auto line = interpreterLine(commandLine);
    if (line.refusal.empty()) {
      result = runInterpreter(interpreter, line);
    } else {
      std::cerr << "Command not run: the shell text around %f is not understood: " << line.refusal
                << std::endl;
      result = -1;
    }
  }
  invalidateListings();
  return result;
}

}  // namespace platform
