// The program's entry on the built binary: banner, usage text, option
// warnings and the reports of a command line that cannot be read.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "foundation/exception.h"
#include "parmlist/parmlist.h"
#include "support.h"

namespace {

// Runs the built binary on fixed command lines and compares standard output after the banner,
// standard error and exit status with exact expected values. Each test fills a table of cases and
// hands every row to one runner, which starts the program in a fresh empty directory. Expected
// text is either a literal here or, for some unreadable command lines, built in the test process
// by the parameter list class itself. The usage text is matched byte for byte, so the trailing
// blanks in it count.
const char* const kUsage =
    "Syntax:  VESK options string wildcard /EX=command\n"
    "\n"
    "Options can be: \n"
    "  -i   Ignore Case \n"
    "  -f   File Names Only - No matched lines\n"
    "  -r   Recursive (all sub-directories) \n"
    "  -n   Include Line Numbers \n"
    "  -t   File Names Only - no total lines\n"
    "  -x   Use UNIX Regular Expressons \n"
    "  -b   Ignore Binary Files (OBJ, DLL, EXE, LIB)\n"
    "\n"
    "  /EX= specify any command (os2 command) such as\n"
    "       vesk include *.cpp \"/EX=START EPM\"     \n"
    "\n"
    "       You can use %f %d %l and %c to filter in \n"
    "       the file name, directory name, line number, \n"
    "       or column number.\n"
    "\n"
    "       You can specify a command as the environment \n"
    "       variable VESK_EX instead of retyping the same \n"
    "       /EX command over and over. For example: \n"
    "\n"
    "       SET VESK_EX=QEDIT %f -n%l  <- in config.sys\n"
    "       vesk include *.cpp /ex \n"
    "       vesk include *.cpp /ex=newcommand <- overrides env variable\n"
    "\n"
    "\n"
    "Examples : \n"
    "   VESK include *.cpp \n"
    "       Search for word include in all CPP \n"
    "\n"
    "   VESK -irf xhandle *.?pp     or \n"
    "   VESK -i -r -f xhandle *.?pp \n"
    "       Search for xhandle in all files ending \n"
    "       with PP (hpp, cpp, xpp) and search all \n"
    "       sub-directories as well. Only show the \n"
    "       file names that match (no text).       \n";

const std::string kAbnormal = "Abnormal program termination\n";
// Must stay below kAbnormal: both are initialized at run time, in the order they are defined in
// this file.
const std::string kUnknown = "An unknown exception occurred\n" + kAbnormal;

// The report the program gives for the exception that reading args raises.
std::string reportFor(const std::vector<std::string>& args) {
  try {
    // Unlike Case::args, args here starts with the program's name, the same "VESK" that expectRun
    // passes as argument 0.
    const parmlist::oParameterList list(args);
  } catch (const foundation::oxException& e) {
    std::ostringstream out;
    e.report(out);
    return out.str() + "\n" + kAbnormal;
  }
  // Matches no real output, so a row whose arguments parse without an exception fails in
  // expectRun.
  return "no exception";
}

struct Case {
  std::vector<std::string> args;
  std::string out;  // after the banner
  std::string err;
  // In the tables below, 1 goes with a search that matched nothing, 2 with the usage text and 3
  // with an abnormal end.
  int status;
};

void expectRun(const Case& c) {
  const support::TempTree tree;
  support::RunOptions options;
  options.args = c.args;
  options.cwd = tree.root();
  // The program's name as DOS passes it.
  options.argv0 = "VESK";
  const support::RunResult result = support::run(support::veskBinary(), options);
  const std::string what = support::describe(options, result);
  EXPECT_EQ(support::afterBanner(result.out), c.out) << what;
  EXPECT_EQ(result.err, c.err) << what;
  EXPECT_EQ(result.status, c.status) << what;
}

}  // namespace

TEST(Entry, UsageWhenSearchStringOrWildcardIsMissing) {
  // Switches and keywords do not count as the search string or wildcard: the third row has four
  // arguments, but only "include" is left.
  const Case kCases[] = {
      {{}, kUsage, "", 2},
      {{"include"}, kUsage, "", 2},
      {{"-i", "-r", "/ex=edit", "include"}, kUsage, "", 2},
      {{"a=b", "include", "/x"}, kUsage, "", 2},  // a=b is a keyword
  };
  for (const auto& c : kCases) expectRun(c);

  // The host's own argument 0 does not change the outcome.
  support::RunOptions options;
  const support::RunResult result = support::run(support::veskBinary(), options);
  EXPECT_EQ(support::afterBanner(result.out), kUsage) << support::describe(options, result);
  EXPECT_EQ(result.status, 2);
}

TEST(Entry, ReadsOptionsAndWarnsOfIgnoreCaseWithRegularExpressions) {
  const std::string warning = "-i is not valid for Regular Expression Searches - Ignored!\n";
  // Nothing matches *.c in the empty tree: only the totals follow.
  const std::string kNone = " \nTotal files matched:  0\nTotal files searched: 0\n";
  // The warning appears once however the switches are combined, in either case or order or
  // repeated, and the search still runs.
  const Case kCases[] = {
      {{"-i", "-x", "foo", "*.c"}, kNone, warning, 1},
      {{"-XI", "foo", "*.c"}, kNone, warning, 1},
      {{"-i", "-x", "-x", "-I", "foo", "*.c"}, kNone, warning, 1},
      {{"-x", "foo", "*.c"}, kNone, "", 1},
      {{"-i", "foo", "*.c", "/ex", "=", "-"}, kNone, "", 1},
      {{std::string(100000, 'x'), "*.c", "-x"}, kNone, "", 1},
  };
  for (const auto& c : kCases) expectRun(c);
}

TEST(Entry, UnreadableCommandLineEndsAbnormally) {
  // Position matters for a lone quote: after other words it yields the parser's own report, as the
  // first argument the unknown exception.
  const Case kCases[] = {
      {{"foo", "\"*.c"}, "", reportFor({"VESK", "foo", "\"*.c"}), 3},
      {{"foo", "*.c", "\""}, "", reportFor({"VESK", "foo", "*.c", "\""}), 3},
      {{"foo", "", "*.c"}, "", kUnknown, 3},
      {{"foo", "*.c", "   "}, "", kUnknown, 3},
      {{"\"\"", "foo", "*.c"}, "", kUnknown, 3},
      {{"\"", "foo", "*.c"}, "", kUnknown, 3},
  };
  for (const auto& c : kCases) expectRun(c);
  // The rows above take their expected text from the same parser, so this line alone pins its
  // wording.
  EXPECT_NE(reportFor({"VESK", "foo", "\"*.c"}).find("Why       : No Ending Apostrophe Found\n"),
            std::string::npos);
}
