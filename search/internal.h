// Shared by the search driver's files: the program-wide state and the
// reading of the options into it.
#pragma once

#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "foundation/console.h"
#include "pcfile/pcfile.h"
#include "regex/regexp.h"

namespace parmlist {
class oParameterList;
}

namespace search {

// Exit statuses of a run that ends normally.
constexpr int kStatusMatched = 0;
constexpr int kStatusNoMatch = 1;
constexpr int kStatusUsage = 2;

// The program-wide settings and counters, read by the search and the
// actions on matching files.
struct State {
  std::string currentLine;      // the line of the current file being tested
  std::string searchString;     // upper-cased under -i
  std::string copyDestination;  // empty: no copy action
  std::string editCommand;      // empty: no edit action
  std::string exCommand;        // empty: no command action
  std::unique_ptr<regex::Regexp> regex;  // the search string compiled under -x
  std::unique_ptr<pcfile::oFATEntryName> wildcard;  // expanded to a complete name
  foundation::oActivityIndicator activity{"|/-\\", &std::cerr};  // ticked per file
  int ignoreCase = 0;         // -i
  int regularExpression = 0;  // -x
  int skipBinary = 0;         // -b
  int debug = 0;              // -d
  int recursive = 0;          // -r
  int lineNumbers = 0;        // -n
  int fileNamesOnly = 0;      // -f
  int noTotals = 0;           // -t
  // Standard output is the null device and no action asks anything: the
  // report is not written, and a file is read only up to its first match.
  bool reportDiscarded = false;
  // Line numbers are shown (-n) or may go into a command (%l): the lines in
  // front of a match are counted.
  bool countLines = true;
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

// Searches the files of one directory that match the wildcard's file name
// and reports each matching file; fits the visitor of the tree walk.
void searchDirectory(pcfile::oPCDirectory* directory);

// 1 for the extensions of object and executable files (OBJ, EXE, LIB, DLL,
// any case; given without the dot), else 0.
[[nodiscard]] int isBinaryExtension(const std::string& extension);

// The header of a matching file: the name, dots up to column 47 (or a line
// break and 47 dots for a name of 48 to 79), the description, an end of line.
void printFileHeader(const std::string& name, const std::string& description,
                     std::ostream& out);

// What the actions on one matching file work from.
struct ActionInputs {
  const pcfile::oFATEntryName& file;  // the matching file
  std::int32_t firstMatchLine;        // %l
  std::int32_t firstMatchColumn;      // %c
};

// The actions on a matching file (copy, edit, command), each when its
// setting is non-empty; run after its count line while the file is open.
void runActions(const ActionInputs& inputs);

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
