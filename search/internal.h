// Shared by the search driver's files: the program-wide state, the reading
// of the options into it, the parts of the search of a directory (the
// finder of a fixed text, the line counting, the line scanner with its
// sinks) and the actions on matching files.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/console.h"
#include "pcfile/pcfile.h"
#include "platform/platform.h"
#include "regex/regexp.h"
#include "vectors/vectors.h"

namespace parmlist {
class oParameterList;
}

namespace search {

class ParallelSearch;
class ThreadStarter;

// Exit statuses of a run that ends normally.
constexpr int kStatusMatched = 0;
constexpr int kStatusNoMatch = 1;
constexpr int kStatusUsage = 2;

// The program-wide settings and counters, read by the search and the
// actions on matching files.
struct State {
  std::string searchString;     // upper-cased under -i
  std::string copyDestination;  // empty: no copy action
  std::string editCommand;      // empty: no edit action
  std::string exCommand;        // empty: no command action
  // The search string compiled under -x; the wildcard expanded to a
  // complete name; the spinner, ticked per file.
  std::unique_ptr<regex::Regexp> regex;
  std::unique_ptr<pcfile::oFATEntryName> wildcard;
  foundation::oActivityIndicator activity{"|/-\\", &platform::progressOutput()};
  int ignoreCase = 0;         // -i
  int regularExpression = 0;  // -x
  int skipBinary = 0;         // -b
  int debug = 0;              // -d
  int recursive = 0;          // -r
  int lineNumbers = 0;        // -n
  int fileNamesOnly = 0;      // -f
  int noTotals = 0;           // -t
  std::int32_t filesSearched = 0;
  std::int32_t filesMatched = 0;
};

extern State state;

// Looks up an environment variable; empty when it is not set.
using Environment = std::function<std::string(std::string_view)>;

// Writes the usage text to standard output.
void showUsage();

// Takes the search string, the switches and the keyword values (with their
// environment fallbacks) from a list that has the search string and the
// wildcard.
void readOptions(const parmlist::oParameterList& parameters, State& into,
                 const Environment& environment);

// Hints for a command line that a Unix shell misled, each one line for
// standard error without its line break, or empty when there is nothing to
// tell. The search string and the wildcard are followed by more names (the
// shell expanded an unquoted wildcard; all but the first are ignored):
[[nodiscard]] std::string ignoredNamesHint(const parmlist::oParameterList& parameters);
// An argument after argv[0] that begins with '/', holds a further '/' and is
// none of the keywords /COPY, /EDIT and /EX: a host path, which the command
// line reads as a keyword.
[[nodiscard]] std::string hostPathHint(const std::vector<std::string>& args);

// ---- The finder of a fixed text -------------------------------------------

constexpr std::size_t kNotFound = std::string_view::npos;

// The ways the vector loops of the finder and the line counting can run,
// narrowest first, and those this processor has (vectors/vectors.h).
using vectors::VectorPath;
using vectors::vectorPaths;
using vectors::widestVectorPath;

// Finds a fixed text, under -i (the text upper-cased) also in any mix of
// cases: a vector of places at a time where the path allows, those where
// the first and the last character of the text stand compared in full, and
// Horspool's method (the skips worked out once) for the rest.
class Finder {
 public:
  // path: one of vectorPaths().
  Finder(std::string text, bool anyCase, VectorPath path);

  // Where the text first occurs in line: 0 for an empty text, kNotFound
  // when it does not occur.
  [[nodiscard]] std::size_t find(std::string_view line) const;
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  [[nodiscard]] std::size_t findVector(const char* begin, std::size_t size, std::size_t& at) const;
  [[nodiscard]] bool foldsCase(char c) const;
  [[nodiscard]] char caseBit(char c) const { return static_cast<char>(foldsCase(c) ? 0x20 : 0); }

