// Test support: temporary trees of files and a runner for the built binary.
// The only code outside the host layer that calls POSIX directly.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace support {

// A fresh temporary directory; everything below it is removed on
// destruction.
class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  [[nodiscard]] const std::string& root() const { return root_; }
  // The host path of rel below the root.
  [[nodiscard]] std::string path(std::string_view rel) const;

  // Each creates missing parent directories first.
  void file(std::string_view rel, std::string_view content = {}) const;
  void dir(std::string_view rel) const;
  void fifo(std::string_view rel) const;
  void symlink(std::string_view rel, std::string_view target) const;
  void mtime(std::string_view rel, std::time_t when) const;
  void mode(std::string_view rel, unsigned mode) const;
  [[nodiscard]] std::string read(std::string_view rel) const;
  [[nodiscard]] bool exists(std::string_view rel) const;

  // A listing of the tree, one entry a line, for failure messages.
  [[nodiscard]] std::string listing() const;

 private:
  std::string root_;
};

// A local time as seconds since the epoch, read in the TZ in force.
[[nodiscard]] std::time_t localTime(int year, int month, int day, int hour, int minute,
                                    int second);

struct RunOptions {
  std::vector<std::string> args;  // argument 1 onwards
  // Added to a small fixed environment (PATH, TZ=UTC, LC_ALL=C); an entry
  // with an empty value after '=' is set empty, an entry without '=' unsets.
  std::vector<std::string> env;
  std::string cwd;                // empty: the test's own
  std::string input;              // standard input
  bool closedInput = false;       // no standard input at all
  bool mergeOutput = false;       // standard error into the standard output pipe
  bool asNobody = false;          // run as an unprivileged user
  std::string argv0;              // empty: the binary's path
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal
};

// Runs binary with the options and waits for it.
[[nodiscard]] RunResult run(const std::string& binary, const RunOptions& options);

// The path of the built program under test.
[[nodiscard]] std::string veskBinary();

// Checks that out starts with the banner ("VESK Compiled Mmm dd yyyy at
// hh:mm:ss" and an empty line) and returns the rest; returns out unchanged
// with a leading "NO BANNER:" when it does not.
[[nodiscard]] std::string afterBanner(const std::string& out);

// The command and result as text, for failure messages.
[[nodiscard]] std::string describe(const RunOptions& options, const RunResult& result);

}  // namespace support
