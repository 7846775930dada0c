// Program entry and options.
#include "search/search.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/console.h"
#include "foundation/exception.h"
#include "foundation/fmtnum.h"
#include "parmlist/parmlist.h"
#include "platform/platform.h"
#include "search/actions.h"
#include "search/directory.h"
#include "search/hints.h"
#include "search/parallel.h"
#include "search/state.h"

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

// An invalid copy destination ends the program before anything is searched.
void checkCopyDestination() {
  if (pcfile::isDirectoryName(state.copyDestination)) {
    platform::setCopyDestination(state.copyDestination);
    return;
  }
  std::cerr << endLine << "Invalid Destination Directory Specified for COPY parameter" << endLine;
  platform::abnormalTermination();
}

// The matched count is right-aligned to the width of the searched count.
void printTotals() {
  foundation::oFormattedNumber matched(state.filesMatched, -1, 1, ' ', -1);
  const foundation::oFormattedNumber searched(state.filesSearched, -1, 1, ' ', -1);
  matched.setWidth(searched.getWidth());
  std::cout << " \nTotal files matched:  " << matched << endLine;
  std::cout << "Total files searched: "
            << foundation::oFormattedNumber(state.filesSearched, -1, 1, ' ', -1) << endLine;
}

// A hint goes to standard error as a line of its own; an empty one is none.
void writeHint(const std::string& hint) {
  if (!hint.empty()) std::cerr << hint << endLine;
}

int runSearch(const std::vector<std::string>& args) {
  const parmlist::oParameterList parameters(args);
  const std::string hostPath = hostPathHint(args);
  if (parameters.countNonKeywordParameters() < 3) {
    showUsage();
    writeHint(hostPath);  // last, where it is seen below the usage text
    return kStatusUsage;
  }
  // Before anything is searched, as the warnings of the options are.
  writeHint(ignoredNamesHint(parameters));
  writeHint(hostPath);
  readOptions(parameters, state, platform::getenv);
  if (parameters.contains("/COPY")) checkCopyDestination();
  // What goes to the null device is never seen: writing it can be spared.
  // The prompts of the actions stay, with the report they belong to.
  const bool reportDiscarded =
      !hasActions(state) && platform::discardsOutput(platform::OutputStream::kStandardOutput);
  if (platform::discardsOutput(platform::OutputStream::kStandardError))
    state.activity = foundation::oActivityIndicator(nullptr, nullptr);

  if (state.debug) {
    state.wildcard->dump(std::cout);
    std::cout << endLine << "Search oString is " << state.searchString << endLine;
  }

  const std::string start = state.wildcard->getDriveAndDir();
  {
    // An action may change files not yet searched, and its prompts belong
    // to the report: then one file at a time.
    const int threads = hasActions(state) ? 1
                                          : searchThreads(platform::getenv("VESK_THREADS"),
                                                          platform::processorCount());
    DirectorySearch search(state, reportDiscarded, threads);
    search.searchTree(start);
  }
  state.wildcard.reset();
  state.regex.reset();
  printTotals();
  return state.filesMatched > 0 ? kStatusMatched : kStatusNoMatch;
}

}  // namespace

void showUsage() {
  for (const char* line : kUsage) std::cout << line << endLine;
}

void readOptions(const parmlist::oParameterList& parameters, State& into,
                 const Environment& environment) {
  into.searchString = parameters.getNonKeywordParameter(1)->getValue();
  into.wildcard =
      std::make_unique<pcfile::oFATEntryName>(parameters.getNonKeywordParameter(2)->getValue());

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
    into.regex = std::make_unique<regex::Regexp>(into.searchString);
  }

  if (parameters.contains("/COPY")) {
    into.copyDestination = keywordValue(parameters, "/COPY", "VESK_COPY", true, environment);
    // Checked by the caller: an invalid one ends the program.
  }
  if (parameters.contains("/EDIT"))
    into.editCommand = keywordValue(parameters, "/EDIT", "VESK_EDIT", false, environment);
  if (parameters.contains("/EX"))
    into.exCommand = keywordValue(parameters, "/EX", "VESK_EX", false, environment);

  if (into.ignoreCase) foundation::upperInPlace(into.searchString);
}

int run(int argc, char** argv) {
  platform::startUp();
  // The host layer's state of this run: its drives, listings and the
  // directory resolved last.
  const platform::Session session;
  // Standard output is flushed at every end of line on a terminal; into a
  // pipe or file its lines collect, and standard error, tied to it, flushes
  // it before each of its own writes, so the two keep their order.
  if (!platform::stdoutIsTerminal()) foundation::setLineFlush(false);
  std::cout << "VESK Compiled " << __DATE__ << " at " << __TIME__ << endLine << endLine;
  try {
    const int status = runSearch(arguments(argc, argv));
    std::cout.flush();  // a failure to write the last of it ends the run too
    return status;
  } catch (const foundation::oxException& e) {
    e.report(std::cerr);
    std::cerr << endLine;
  } catch (...) {
    std::cerr << "An unknown exception occurred" << endLine;
  }
  platform::abnormalTermination();
}

}  // namespace search
