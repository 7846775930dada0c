// Hints on standard error for a command line that a Unix shell misled.
#pragma once

#include <string>
#include <vector>

namespace parmlist {
class oParameterList;
}

namespace search {

// Hints for a command line that a Unix shell misled, each one line for
// standard error without its line break, or empty when there is nothing to
// tell. The search string and the wildcard are followed by more names (the
// shell expanded an unquoted wildcard; all but the first are ignored):
[[nodiscard]] std::string ignoredNamesHint(const parmlist::oParameterList& parameters);
// An argument after argv[0] that begins with '/', holds a further '/' and is
// none of the keywords /COPY, /EDIT and /EX: a host path, which the command
// line reads as a keyword.
[[nodiscard]] std::string hostPathHint(const std::vector<std::string>& args);

}  // namespace search
