// Text-mode file input: large block reads, carriage returns removed and a
// Control-Z cut in place, lines split in the buffer without copying.
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/internal.h"
#include "platform/walkstate.h"

namespace platform {

namespace {

// The directory that holds the files opened last, kept open so that each
// file is opened relative to it rather than by its whole host path.
class DirectoryHandle {
 public:
  int get(const std::string& hostDir) {
    if (!fd_.valid() || hostDir != host_) {
      fd_ = openHost(hostDir, O_PATH | O_DIRECTORY | O_CLOEXEC);
      host_ = fd_.valid() ? hostDir : std::string();
    }
    return fd_.get();
  }

 private:
  UniqueFd fd_;
  std::string host_;
};

// Non-blocking, so that a file replaced by a FIFO since it was listed
// cannot hang the open (on a regular file the flag changes nothing).
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// Opens files named by complete or relative DOS names for reading, taking
// over the file that its listing opened where there is one (OpenedFiles
// tells the life of such a file).
class FileOpener {
 public:
  // The file, or an invalid descriptor when there is none. size is set, and
  // known, when the file came from its listing, which checked that it is a
  // regular file. name gets the file's host name.
  UniqueFd open(std::string_view dosName, std::int64_t& size, bool& known, std::string& name) {
    known = false;
    name.clear();
    if (fullpath(dosName, complete_) != 0) return UniqueFd();
    const auto cut = complete_.rfind('\\');
    if (cut + 1 == complete_.size()) return UniqueFd();  // a drive root
    const std::string_view dir = std::string_view(complete_).substr(0, cut == 2 ? 3 : cut);
    const Listing* listing = nullptr;
    if (!lookupDirectory(dir, host_, listing, false)) return UniqueFd();
    // Files are mostly opened in the order of their DOS names.
    if (listing->id != hintListing_) {
      hintListing_ = listing->id;
      hint_ = 0;
    }
    const Entry* e = lookupName(*listing, std::string_view(complete_).substr(cut + 1), hint_);
    if (!e || e->kind != EntryKind::kFile) return UniqueFd();
    name.assign(listing->hostName(*e));
    UniqueFd opened;
    if (takeOpenedFile(*listing, *e, opened, size)) {
      known = true;
      return opened;
    }
    const int dirFd = directory_.get(listing->host);
    return dirFd < 0 ? UniqueFd() : UniqueFd(::openat(dirFd, name.c_str(), kReadFlags));
  }

 private:
  DirectoryHandle directory_;
  // Kept from one file to the next, so that their room is made once.
  std::string complete_;
  std::string host_;
  // Where in the DOS order of listing hintListing_ the next name is tried.
  std::uint32_t hintListing_ = 0;
  std::uint32_t hint_ = 0;
};

// Anything but a regular file is refused, and so is the file that standard
// output writes to: a report would read itself as it grows. (A listing never
// hands that one over.)
bool isReadable(const UniqueFd& fd, struct stat& st) {
  return ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
         !isStandardOutput(st.st_dev, st.st_ino);
}

}  // namespace

const char* findTextModeByte(const char* from, const char* stop, vectors::VectorPath path) {
  return vectors::loops(path).findEither(from, stop, '\r', kControlZ);
}

const char* findTextModeByte(const char* from, const char* stop) {
  static const vectors::Loops& kWidest = vectors::widestLoops();
  return kWidest.findEither(from, stop, '\r', kControlZ);
}

// Reads land on a cache-line boundary: the host copies into such a place
// markedly faster. What is held back for the next piece is at most a block.
constexpr std::size_t kAlign = 64;

// Text mode is applied to what was read a part at a time, as the caller
// gets to it: a search that stops early spares the rest. The parts of a file
// grow from kPart to kLargestPart, so that a file read to its end takes few.
constexpr std::size_t kPart = std::size_t{4} * 1024;
constexpr std::size_t kLargestPart = std::size_t{16} * 1024;

// The first read of a file for a reader that mostly stops early: what is
// never looked at is then not copied either.
constexpr std::size_t kFirstRead = std::size_t{8} * 1024;

struct TextFile::Impl {
  explicit Impl(std::size_t readSize) : block(readSize) {}

