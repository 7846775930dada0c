// Console keys: one byte at a time, from a terminal in raw mode (no echo,
// no line editing, Control-C as a key) or from whatever standard input is.
#include "platform/platform.h"

#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "platform/internal.h"

namespace platform {

namespace {

constexpr int kControlC = 3;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The terminal state to go back to; set only while the terminal is raw.
struct termios savedTerminal;
volatile sig_atomic_t terminalIsRaw = 0;

// A signal that ends the program while the terminal is raw first puts the
// terminal back, then takes its usual course.
extern "C" void restoreAndRaise(int sig) {
  restoreTerminal();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Raw mode for the time of one key.
class RawTerminal {
 public:
  RawTerminal() {
    if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
    struct sigaction action {};
    action.sa_handler = restoreAndRaise;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &previous_[i]);
    struct termios raw = savedTerminal;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    terminalIsRaw = 1;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) restoreTerminal();
    active_ = true;
  }
  ~RawTerminal() {
    if (!active_) return;
    restoreTerminal();
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

 private:
  bool active_ = false;
  struct sigaction previous_[std::size(kSignals)] {};
};

int readByte() {
  unsigned char c = 0;
  ssize_t got;
  do {
    got = ::read(STDIN_FILENO, &c, 1);
  } while (got < 0 && errno == EINTR);
  return got == 1 ? c : kControlC;  // the end of the input counts as Control-C
}

}  // namespace

void restoreTerminal() {
  if (!terminalIsRaw) return;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  terminalIsRaw = 0;
}

int getch() {
  std::cout.flush();
  if (!::isatty(STDIN_FILENO)) return readByte();
  const RawTerminal raw;
  return readByte();
}

bool stdoutIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }

bool discardsOutput(OutputStream stream) {
  const int fd = stream == OutputStream::kStandardOutput ? STDOUT_FILENO : STDERR_FILENO;
  struct stat st {};
  struct stat null {};
  return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 &&
         S_ISCHR(null.st_mode) && st.st_rdev == null.st_rdev;
}

}  // namespace platform
