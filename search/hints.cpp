// Hints for a command line that a Unix shell has misled: one line on
// standard error each, beside output that stays as it is.
#include <string>
#include <string_view>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/fmtnum.h"
#include "parmlist/parmlist.h"
#include "search/hints.h"

namespace search {

namespace {

constexpr std::string_view kKnownKeywords[] = {"/COPY", "/EDIT", "/EX"};

// Names a host path would be read as: a keyword beginning with '/' that the
// program does not know and that holds a further '/'.
bool looksLikeHostPath(std::string_view argument) {
  const std::string text = foundation::strip(argument);
  if (text.size() < 2 || text[0] != '/' || text.find('/', 1) == std::string::npos) return false;
  const std::string keyword = foundation::toUpper(std::string_view(text).substr(0, text.find('=')));
  for (const std::string_view known : kKnownKeywords)
    if (keyword == known) return false;
  return true;
}

}  // namespace

std::string ignoredNamesHint(const parmlist::oParameterList& parameters) {
  // The program path, the search string and the wildcard come first.
  const int ignored = parameters.countNonKeywordParameters() - 3;
  if (ignored <= 0) return {};
  const std::string count = foundation::oFormattedNumber(ignored, -1, 1, ' ', -1).getText();
  return "vesk: " + count +
         (ignored == 1 ? " more name follows the wildcard and is ignored"
                       : " more names follow the wildcard and are ignored") +
         "; quote the wildcard ('*.cpp') so that the shell leaves it to vesk";
}

std::string hostPathHint(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!looksLikeHostPath(args[i])) continue;
    const std::string path = foundation::strip(args[i]);
    std::string hint = "vesk: " + path;
    hint += " is read as a keyword; reach host paths through a drive, as in 'Z:";
    hint += path;
    hint += '\'';
    return hint;
  }
  return {};
}

}  // namespace search
