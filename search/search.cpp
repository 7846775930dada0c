// Program entry and options.
#include "search/search.h"

#include <iostream>
#include <string>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/console.h"
#include "foundation/exception.h"
#include "parmlist/parmlist.h"
#include "platform/platform.h"
#include "search/internal.h"

namespace search {

using foundation::endLine;

State state;

namespace {

// Trailing blanks are part of the lines.
constexpr const char* kUsage[] = {
    "Syntax:  VESK options string wildcard /EX=command",
    "",
    "Options can be: ",
    "  -i   Ignore Case ",
    "  -f   File Names Only - No matched lines",
    "  -r   Recursive (all sub-directories) ",
    "  -n   Include Line Numbers ",
    "  -t   File Names Only - no total lines",
    "  -x   Use UNIX Regular Expressons ",
    "  -b   Ignore Binary Files (OBJ, DLL, EXE, LIB)",
    "",
    "  /EX= specify any command (os2 command) such as",
    "       vesk include *.cpp \"/EX=START EPM\"     ",
    "",
    "       You can use %f %d %l and %c to filter in ",
    "       the file name, directory name, line number, ",
    "       or column number.",
    "",
    "       You can specify a command as the environment ",
    "       variable VESK_EX instead of retyping the same ",
    "       /EX command over and over. For example: ",
    "",
    "       SET VESK_EX=QEDIT %f -n%l  <- in config.sys",
    "       vesk include *.cpp /ex ",
    "       vesk include *.cpp /ex=newcommand <- overrides env variable",
    "",
    "",
    "Examples : ",
    "   VESK include *.cpp ",
    "       Search for word include in all CPP ",
    "",
    "   VESK -irf xhandle *.?pp     or ",
    "   VESK -i -r -f xhandle *.?pp ",
    "       Search for xhandle in all files ending ",
    "       with PP (hpp, cpp, xpp) and search all ",
    "       sub-directories as well. Only show the ",
    "       file names that match (no text).       ",
};

// The keyword's value as typed (upper-cased for upper), or the variable's
// value when the keyword has none.
std::string keywordValue(const parmlist::oParameterList& parameters, std::string_view keyword,
                         std::string_view variable, bool upper, const Environment& environment) {
  std::string value = parameters.find(keyword)->getValue();
  if (upper) foundation::upperInPlace(value);
  return value.empty() ? environment(variable) : value;
}

// The argument vector with the program's own DOS name in entry 0.
std::vector<std::string> arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) args.emplace_back(argv[i]);
  if (!args.empty()) args[0] = platform::programName(argv[0]);
  return args;
}

int runSearch(const std::vector<std::string>& args) {
  const parmlist::oParameterList parameters(args);
  if (parameters.countNonKeywordParameters() < 3) {
    showUsage();
    return kStatusUsage;
  }
  readOptions(parameters, state, platform::getenv);

  // Here follow, once the file-system model is in place: with -d, the dump
  // of the wildcard's name and the search string; the search of the
  // wildcard's directory and, with -r, of every directory below it; and the
  // totals of files matched and searched.
  return state.filesMatched > 0 ? kStatusMatched : kStatusNoMatch;
}

}  // namespace

void showUsage() {
  for (const char* line : kUsage) std::cout << line << endLine;
}

void readOptions(const parmlist::oParameterList& parameters, State& into,
                 const Environment& environment) {
  into.searchString = parameters.getNonKeywordParameter(1)->getValue();
  // Here the wildcard (positional parameter 2) is expanded to a complete
  // name; an invalid one raises.

  into.ignoreCase = parameters.contains("-i");
  into.debug = parameters.contains("-d");
  into.recursive = parameters.contains("-r");
  into.fileNamesOnly = parameters.contains("-f");
  into.lineNumbers = parameters.contains("-n");
  into.noTotals = parameters.contains("-t");
  into.regularExpression = parameters.contains("-x");
  into.skipBinary = parameters.contains("-b");

  if (into.regularExpression) {
    if (into.ignoreCase) {
      std::cerr << "-i is not valid for Regular Expression Searches - Ignored!" << endLine;
      into.ignoreCase = 0;
    }
    // Here the search string, in the case it was typed in, is compiled to
    // the pattern; a malformed one raises.
  }

  if (parameters.contains("/COPY")) {
    into.copyDestination = keywordValue(parameters, "/COPY", "VESK_COPY", true, environment);
    // Here the destination is checked to be an existing directory; if it is
    // not, the program reports "Invalid Destination Directory Specified for
    // COPY parameter" on standard error and ends abnormally.
  }
  if (parameters.contains("/EDIT"))
    into.editCommand = keywordValue(parameters, "/EDIT", "VESK_EDIT", false, environment);
  if (parameters.contains("/EX"))
    into.exCommand = keywordValue(parameters, "/EX", "VESK_EX", false, environment);

  if (into.ignoreCase) foundation::upperInPlace(into.searchString);
}

int run(int argc, char** argv) {
  std::cout << "VESK Compiled " << __DATE__ << " at " << __TIME__ << endLine << endLine;
  try {
    return runSearch(arguments(argc, argv));
  } catch (const foundation::oxException& e) {
    e.report(std::cerr);
    std::cerr << endLine;
  } catch (...) {
    std::cerr << "An unknown exception occurred" << endLine;
  }
  platform::abnormalTermination();
}

}  // namespace search
