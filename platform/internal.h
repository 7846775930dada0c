// Pieces shared by the host layer's files: the drive table, the cached
// directory listings with their DOS names, and the mapping of DOS paths to
// host paths. Included only by platform/ and its tests.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/findoptions.h"
#include "platform/snapshot.h"
#include "vectors/vectors.h"

struct stat;

namespace platform {

constexpr int kDrives = 26;

// c in upper case when it is an ASCII letter, else c as it is: DOS names
// and paths know no other case.
[[nodiscard]] constexpr char upperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// A file descriptor, closed when it goes out of scope.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_;
};

// ---- Host paths ---------------------------------------------------------------

// Opens a host path of any length: one the host cannot take in one call is
// opened a part at a time, each part relative to the directory before it.
// Links are followed as by open(2).
[[nodiscard]] UniqueFd openHost(const std::string& path, int flags);

// The status of a host path of any length, links followed; false when it
// has none.
[[nodiscard]] bool statHost(const std::string& path, struct stat& st);

// ---- Errors ----------------------------------------------------------------

// The text for an errno value, the one place where errno becomes words.
[[nodiscard]] std::string errorText(int error);

// ---- Short names -----------------------------------------------------------

// True when text (already upper case) is a DOS name: 1 to 8 name characters,
// optionally a dot and 1 to 3 extension characters, all from the DOS set.
[[nodiscard]] bool isValidShortName(std::string_view text);

// Gives each host name of one directory its DOS name. hostNames must be in
// byte order; the result has one name per host name, in the same order, or
// an empty string for an entry that could get none.
[[nodiscard]] std::vector<std::string> assignShortNames(
    const std::vector<std::string_view>& hostNames);

// ---- Wildcards ----------------------------------------------------------------

// A name or a wildcard in the blank-padded 11-character form: "*" fills the
// rest of its field with "?".
void toFields(std::string_view text, char out[kWildcardField]);

// True when the name (upper case) fits the pattern in field form, where "?"
// stands for any character, the padding blank included.
[[nodiscard]] bool matches(const char pattern[kWildcardField], std::string_view name);
// The same for a name already in field form.
[[nodiscard]] bool fieldsMatch(const char pattern[kWildcardField],
                               const char fields[kWildcardField]);

// ---- Text mode -------------------------------------------------------------

constexpr char kControlZ = 0x1A;

// The first carriage return or Control-Z in [from, stop), or stop: the bytes
// that text mode does not pass on as they are. Found on the widest vector
// path this processor has, or on the one given (for the tests).
[[nodiscard]] const char* findTextModeByte(const char* from, const char* stop);
[[nodiscard]] const char* findTextModeByte(const char* from, const char* stop,
                                           vectors::VectorPath path);

// ---- Find data -------------------------------------------------------------

// A host name that starts with a dot is hidden, as DOS shows it.
[[nodiscard]] inline bool isHiddenName(std::string_view hostName) {
  return !hostName.empty() && hostName.front() == '.';
}

// The find data of host entries from their status, for one thread at a
// time. Who we are (for the read-only bit) is asked at the first use. The
// last time conversion is kept: the entries of a tree often share their
// times, and the local time costs more than all else a listing does.
class FileDescriber {
 public:
  // Whether we may write what has the status st.
  [[nodiscard]] bool mayWrite(const struct stat& st);
  // The DOS time and date words of a host time, clamped to what they hold.
  void convertTime(const struct timespec& when, std::uint16_t& time, std::uint16_t& date);
  // The find data of a regular file with the status st: the archive bit,
  // read-only as the mode bits tell, hidden as the caller says (for a host
  // name that starts with a dot); the size clamped to 31 bits.
  void describeFile(const struct stat& st, bool hidden, char& attrib, std::uint16_t& time,
                    std::uint16_t& date, std::int32_t& size);
  // As when first used: who we are and the time zone are asked again.
  void reset();

 private:
  struct Identity {
    uid_t uid;
    std::vector<gid_t> groups;
  };
  const Identity& identity();

  std::optional<Identity> identity_;
  bool timeKnown_ = false;
  std::time_t seconds_ = 0;
  std::uint16_t time_ = 0, date_ = 0;
};

// ---- Listings ----------------------------------------------------------------
//
// The snapshots of directories (snapshot.h), read by a ListingReader
// (reader.h) and kept by the session's ListingCache (cache.h); the
// services below act on the cache of the session alive.

// Gives a file entry listed without its find data (kWithoutFindData) the
// data its host file shows now, in the listing itself; false when the file
// is gone or no longer a regular file, which the entry then shows too.
bool describeLater(const Listing& listing, const Entry& entry);

// The entry of a DOS name (upper case) in a listing, or null; "NAME."
// stands for "NAME" as in DOS.
[[nodiscard]] const Entry* lookupName(const Listing& listing, std::string_view name);
// The same, trying the place hint first (Listing::findDos).
[[nodiscard]] const Entry* lookupName(const Listing& listing, std::string_view name,
                                      std::uint32_t& hint);

// The files that a search about to start will show and its caller then
// reads: regular files fitting pattern (field form) that mask admits.
struct FilesToOpen {
  const char* pattern;
  int mask;
};

// The listing of a host directory, read again only when the directory
// changed since; null when it cannot be read. The pointer stays valid until
// the next call. A listing read with toOpen opens those files (up to a
// bound) and takes their find data from the open file. OpenedFiles
// (openedfiles.h) tells the whole life of such a file.
[[nodiscard]] const Listing* listDirectory(const std::string& hostDir,
                                           const FilesToOpen* toOpen = nullptr);

// Hands over the file that a listing opened when it was read, with its size
// at that time; false when the listing holds none for the entry (no longer,
// or never).
[[nodiscard]] bool takeOpenedFile(const Listing& listing, const Entry& entry, UniqueFd& fd,
                                  std::int64_t& size);

