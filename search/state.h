// The program-wide settings and counters of a run, and the reading of
// the options into them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/console.h"
#include "pcfile/pcfile.h"
#include "platform/platform.h"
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

}  // namespace search
