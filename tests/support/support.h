// Test support: temporary trees of files and a runner for the built binary.
// The only code outside the host layer that calls POSIX directly.
#pragma once

#include <csignal>
#include <cstddef>
#include <ctime>
#include <functional>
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
  // A listening Unix-domain socket, closed again at once (the entry stays).
  void socket(std::string_view rel) const;
  void symlink(std::string_view rel, std::string_view target) const;
  void mtime(std::string_view rel, std::time_t when) const;
  void mode(std::string_view rel, unsigned mode) const;
  // The permission bits of rel itself (a link is not followed).
  [[nodiscard]] unsigned modeOf(std::string_view rel) const;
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
  // Added to a small fixed environment (PATH, TZ=UTC, LC_ALL=C and the test
  // run's VESK_THREADS); an entry with an empty value after '=' is set
  // empty, an entry without '=' unsets.
  std::vector<std::string> env;
  std::string cwd;                // empty: the test's own
  std::string input;              // standard input
  bool mergeOutput = false;       // standard error into the standard output pipe
  bool outputToNull = false;      // standard output is the null device
  bool errorToNull = false;       // standard error is the null device
  // Both streams into this file, made anew (empty: the pipes); what the
  // program wrote is then left there for the test to read.
  std::string outputFile;
  bool asNobody = false;          // run as an unprivileged user
  // Limits of the run (0: as the test's own): the descriptors it may hold,
  // and its processes and threads. A limit of processes binds only an
  // unprivileged user, and counts all of that user's: the run is then made
  // as a user of its own, one no other process has.
  unsigned long descriptorLimit = 0;
  unsigned long processLimit = 0;
  std::string argv0;              // empty: the binary's path
  // Standard output is read up to this many bytes, then closed, as by a
  // reader that stops early (0: read to the end).
  std::size_t outputLimit = 0;
  std::size_t errorLimit = 0;  // the same for standard error
  bool pipeSignalIgnored = false;  // SIGPIPE ignored, as some parents leave it
  // A run still going after this many seconds hangs: it is killed and the
  // result says so (0: no bound).
  int hangSeconds = 0;
  // Standard output alone into this file (made anew where it is an
  // ordinary file; a device such as /dev/full as it is).
  std::string outputTo;
  bool closedOutput = false;       // no standard output at all
  // Called while the program runs (with its process id) until it answers
  // true; then the program is sent killSignal.
  std::function<bool(int pid)> killWhen;
  int killSignal = SIGKILL;
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal
  bool hung = false;  // killed after options.hangSeconds
  bool killed = false;  // sent options.killSignal
  long peakKiB = 0;     // the most memory the program held at once
};

// A file system of the given size (a tmpfs) mounted on an existing
// directory, unmounted when destroyed; mounted() is false where this
// process may not mount.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& dir, unsigned long long bytes);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  [[nodiscard]] bool mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

// The directory source shown again at mountPoint (an existing directory)
// by bindfs, with every change of mode refused as some removable and
// network file systems refuse it (--chmod-deny); unmounted when destroyed.
// mounted() is false where bindfs or FUSE is not to be had.
class ModeRefusingMount {
 public:
  ModeRefusingMount(const std::string& source, const std::string& mountPoint);
  ~ModeRefusingMount();
  ModeRefusingMount(const ModeRefusingMount&) = delete;
  ModeRefusingMount& operator=(const ModeRefusingMount&) = delete;
  [[nodiscard]] bool mounted() const { return mounted_; }

 private:
  std::string mountPoint_;
  bool mounted_ = false;
};

// The targets of the file descriptors a process holds open, as the host
// shows them (a file without a name ends in " (deleted)").
[[nodiscard]] std::vector<std::string> openFiles(int pid);

// Runs binary with the options and waits for it. When the environment
// variable VESK_TEST_WRAPPER holds a command (blank-separated words, such
// as a memory checker and its options), the binary runs under it.
[[nodiscard]] RunResult run(const std::string& binary, const RunOptions& options);

// True when the program runs under the wrapper of VESK_TEST_WRAPPER, which
// is slower and opens files of its own before the program starts.
[[nodiscard]] bool runsWrapped();

// The path of the built program under test.
[[nodiscard]] std::string veskBinary();