  const std::size_t block;  // what one read takes
  FileOpener opener;
  std::string name;  // the host name of the file open, for its hidden bit
  UniqueFd fd;
  // Left uninitialised: a run that reads on many threads holds a buffer
  // for each file in flight, and what a small file never reaches then
  // costs neither time nor memory.
  std::unique_ptr<char[]> storage = std::make_unique_for_overwrite<char[]>(2 * block + 2 * kAlign);
  char* const buffer =
      storage.get() + (kAlign - reinterpret_cast<std::uintptr_t>(storage.get()) % kAlign) % kAlign;
  std::size_t begin = 0;    // first byte not yet handed out
  std::size_t end = 0;      // end of the bytes in text mode
  std::size_t raw = 0;      // first byte read but not yet in text mode
  std::size_t rawEnd = 0;   // end of the bytes read
  bool atEnd = false;       // nothing more to read: end of file, Control-Z or a read error
  bool listed = false;      // the file came from its listing, which closes it
  bool earlyStops = false;  // the first read of a file is kFirstRead only
  off_t size = 0;           // the size when opened
  // The status of the file when opened, unless its listing opened it, and
  // what makes find data of it (with found's name, for the hidden bit).
  std::optional<struct stat> status;
  FileDescriber describer;
  off_t consumed = 0;        // bytes read from the file so far
  std::size_t part = kPart;  // the next part put into text mode

  // Takes a file opened by name, unless it is not one to read.
  bool takeOpened(UniqueFd opened) {
    struct stat st {};
    if (!opened.valid() || !isReadable(opened, st)) return false;
    fd = std::move(opened);
    size = st.st_size;
    status = st;
    return true;
  }

  [[nodiscard]] bool pending() const { return raw < rawEnd; }
  // Everything read is handed out and nothing more comes.
  [[nodiscard]] bool drained() const { return atEnd && !pending() && begin == end; }

  // Reads the next block behind the bytes in text mode (none may wait).
  void read() {
    ssize_t got;
    do {
      got = ::read(fd.get(), buffer + end, earlyStops && consumed == 0 ? kFirstRead : block);
    } while (got < 0 && errno == EINTR);
    raw = rawEnd = end;
    if (got <= 0) {
      atEnd = true;
      return;
    }
    rawEnd += static_cast<std::size_t>(got);
    // A file read up to the size it had when opened is at its end: this
    // spares the read that would only say so. (A size of 0 proves nothing:
    // some files do not know theirs.)
    consumed += got;
    if (size > 0 && consumed >= size) atEnd = true;
  }

  // Puts up to limit bytes read into text mode behind the others: carriage
  // returns dropped, a Control-Z ending the file; one pass finds both.
  void convert(std::size_t limit) {
    char* from = buffer + raw;
    char* stop = buffer + std::min(rawEnd, raw + limit);
    char* to = buffer + end;
    for (;;) {
      const auto run = static_cast<std::size_t>(findTextModeByte(from, stop) - from);
      if (to != from) std::memmove(to, from, run);
      to += run;
      from += run;
      if (from == stop) break;
      if (*from == kControlZ) {
        stop = from;
        rawEnd = static_cast<std::size_t>(from - buffer);
        atEnd = true;
        break;
      }
      ++from;  // a carriage return
    }
    end = static_cast<std::size_t>(to - buffer);
    raw = static_cast<std::size_t>(stop - buffer);
  }

  // Reads the next block and puts all of it into text mode.
  void fill() {
    read();
    convert(rawEnd - raw);
  }

