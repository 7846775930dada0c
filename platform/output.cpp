// The program's start-up, standard output through a buffer of the layer's
// own, so that a write that fails is seen where it happens and ends the
// program instead of being lost, and standard error's progress bytes, held
// where no one watches them one by one.
#include "platform/platform.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iostream>
#include <streambuf>
#include <vector>

#include "platform/internal.h"

namespace platform {

namespace {

constexpr std::size_t kOutputBlock = std::size_t{64} * 1024;
// The heaps the threads of a search allocate from.
constexpr int kHeaps = 4;
// Progress bytes held at most: one write a pipe takes whole.
constexpr std::size_t kHeldProgress = 4096;
// Held progress goes out at a tick this long after the last write.
constexpr std::chrono::milliseconds kProgressDelay{100};

// The host file that standard output writes to, when it is a regular file.
struct OutputFile {
  bool known = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
} outputFile;

// A reader that went away ends the program as SIGPIPE would, even where the
// signal was blocked: quietly, with no message.
[[noreturn]] void endAsPipeSignal() {
  ::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  ::sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
  ::raise(SIGPIPE);
  ::_exit(128 + SIGPIPE);
}

class OutputBuffer;
// Standard output's buffer once startUp made it.
OutputBuffer* standardOutput = nullptr;

// Writes all of text to a descriptor, waiting where one shared with
// someone else was made non-blocking; false with errno on a failure.
bool writeAll(int fd, const char* text, std::size_t size) {
  while (size > 0) {
    const auto put = ::write(fd, text, size);
    if (put > 0) {
      text += put;
      size -= static_cast<std::size_t>(put);
      continue;
    }
    if (put == 0) errno = EIO;  // taking nothing, it would be tried for ever
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return false;
    pollfd ready{fd, POLLOUT, 0};
    ::poll(&ready, 1, -1);
  }
  return true;
}

// True when standard output and standard error are one pipe: its reader
// gets the bytes in the order written, whichever descriptor writes them.
bool errorSharesOutputPipe() {
  struct stat out {};
  struct stat err {};
  return ::fstat(STDOUT_FILENO, &out) == 0 && ::fstat(STDERR_FILENO, &err) == 0 &&
         S_ISFIFO(out.st_mode) && S_ISFIFO(err.st_mode) && out.st_dev == err.st_dev &&
         out.st_ino == err.st_ino;
}

// Progress shown on standard error (the spinner): on a terminal every
// write goes out at once; elsewhere, where each write would only wake the
// reader, the bytes are held and written in one piece. Held bytes always
// go out before anything else reaches standard output or standard error,
// so both streams, and a file or pipe they share, get the same bytes in
// the same order as with every write made at once. Into the pipe standard
// output goes to as well, they are held in standard output's buffer, in
// their place among its bytes.
class ProgressBuffer final : public std::streambuf {
 public:
  ProgressBuffer() = default;
  ~ProgressBuffer() override { writeHeld(); }
  ProgressBuffer(const ProgressBuffer&) = delete;
  ProgressBuffer& operator=(const ProgressBuffer&) = delete;

  void startUp() {
    mode_ = ::isatty(STDERR_FILENO) != 0 ? Mode::kAtOnce
            : errorSharesOutputPipe()    ? Mode::kWithOutput
                                         : Mode::kHeld;
    lastWrite_ = std::chrono::steady_clock::now();
  }

  // Before a write of standard output's buffer.
  void beforeOutput() {
    writeHeld();
    lastWrite_ = std::chrono::steady_clock::now();
  }

  void writeHeld() {
    const std::size_t size = size_;
    size_ = 0;
    if (size > 0) writeOut(held_, size);
  }

 protected:
  std::streamsize xsputn(const char* text, std::streamsize count) override;

  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    xsputn(&byte, 1);
    return c;
  }

  // A flush ends a piece of progress: held, it goes out once a while has
  // passed since the last write, so that a log followed live still moves.
  int sync() override;

 private:
  // A failure ends all writes to standard error, as it ends a C++
  // stream's: std::cerr, which writes the rest, goes bad with it.
  void writeOut(const char* text, std::size_t size) {
    lastWrite_ = std::chrono::steady_clock::now();
    if (failed_) return;
    if (writeAll(STDERR_FILENO, text, size)) return;
    failed_ = true;
    std::cerr.setstate(std::ios::badbit);
  }

  enum class Mode { kAtOnce, kHeld, kWithOutput };