  std::string text_;
  bool anyCase_;
  const vectors::Loops* loops_;
  char first_ = 0, firstBit_ = 0;  // for the vector loops
  char last_ = 0, lastBit_ = 0;
  std::array<std::size_t, 256> skip_{};
};

// ---- Lines ---------------------------------------------------------------

// A line longer than 1024 characters (what a read into a buffer of 1026
// bytes cannot hold whole with its line feed) ends the search of its file.
using vectors::kLongestLine;

// Counts the lines that start in [from, to) of a piece, where to is a line
// start or the piece's end, and checks that none is longer than 1024
// characters. Adds them to lineNumber; on a long line, lineNumber becomes
// its number and the result is false.
[[nodiscard]] bool skipLines(std::string_view piece, std::size_t from, std::size_t to,
                             std::int32_t& lineNumber, VectorPath path);

// The same check without the count, for when no line number is shown or
// used: true when no line that starts in [from, to) is longer than 1024
// characters.
[[nodiscard]] bool withinLineLimit(std::string_view piece, std::size_t from, std::size_t to,
                                   VectorPath path);

// ---- The line scanner ----------------------------------------------------

// Takes the matching lines of a file from the scanner.
class MatchSink {
 public:
  virtual ~MatchSink() = default;

  // A matching line: its number (from 1; 0 when lines are not counted),
  // its text and the column value of the search mode. False when the rest
  // of the file is not wanted.
  [[nodiscard]] virtual bool matched(std::int32_t line, std::string_view text,
                                     std::int32_t column) = 0;
};

// Which matching lines need their numbers: those shown (-n without -f),
// only a file's first (its number goes into a command as %l), or none; the
// lines in front of the others are only measured, not counted.
enum class LineNumbers { kNone, kFirstMatch, kEveryMatch };

// Tests the lines of a file in the search mode in force: exact, -i or -x.
// Built once for a run; the text of each file arrives in pieces of whole
// lines (platform::TextFile::readText).
class LineScanner {
 public:
  // regex: the compiled pattern under -x (stays owned by the caller), else
  // null; numbers: the matching lines whose numbers are wanted; path: one
  // of vectorPaths().
  LineScanner(std::string_view searchString, bool ignoreCase, const regex::Regexp* regex,
              LineNumbers numbers, VectorPath path = widestVectorPath());

  // Before the first piece of each file.
  void startFile() {
    lineNumber_ = 0;
    counting_ = numbers_ != LineNumbers::kNone;
  }

  // Scans one piece, the file's last when last is set, and hands each
  // matching line to the sink. False when the rest of the file need not be
  // read: a line longer than 1024 characters ends the file there, or the
  // sink wants no more.
  [[nodiscard]] bool scan(std::string_view piece, bool last, MatchSink& sink);

 private:
  // Where the line that holds at starts; from is a line start before it.
  [[nodiscard]] static std::size_t lineStartOf(std::string_view piece, std::size_t from,
                                               std::size_t at);
  // Tests the line that starts at p, where the fixed text occurs at next
  // (for a pattern without one, next is p), and moves p to the next line;
  // false when the line is too long or the sink wants no more.
  [[nodiscard]] bool testLine(std::string_view piece, std::size_t& p, std::size_t next,
                              MatchSink& sink);
  [[nodiscard]] bool pass(std::string_view piece, std::size_t from, std::size_t to);
  [[nodiscard]] std::int32_t column(std::string_view line, std::size_t at) const;

  const regex::Regexp* regex_;
  bool ignoreCase_;
  LineNumbers numbers_;
  bool counting_ = false;  // the lines of the current file are being counted
  VectorPath path_;
  Finder finder_;
  std::int32_t lineNumber_ = 0;
};

// ---- The report and the directory search ---------------------------------

// What the search of one file found, for its count line and its actions;
// firstMatchLine is 0 where no line number is wanted (LineNumbers).
struct FileMatches {
  std::int32_t matchedLines = 0;
  std::int32_t firstMatchLine = 1;
  std::int32_t firstMatchColumn = 1;
};

// A sink for the files of a run: told where each file begins and ends, it
// keeps what the file's search found.
class FileSink : public MatchSink {
 public:
  virtual void beginFile(pcfile::oPCFile& entry) = 0;
  // After the file's last line was read, before its actions.
  virtual void endFile() = 0;
  [[nodiscard]] const FileMatches& found() const { return found_; }

 protected:
  FileMatches found_;
};

// Writes the report of each matching file: the blank line and the header
// at its first match, its matching lines and its count line, in the forms
// the switches ask for.
class ReportSink final : public FileSink {
 public:
  ReportSink(State& settings, std::ostream& out) : settings_(settings), out_(out) {}
  void beginFile(pcfile::oPCFile& entry) override;
  [[nodiscard]] bool matched(std::int32_t line, std::string_view text,
                             std::int32_t column) override;
  void endFile() override;

