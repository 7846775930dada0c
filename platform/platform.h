// The host layer: the DOS services the program is written against, provided
// on a POSIX host. Everything above this header speaks DOS: drive letters,
// backslashes, 8.3 names, attribute bytes and date/time words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class WalkDirectory;
struct SessionState;

// Longest complete DOS name, terminator included (so 79 characters).
constexpr int kMaxPath = 80;
// Longest directory part of a name, leading and trailing backslash included.
constexpr int kMaxDir = 65;
// Longest command line the interpreter accepts.
constexpr int kMaxCommand = 123;

// DOS attribute bits.
constexpr int kReadOnly = 0x01;
constexpr int kHidden = 0x02;
constexpr int kSystem = 0x04;
constexpr int kVolumeLabel = 0x08;
constexpr int kDirectory = 0x10;
constexpr int kArchive = 0x20;

// ---- Session -------------------------------------------------------------

// The host layer's state of one run: the drive table and each drive's
// current directory (read from DOSDRIVES and the start directory at the
// first use), the cache of directory listings with the files a listing
// opened, and the directory resolved last. A run makes one before it uses
// the services below, which act on the session made last of those alive;
// ended, the one before it serves again. Where none is alive, the layer
// makes one at the first call and keeps it. A session is used by the
// thread that made it: the threads of a search reach the host only through
// what the search hands them (platform/walk.h).
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // For the layer's own files.
  [[nodiscard]] SessionState& state();

 private:
  Session* previous_;
  std::unique_ptr<SessionState> state_;
};

// ---- Drives and names ---------------------------------------------------

// The current drive, 0 for A: to 25 for Z:.
[[nodiscard]] int getdisk();

// True when the drive (0 for A:) is mounted.
[[nodiscard]] bool isValidDrive(int drive);

// Resolves a DOS name against the current drive and directory into a
// complete upper-case path of at most kMaxPath - 1 characters: the drive
// letter, a colon, the path with "." and ".." applied, no trailing backslash
// except on a root. Forward slashes count as backslashes. Returns 0, or -1
// when a relative name names an invalid drive, a ".." climbs above the root
// or the result does not fit.
[[nodiscard]] int fullpath(std::string_view name, std::string& result);

// The parts of a DOS path, each cut to its maximum.
struct PathParts {
  std::string drive;      // letter and colon, or empty
  std::string directory;  // backslash first and last, at most kMaxDir
  std::string name;       // at most 8 characters
  std::string extension;  // the dot and at most 3 characters, or empty
};

// Splits a DOS path into its parts (the extension starts at the last dot
// of the last component); wildcards stay in name and extension.
void fnsplit(std::string_view path, PathParts& parts);

// The complete DOS name of the running executable, as DOS would pass it in
// argument 0; argv0 is the host's argument 0, used when nothing better is
// known.
[[nodiscard]] std::string programName(const char* argv0);

// ---- Find service --------------------------------------------------------

#pragma pack(push, 1)
// The DOS find record.
struct ffblk {
  char ff_reserved[21];    // state of the search, kept by findfirst/findnext
  char ff_attrib;          // attribute byte of the match
  std::uint16_t ff_ftime;  // hours 15-11, minutes 10-5, seconds/2 4-0
  std::uint16_t ff_fdate;  // years since 1980 15-9, month 8-5, day 4-0
  std::int32_t ff_fsize;   // size in bytes
  char ff_name[13];        // NAME.EXT, NUL-terminated
};
#pragma pack(pop)
static_assert(sizeof(ffblk) == 43);

// Starts a search for pattern (a DOS path whose last component may hold
// * and ?) with the attribute mask; fills blk with the first match.
// Returns 0 on a match, -1 when there is none. Matches are regular files and
// directories only: "." and ".." first (not in a drive root), then the
// entries in byte order of their host names. A directory's size is 0. The
// search keeps its state in blk alone; a search left unfinished holds
// nothing. blk is packed: copy a field before binding a reference to it.
[[nodiscard]] int findfirst(std::string_view pattern, int mask, ffblk& blk);

// Continues the search that blk holds. Returns 0 on a match, -1 at the end.
[[nodiscard]] int findnext(ffblk& blk);

// ---- Text files ----------------------------------------------------------

// What one read of a text file takes: a file read on its own takes large
// blocks, which spare calls to the host on a large file; the readers of a
// search on many threads take smaller ones, down to kReadBlockInFlight, so
// that their buffers stay small together.
inline constexpr std::size_t kReadBlock = std::size_t{256} * 1024;
inline constexpr std::size_t kReadBlockInFlight = std::size_t{32} * 1024;