// Gives back a file that takeOpenedFile handed over, once it is read.
void returnOpenedFile(UniqueFd fd);

// As listDirectory, but a cached listing that the layer has not marked stale
// serves without asking the host whether the directory changed: for the
// directories passed on the way to another one.
[[nodiscard]] const Listing* cachedListing(const std::string& hostDir);

// A listing still held by the cache, by id; null when it was dropped.
[[nodiscard]] const Listing* listingById(std::uint32_t id);

// Marks every cached listing as stale (after the layer changed the tree).
void invalidateListings();

// Grows whenever a cached listing was replaced or dropped as stale, so that
// a remembered resolution through it may be out of date.
[[nodiscard]] std::uint64_t listingGeneration();

// Appends a name to a host path.
[[nodiscard]] std::string joinHost(std::string_view dir, std::string_view name);

// ---- Drives and DOS paths ------------------------------------------------------

// The host root of a drive (0 for A:), empty when it is not mounted.
[[nodiscard]] const std::string& driveRoot(int drive);

// A complete DOS name (as fullpath gives it) cut into drive and components.
struct DosPath {
  int drive = -1;
  std::vector<std::string> components;
};
[[nodiscard]] bool splitComplete(std::string_view complete, DosPath& path);

// The host directory and listing of a complete DOS directory name (for
// example D:\WORK or D:\). False when a component does not resolve to a
// directory. Without validate, the directory resolved last is taken from its
// cached snapshot without asking the host whether it changed; nothing the
// layer itself changed is missed, since that moves the generation on.
// toOpen passes to listDirectory for the directory itself.
[[nodiscard]] bool lookupDirectory(std::string_view dosDir, std::string& host,
                                   const Listing*& listing, bool validate = true,
                                   const FilesToOpen* toOpen = nullptr);

// The directory a findfirst pattern searches (as fullpath gives it) and
// the pattern's last component, the wildcard; false where findfirst would
// find nothing for want of a directory, or for one whose directory part
// is longer than kMaxDir.
[[nodiscard]] bool resolveSearchDirectory(std::string_view pattern, std::string& dir,
                                          std::string_view& wildcard);

// Resolves as many leading components of path as exist; host receives the
// host path of that prefix and the count is returned. When all resolve, entry
// points to the last one (null for a drive root).
[[nodiscard]] std::size_t resolvePrefix(const DosPath& path, std::string& host, const Entry*& entry,
                                        std::vector<std::string>* hostComponents = nullptr);

// The host name that a DOS name gets where no entry has it yet (a directory
// XCOPY makes, a path handed to a command): the DOS name in lower case.
[[nodiscard]] std::string newHostName(std::string_view dosName);

// The complete DOS name of a canonical host path on the valid drive whose
// root holds it most closely; false when no drive holds it or a component
// cannot be named.
[[nodiscard]] bool dosNameOfHost(const std::string& hostPath, std::string& dos);

// ---- Standard output ------------------------------------------------------------

// True when the host file (device and inode) is the regular file that
// standard output wrote to when startUp was called.
[[nodiscard]] bool isStandardOutput(std::uint64_t device, std::uint64_t inode);

// ---- Commands ------------------------------------------------------------------

// A command line as the interpreter is to read it: each unit is a byte of
// the line's own text, or kPathUnit + n for the n-th DOS path in it
// (counting from 0).
using ShellUnits = std::vector<int>;
constexpr int kPathUnit = 256;

// The interpreter's text for a command line, or why there is none.
struct ShellText {
  std::string text;
  std::string refusal;  // what was not understood; empty when the text is given
};

// Puts a reference to positional parameter n + 1 where path n stood, fitted
// to the quoting around it. The quoting is followed through a stated part
// of the shell's grammar only (shelltext.cpp lists it); units holding
// anything else, anywhere, are refused, as guessing could leave a host path
// bare. Units that hold no path give their text as it stands.
[[nodiscard]] ShellText shellText(const ShellUnits& units);

// The interpreter's -c text of a command line and the host paths of the
// DOS paths in it, its positional parameters; refusal as in ShellText.
struct InterpreterLine {
  std::string text;
  std::vector<std::string> paths;
  std::string refusal;
};
[[nodiscard]] InterpreterLine interpreterLine(std::string_view line);

// Runs the layer's XCOPY with the words of its command line (the first is
// XCOPY itself): reports the copy on the console and returns 0 when the file
// was copied, 1 when not. A copy whose permissions the file system refused
// is copied, with a line on standard error that says so.
[[nodiscard]] int runXcopy(const std::vector<std::string_view>& args);

// The host calls of XCOPY that file systems differ in. XCOPY makes them
// through copyCalls(), which holds hostCopyCalls() until a test puts in
// calls that fail as such a file system's do; it is changed only while no
// copy runs.
struct CopyCalls {
  // Opens a new file without a name in a directory (O_TMPFILE), to write.
  int (*openUnnamed)(int dirFd, mode_t mode);
  // Creates and opens a file to write under a name that nothing in the
  // directory has, not even a symbolic link.
  int (*createNamed)(int dirFd, const char* name, mode_t mode);
  // Sets the permissions of an open file (fchmod), which some removable
  // and network file systems refuse.
  int (*setMode)(int fd, mode_t mode);
};
[[nodiscard]] const CopyCalls& hostCopyCalls();
[[nodiscard]] CopyCalls& copyCalls();

// ---- Console -------------------------------------------------------------------

// Puts the terminal back as it was before a key was read in raw mode.
// Async-signal-safe; does nothing when the terminal is not raw.
void restoreTerminal();

}  // namespace platform
