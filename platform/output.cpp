// The program's start-up, and standard output through a buffer of the
// layer's own, so that a write that fails is seen where it happens and ends
// the program instead of being lost.
#include "platform/platform.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <streambuf>
#include <vector>

#include "platform/internal.h"

namespace platform {

namespace {

constexpr std::size_t kOutputBlock = std::size_t{64} * 1024;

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

class OutputBuffer : public std::streambuf {
 public:
  OutputBuffer() : previous_(std::cout.rdbuf(this)) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  // At the normal end: what is left goes out, and std::cout gets back its
  // own buffer for the library's last flush.
  ~OutputBuffer() override {
    sync();
    std::cout.rdbuf(previous_);
  }
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

 protected:
  int_type overflow(int_type c) override {
    writeOut();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override {
    writeOut();
    return 0;
  }

 private:
  // Writes what the buffer holds. After a failure everything is dropped:
  // the report of the failure and the abnormal end flush this stream too.
  void writeOut() {
    const char* from = pbase();
    const char* const to = pptr();
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    if (failed_) return;
    while (from < to) {
      const auto put = ::write(STDOUT_FILENO, from, static_cast<std::size_t>(to - from));
      if (put > 0) {
        from += put;
        continue;
      }
      if (put == 0) errno = EIO;  // taking nothing, it would be tried for ever
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        // A descriptor shared with someone who made it non-blocking: wait
        // until it takes more.
        pollfd ready{STDOUT_FILENO, POLLOUT, 0};
        ::poll(&ready, 1, -1);
        continue;
      }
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
  static OutputBuffer buffer;
}

bool isStandardOutput(std::uint64_t device, std::uint64_t inode) {
  return outputFile.known && outputFile.inode == inode && outputFile.device == device;
}

}  // namespace platform