// A file opened by its complete DOS name and read in text mode: carriage
// returns are dropped wherever they stand, Control-Z ends the file.
class TextFile {
 public:
  explicit TextFile(std::size_t readSize = kReadBlock);
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Opens the file; false when it cannot be opened (the file is then
  // treated as empty).
  [[nodiscard]] bool open(std::string_view dosName);
  // Opens the file that entry of a walk's directory shows (platform/walk.h),
  // on any thread: kLacking where it could not be for want of a
  // descriptor, which a later try may have.
  enum class Opened { kYes, kNot, kLacking };
  [[nodiscard]] Opened openListed(const WalkDirectory& directory, std::uint32_t entry);
  void close();

  // Fills the attribute byte, time, date and size of record as the find
  // service would show them, from the status of the file opened; false when
  // none is open or its listing opened it (its entry has them already).
  [[nodiscard]] bool findData(ffblk& record);

  // Reads the next line as the run time's line input would into a buffer of
  // maxChars + 1 bytes: the characters up to a line feed, which is consumed
  // and not stored, at most maxChars of them. line stays valid until the
  // next call. Returns false at the end of the file (or on a read error)
  // before any character.
  [[nodiscard]] bool readLine(std::string_view& line, std::size_t maxChars);

  // Reads the next piece of the file for a caller that splits lines itself:
  // whole lines, each ending in a line feed but the file's last one; only a
  // single line longer than the block (the read size) is handed out in
  // pieces.
  // text stays valid until the next call. Returns false at the end of the
  // file. Do not mix with readLine on one file.
  [[nodiscard]] bool readText(std::string_view& text);

  // True once the piece handed out last is known to end the file.
  [[nodiscard]] bool atEnd() const;

  // For a reader that mostly stops within the first lines of a file: the
  // first read of each file then takes a small part only (8 KiB).
  void setEarlyStops(bool likely);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// ---- Console -------------------------------------------------------------

// Flushes standard output, then reads one key without echo and without
// waiting for Enter: Enter arrives as 13, Control-C as 3. When standard
// input is not a terminal the next byte is the key and the end of the input
// counts as Control-C.
[[nodiscard]] int getch();

// True when standard output is a terminal.
[[nodiscard]] bool stdoutIsTerminal();

enum class OutputStream { kStandardOutput, kStandardError };

// True when the stream is the null device: what is written there is thrown
// away unseen, so writing it can be spared.
[[nodiscard]] bool discardsOutput(OutputStream stream);

// ---- Start-up and standard output ----------------------------------------

// Sets the process up as the program needs it; call it first, before
// anything is read or written. The C++ streams no longer share the C
// library's buffers, and std::cout writes to standard output through the
// layer, buffered until flushed. A write that fails ends the program there:
// a reader that went away ends it quietly, as SIGPIPE does, whatever the
// parent left SIGPIPE at (commands run later get it at its default too);
// any other failure writes "Cannot write standard output: " and the cause
// on standard error and takes the abnormal-termination path. A standard
// stream that is closed at the call is held by a descriptor that cannot be
// used, so that no file opened later takes its place.
void startUp();

// Standard error for progress shown in passing, such as a spinner: what is
// written goes out at once on a terminal; elsewhere it is held and written
// in one piece later, at a flush at least 0.1 s after the last write, when
// 4 KiB are held, and always before anything else reaches standard output
// or standard error, before a key is read or a command runs and at every
// end of the program. So each stream, and a file or pipe both go to, gets
// the bytes in the order written; into the pipe that standard output goes
// to as well, they are held in standard output's buffer. Use it on the
// thread that writes standard output.
[[nodiscard]] std::ostream& progressOutput();

// ---- Commands, environment, exit ----------------------------------------

// Runs a command line synchronously through the command interpreter (or
// the layer's own XCOPY), after flushing standard output. The interpreter
// runs as `interpreter -c text vesk path...`: every DOS path of the line is
// handed over as the host path in an argument of its own, and text refers to
// it where the DOS path stood, so that no host name is read as shell text.
// A DOS path takes in the existing entries it names, then runs on up to a
// character that quotes, substitutes or separates for the shell; the text
// after it stays the line's own. A line holding a DOS path whose shell text
// is not all of the understood kinds is not run: standard error gets
// "Command not run: the shell text around %f is not understood: " and what
// was not. Returns -1 when the line was not run (too long, no interpreter,
// not understood); otherwise the command's result, which callers ignore.
int system(std::string_view commandLine);

// The directory that copies go below (the copy action's destination, a DOS
// name). XCOPY reaches it as named, links and all, but follows no link
// below it, whether the directory there existed or XCOPY made it: such a
// copy is refused. A destination XCOPY is given outside this directory
// counts as named as a whole, and so does every one while none is set (an
// empty name sets none).
void setCopyDestination(std::string_view dosDir);

// The value of an environment variable; empty when it is not set.
[[nodiscard]] std::string getenv(std::string_view name);

// The number of processors the process may run on (at least 1).
[[nodiscard]] int processorCount();

// Flushes standard output, restores the terminal, writes "Abnormal program
// termination" and an end of line to standard error and exits with
// status 3, without static clean-up.
[[noreturn]] void abnormalTermination();

}  // namespace platform