 private:
  State& settings_;
  std::ostream& out_;
  pcfile::oPCFile* entry_ = nullptr;
  std::string text_;  // a line as written, kept to spare its allocation
};

// For a report no one sees (standard output is the null device, no action
// asks anything): keeps the first match only, which ends the file.
class FirstMatchSink final : public FileSink {
 public:
  void beginFile(pcfile::oPCFile&) override { found_ = {}; }
  [[nodiscard]] bool matched(std::int32_t line, std::string_view text,
                             std::int32_t column) override;
  void endFile() override {}
};

// Which matching lines of a run need their numbers.
[[nodiscard]] LineNumbers wantedNumbers(const State& state, bool reportDiscarded);

// The sink of a run's files: the report written to out, or only the first
// match of each file when the report is discarded.
[[nodiscard]] std::unique_ptr<FileSink> makeFileSink(State& state, bool reportDiscarded,
                                                     std::ostream& out);

// Gives an entry listed without its find data the data of its file, just
// opened by reader, as the file's header in the report shows them.
void takeFindData(pcfile::oPCFile& entry, platform::TextFile& reader);

// The search of the directories of one run, with what it needs made once:
// the scanner, the sink and the reader, or the workers of a parallel run.
class DirectorySearch {
 public:
  // reportDiscarded: standard output is the null device and no action asks
  // anything, so the report is not written and a file is read only up to
  // its first match. threads: how many threads search, started by starter
  // (the host's threads where none is given).
  DirectorySearch(State& state, bool reportDiscarded, int threads = 1,
                  ThreadStarter* starter = nullptr);
  ~DirectorySearch();
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;

  // Searches the files of one directory that match the wildcard's file
  // name and reports each matching file; called for the wildcard's
  // directory and, as the visitor of the tree walk, for those below.
  void searchDirectory(pcfile::oPCDirectory* directory);

  // Searches the directory and, with -r, those below it, and reports every
  // file before it returns or raises.
  void searchTree(const std::string& start);

 private:
  void searchFile(pcfile::oPCFile& entry);
  void walk(const std::string& start);
  // The debug line before the files of a directory.
  void announceDirectory();
  // True for a file that -b leaves out.
  [[nodiscard]] bool skipped(const pcfile::oPCFile& entry) const;

  State& state_;
  LineScanner scanner_;
  std::unique_ptr<FileSink> sink_;
  platform::TextFile reader_;
  // The entry of the file searched now, one file at a time, each made in
  // the room of the one before.
  std::optional<pcfile::oPCFile> entry_;
  std::unique_ptr<ParallelSearch> parallel_;
};

// 1 for the extensions of object and executable files (OBJ, EXE, LIB, DLL,
// any case; given without the dot), else 0.
[[nodiscard]] int isBinaryExtension(const std::string& extension);

// The header of a matching file: the name, dots up to column 47 (or a line
// break and 47 dots for a name of 48 to 79), the description, an end of line.
void printFileHeader(const std::string& name, const std::string& description, std::ostream& out);

// What the actions on one matching file work from.
struct ActionInputs {
  const pcfile::oFATEntryName& file;  // the matching file
  std::int32_t firstMatchLine;        // %l
  std::int32_t firstMatchColumn;      // %c
};

// The actions on a matching file (copy, edit, command), each when its
// setting is non-empty; run after its count line while the file is open.
void runActions(const ActionInputs& inputs);

// True when any action is set: each one asks about every matching file.
[[nodiscard]] bool hasActions(const State& settings);

// True when the command action takes the line of a file's first match
// (%l, in either case).
[[nodiscard]] bool usesFirstMatchLine(const State& settings);

// A placeholder of a command template ("%f") and the text that takes its
// place.
struct Placeholder {
  std::string_view name;
  std::string value;
};

// Replaces every occurrence of the placeholders, found without regard to
// case, in one pass from left to right; inserted text is never looked at
// again, so a value holding a placeholder stays as it is. Where two could
// start at the same place, the earlier one in the table wins.
void replacePlaceholder(std::string& command, std::span<const Placeholder> placeholders);

}  // namespace search