// Checks that out starts with the banner ("VESK Compiled Mmm dd yyyy at
// hh:mm:ss" and an empty line) and returns the rest; returns out unchanged
// with a leading "NO BANNER:" when it does not.
[[nodiscard]] std::string afterBanner(const std::string& out);

// The command and result as text, for failure messages.
[[nodiscard]] std::string describe(const RunOptions& options, const RunResult& result);

}  // namespace support

namespace support {

// Sets (or, with a null value, removes) an environment variable of the test
// process itself.
void setEnvironment(const std::string& name, const char* value);

// Makes dir the test process's working directory until destroyed.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& dir);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::string previous_;
};

// Gives the test process a standard input that holds text and then ends,
// until destroyed.
class StandardInput {
 public:
  explicit StandardInput(std::string_view text);
  ~StandardInput();
  StandardInput(const StandardInput&) = delete;
  StandardInput& operator=(const StandardInput&) = delete;

 private:
  int saved_;
};

struct PtyResult {
  int status = -1;        // exit status of the body, or 128 + signal
  bool echoed = false;    // the terminal showed a typed character
  bool restored = false;  // the terminal was back in line mode at the end
};

// Runs body in a child process whose standard input and output are a new
// pseudo-terminal in line mode. Once the body has put the terminal into
// raw mode, types input, or sends the signal instead when it is not 0.
// The body's result is the exit status.
[[nodiscard]] PtyResult runOnPty(int (*body)(), std::string_view input, int signal = 0);

}  // namespace support

namespace support {

// Gives a file a size, leaving a hole where it grows.
void resize(const std::string& path, unsigned long long size);

// Makes the test process act as the unprivileged user (effective ids only)
// until destroyed.
class ActingAsNobody {
 public:
  ActingAsNobody();
  ~ActingAsNobody();
  ActingAsNobody(const ActingAsNobody&) = delete;
  ActingAsNobody& operator=(const ActingAsNobody&) = delete;
};

}  // namespace support

namespace support {

// The directory of the running test binary.
[[nodiscard]] std::string selfDirectory();

// How many file descriptors the test process has open.
[[nodiscard]] int openDescriptors();

// A descriptor of the null device opened for reading, -1 where it cannot
// be; whether a descriptor is open for the calling thread; closing one.
[[nodiscard]] int openNullDevice();
[[nodiscard]] bool isOpenDescriptor(int fd);
void closeDescriptor(int fd);

}  // namespace support

namespace support {

// Replaces the calling process with binary run as options say (arguments,
// environment, working directory, the unprivileged user; standard input and
// output stay as they are), for a body of runOnPty. Returns only when that
// fails.
int execute(const std::string& binary, const RunOptions& options);

// Runs body on a new pseudo-terminal as runOnPty does, reads what it shows
// until there are at least `after` bytes, then sends it the signal without
// reading more, so that a body still writing is stopped in the middle.
[[nodiscard]] PtyResult runOnPtyAfterOutput(int (*body)(), std::size_t after, int signal);

struct TerminalRun {
  int status = -1;              // exit status, or 128 + signal
  std::string shown;            // what the terminal showed, line ends as "\n"
  std::string err;              // standard error (a pipe)
  bool unchanged = false;       // the terminal settings at the end equal those at the start
  bool wantedMoreKeys = false;  // waited for a key after the last one (then killed)
};

// Runs binary with standard input and output on a new pseudo-terminal in
// line mode, standard error on a pipe, and types the keys as a person
// would: each one (a key may send several bytes) only once the program has
// read everything typed before and waits for a key in raw mode.
// options.input and mergeOutput are not used.
[[nodiscard]] TerminalRun runOnTerminal(const std::string& binary, const RunOptions& options,
                                        const std::vector<std::string>& keys);

}  // namespace support

namespace support {

struct ProgramRun {
  std::string output;  // standard output and error, in the order written
  int status = -1;     // exit status, or 128 + signal
};

// Runs program with exactly this argument vector (argv[0] included) and
// environment, in dir, with an empty standard input; neither the wrapper of
// VESK_TEST_WRAPPER nor anything else comes between. For the many short
// runs of shells that the tests of the interpreter's text make.
[[nodiscard]] ProgramRun runProgram(const std::string& program, const std::vector<std::string>& argv,
                                    const std::vector<std::string>& env, const std::string& dir);

}  // namespace support