  char held_[kHeldProgress] = {};
  std::size_t size_ = 0;
  Mode mode_ = Mode::kAtOnce;
  bool failed_ = false;
  std::chrono::steady_clock::time_point lastWrite_{};
};

ProgressBuffer& progressBuffer() {
  static ProgressBuffer buffer;
  return buffer;
}

class OutputBuffer : public std::streambuf {
 public:
  OutputBuffer() : previous_(std::cout.rdbuf(this)) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    standardOutput = this;
  }
  // At the normal end: what is left goes out, and std::cout gets back its
  // own buffer for the library's last flush.
  ~OutputBuffer() override {
    sync();
    standardOutput = nullptr;
    std::cout.rdbuf(previous_);
  }
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  [[nodiscard]] bool holdsBytes() const { return pptr() != pbase(); }

 protected:
  int_type overflow(int_type c) override {
    writeOut();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  // A flush is where what was written so far must be seen: held
  // progress goes out too, first. Standard error is tied to standard
  // output, so this comes before each of its writes as well; so do a key
  // read, a command and every end of the program.
  int sync() override {
    progressBuffer().writeHeld();
    writeOut();
    return 0;
  }

 private:
  // Writes what the buffer holds, after the progress held before it. After
  // a failure everything is dropped: the report of the failure and the
  // abnormal end flush this stream too.
  void writeOut() {
    const char* from = pbase();
    const char* const to = pptr();
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    if (failed_ || from == to) return;
    progressBuffer().beforeOutput();
    if (!writeAll(STDOUT_FILENO, from, static_cast<std::size_t>(to - from))) {
      const int error = errno;
      failed_ = true;
      if (error == EPIPE) endAsPipeSignal();
      std::cerr << "Cannot write standard output: " << errorText(error) << std::endl;
      abnormalTermination();
    }
  }

  std::streambuf* previous_;
  std::vector<char> buffer_ = std::vector<char>(kOutputBlock);
  bool failed_ = false;
};

// Standard output's bytes written before these go out before them, as
// they would have before a write of these: with the held progress first.
std::streamsize ProgressBuffer::xsputn(const char* text, std::streamsize count) {
  if (mode_ == Mode::kWithOutput && standardOutput) return standardOutput->sputn(text, count);
  if (standardOutput && standardOutput->holdsBytes()) standardOutput->pubsync();
  const auto size = static_cast<std::size_t>(count);
  if (mode_ == Mode::kAtOnce || size > kHeldProgress) {
    writeHeld();
    writeOut(text, size);
    return count;
  }
  if (size_ + size > kHeldProgress) writeHeld();
  std::copy(text, text + size, held_ + size_);
  size_ += size;
  return count;
}

int ProgressBuffer::sync() {
  const bool held =
      mode_ == Mode::kWithOutput ? standardOutput && standardOutput->holdsBytes() : size_ > 0;
  if (!held || std::chrono::steady_clock::now() - lastWrite_ < kProgressDelay) return 0;
  if (mode_ == Mode::kWithOutput)
    standardOutput->pubsync();
  else
    writeHeld();
  return 0;
}

// A standard stream closed at start gets a descriptor that can be neither
// read nor written: what the program opens later cannot take its number,
// and its use fails as on a closed one.
void holdIfClosed(int fd) {
  if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) return;
  const int held = ::open("/", O_PATH | O_CLOEXEC);
  if (held >= 0 && held != fd) {
    ::dup3(held, fd, O_CLOEXEC);
    ::close(held);
  }
}

}  // namespace

void startUp() {
#ifdef M_ARENA_MAX
  // The threads of a search share a few heaps: a heap of a thread's own
  // keeps what the thread freed, half a mebibyte a thread and more once
  // there are dozens of them.
  ::mallopt(M_ARENA_MAX, kHeaps);
#endif
  // A write to a reader that went away ends the program quietly, as in a
  // pipeline, even when the parent left SIGPIPE ignored: otherwise the
  // search would go on to its end with its output lost, asking questions
  // nobody sees and reporting success.
  ::signal(SIGPIPE, SIG_DFL);
  // Before std::cout gets its buffer: this call would replace it.
  std::ios::sync_with_stdio(false);
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) holdIfClosed(fd);
  struct stat st {};
  if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode))
    outputFile = {true, static_cast<std::uint64_t>(st.st_dev),
                  static_cast<std::uint64_t>(st.st_ino)};
  // Made first, so that it outlives standard output's buffer, whose last
  // flush writes what it holds.
  progressBuffer().startUp();
  static OutputBuffer buffer;
}

std::ostream& progressOutput() {
  static std::ostream stream(&progressBuffer());
  return stream;
}

bool isStandardOutput(std::uint64_t device, std::uint64_t inode) {
  return outputFile.known && outputFile.inode == inode && outputFile.device == device;
}

}  // namespace platform
