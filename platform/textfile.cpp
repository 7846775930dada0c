// Text-mode file input: large block reads, carriage returns removed and a
// Control-Z cut in place, lines split in the buffer without copying.
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/internal.h"

namespace platform {

namespace {

constexpr std::size_t kBlock = 64 * 1024;
constexpr char kControlZ = 0x1A;

// The host path of a regular file named by a complete or relative DOS name.
bool hostFile(std::string_view dosName, std::string& host) {
  std::string complete;
  if (fullpath(dosName, complete) != 0) return false;
  const auto cut = complete.rfind('\\');
  if (cut + 1 == complete.size()) return false;  // a drive root
  const std::string dir = complete.substr(0, cut == 2 ? 3 : cut);
  const Listing* listing = nullptr;
  if (!lookupDirectory(dir, host, listing)) return false;
  std::string_view name = std::string_view(complete).substr(cut + 1);
  if (name.size() > 1 && name.back() == '.' && name.find('.') == name.size() - 1) name.remove_suffix(1);
  const Entry* e = listing->findDos(name);
  if (!e || e->kind != EntryKind::kFile) return false;
  host = joinHost(host, listing->hostName(*e));
  return true;
}

}  // namespace

struct TextFile::Impl {
  UniqueFd fd;
  std::vector<char> buffer;
  std::size_t begin = 0;  // first byte not yet handed out
  std::size_t end = 0;    // end of the bytes read
  bool atEnd = false;     // end of file, Control-Z or a read error

  // Reads the next block behind what is held, dropping carriage returns and
  // stopping at Control-Z.
  void fill() {
    if (buffer.size() - end < kBlock) buffer.resize(end + kBlock);
    ssize_t got;
    do {
      got = ::read(fd.get(), buffer.data() + end, kBlock);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
      atEnd = true;
      return;
    }
    char* from = buffer.data() + end;
    char* stop = from + got;
    if (char* z = static_cast<char*>(std::memchr(from, kControlZ, static_cast<std::size_t>(got)))) {
      stop = z;
      atEnd = true;
    }
    char* to = from;
    while (from < stop) {
      char* cr = static_cast<char*>(std::memchr(from, '\r', static_cast<std::size_t>(stop - from)));
      char* run = cr ? cr : stop;
      if (to != from) std::memmove(to, from, static_cast<std::size_t>(run - from));
      to += run - from;
      from = cr ? cr + 1 : stop;
    }
    end = static_cast<std::size_t>(to - buffer.data());
  }
};

TextFile::TextFile() : impl_(std::make_unique<Impl>()) {}
TextFile::~TextFile() = default;

bool TextFile::open(std::string_view dosName) {
  close();
  std::string host;
  if (!hostFile(dosName, host)) return false;
  // Non-blocking, so that a file replaced by a FIFO since it was listed
  // cannot hang the open; anything but a regular file is refused.
  UniqueFd fd(::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  impl_->fd = std::move(fd);
  return true;
}

void TextFile::close() {
  impl_->fd.reset();
  impl_->begin = impl_->end = 0;
  impl_->atEnd = false;
}

bool TextFile::readLine(std::string_view& line, std::size_t maxChars) {
  Impl& f = *impl_;
  if (!f.fd.valid() || maxChars == 0) return false;
  for (;;) {
    const std::size_t held = f.end - f.begin;
    const char* start = f.buffer.data() + f.begin;
    const std::size_t look = std::min(held, maxChars);
    const char* lf = look > 0 ? static_cast<const char*>(std::memchr(start, '\n', look)) : nullptr;
    if (lf) {
      line = std::string_view(start, static_cast<std::size_t>(lf - start));
      f.begin += line.size() + 1;
      return true;
    }
    if (held >= maxChars || (f.atEnd && held > 0)) {
      line = std::string_view(start, look);
      f.begin += look;
      return true;
    }
    if (f.atEnd) return false;
    // Keep the unfinished line at the front and read behind it.
    if (f.begin > 0) {
      std::memmove(f.buffer.data(), start, held);
      f.begin = 0;
      f.end = held;
    }
    f.fill();
  }
}

}  // namespace platform