  // Moves the held bytes to the front, so that the next read lands aligned
  // right behind them (none may wait for text mode).
  void keep() {
    const std::size_t held = end - begin;
    if (begin == 0 && end % kAlign == 0) return;
    const std::size_t pad = (kAlign - held % kAlign) % kAlign;
    std::memmove(buffer + pad, buffer + begin, held);
    begin = pad;
    end = raw = rawEnd = pad + held;
  }
};

TextFile::TextFile(std::size_t readSize) : impl_(std::make_unique<Impl>(readSize)) {}
TextFile::~TextFile() = default;

bool TextFile::open(std::string_view dosName) {
  close();
  Impl& f = *impl_;
  std::int64_t size = 0;
  bool known = false;
  UniqueFd fd = f.opener.open(dosName, size, known, f.name);
  if (!fd.valid()) return false;
  if (!known) return f.takeOpened(std::move(fd));
  f.fd = std::move(fd);
  f.listed = true;
  f.size = static_cast<off_t>(size);
  return true;
}

TextFile::Opened TextFile::openListed(const WalkDirectory& dir, std::uint32_t entry) {
  close();
  Impl& f = *impl_;
  const WalkDirectory::State& listed = *dir.state_;
  const Listing& l = listed.snapshot.listing;
  const Entry& e = l.entries.at(entry);
  f.name.assign(l.hostName(e));
  UniqueFd fd = openHost(joinHost(l.host, f.name), kReadFlags);
  if (!fd.valid()) return errno == EMFILE || errno == ENFILE ? Opened::kLacking : Opened::kNot;
  return f.takeOpened(std::move(fd)) ? Opened::kYes : Opened::kNot;
}

bool TextFile::findData(ffblk& record) {
  Impl& f = *impl_;
  if (!f.fd.valid() || !f.status) return false;
  char attrib = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::int32_t size = 0;
  f.describer.describeFile(*f.status, isHiddenName(f.name), attrib, time, date, size);
  record.ff_attrib = attrib;
  record.ff_ftime = time;
  record.ff_fdate = date;
  record.ff_fsize = size;
  return true;
}

void TextFile::close() {
  if (impl_->listed) returnOpenedFile(std::move(impl_->fd));
  impl_->fd.reset();
  impl_->status.reset();
  impl_->listed = false;
  impl_->begin = impl_->end = impl_->raw = impl_->rawEnd = 0;
  impl_->atEnd = false;
  impl_->size = impl_->consumed = 0;
  impl_->part = kPart;
}

void TextFile::setEarlyStops(bool likely) { impl_->earlyStops = likely; }

bool TextFile::atEnd() const { return !impl_->fd.valid() || impl_->drained(); }

bool TextFile::readText(std::string_view& text) {
  Impl& f = *impl_;
  if (!f.fd.valid()) return false;
  for (;;) {
    if (f.pending()) {
      // Never past a block held, so that a line longer than one comes in
      // pieces of a block.
      f.convert(std::min(f.part, f.block - (f.end - f.begin)));
      f.part = std::min(2 * f.part, kLargestPart);
    }
    const std::size_t held = f.end - f.begin;
    const char* start = f.buffer + f.begin;
    const bool last = f.atEnd && !f.pending();
    // Everything at the end; otherwise up to the last line feed of what is
    // in text mode, or the whole block when one line fills it. Only the
    // line begun at the end is kept for the next read.
    if (last || held > 0 || f.pending()) {
      std::size_t take = held;
      if (!last) {
        const void* lf = ::memrchr(start, '\n', held);
        if (lf)
          take = static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1;
        else if (held < f.block)
          take = 0;
      }
      if (take > 0) {
        text = std::string_view(start, take);
        f.begin += take;
        return true;
      }
      if (last) return false;
      if (f.pending()) continue;
    }
    f.keep();
    f.read();
  }
}

bool TextFile::readLine(std::string_view& line, std::size_t maxChars) {
  Impl& f = *impl_;
  if (!f.fd.valid() || maxChars == 0) return false;
  for (;;) {
    const std::size_t held = f.end - f.begin;
    const char* start = f.buffer + f.begin;
    const std::size_t look = std::min(held, maxChars);
    const char* lf = look > 0 ? static_cast<const char*>(std::memchr(start, '\n', look)) : nullptr;
    if (lf) {
      line = std::string_view(start, static_cast<std::size_t>(lf - start));
      f.begin += line.size() + 1;
      return true;
    }
    // A line longer than a block comes in pieces of a block.
    if (held >= maxChars || held >= f.block || (f.atEnd && held > 0)) {
      const std::size_t take = std::min(look, f.block);
      line = std::string_view(start, take);
      f.begin += take;
      return true;
    }
    if (f.atEnd) return false;
    // Keep the unfinished line at the front and read behind it.
    f.keep();
    f.fill();
  }
}

}  // namespace platform
