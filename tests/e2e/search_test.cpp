// The search on the built binary: the report of matching files, the search
// modes and the reading rules, the tree walk, the totals and the /COPY check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "report.h"
#include "support.h"

namespace {

// Comes last on standard error in the cases here that end with status 3, after the line that names
// the cause; the tests append it to that message.
const std::string kAbnormal = "Abnormal program termination\n";

// Every fixture file is dated 7 March 1995, 18:05:42.
const std::time_t kWhen = support::localTime(1995, 3, 7, 18, 5, 42);
// The same moment as kWhen in the header's form: month, day and two-digit year, then a 12-hour
// clock whose last letter is p for the afternoon, so 18:05 reads 6:05p and the 42 seconds are
// dropped. The two constants must change together.
const char* const kWhenText = " 03/07/95  6:05p";

using support::sizeColumn;
using support::spinner;

// The header line of a matching file of the given size.
std::string header(const std::string& name, std::size_t size) { return support::header(name, size, kWhenText); }

// The totals as the given texts: the alignment is what is checked.
std::string totals(const std::string& matched, const std::string& searched) {
  // Both labels fill 22 columns, blanks included, so the numbers start in the same column. A
  // caller whose counts differ in width must pad the shorter one itself.
  return " \nTotal files matched:  " + matched + "\nTotal files searched: " + searched + "\n";
}

// A tree mounted as drive D; files are made with the fixed date.
struct Fixture {
  // Its root is drive D. Tests go to it directly for what put does not cover: empty directories,
  // file modes, host paths and reading a file back.
  support::TempTree tree;

  // The date is set after the content, because writing the file would set it to the present again.
  // The name is relative to the drive's root, so work/A.TXT is reported as D:\WORK\A.TXT.
  void put(const std::string& rel, const std::string& content) const {
    tree.file(rel, content);
    tree.mtime(rel, kWhen);
  }

  // Starts the program inside the tree, by default in work, which is why a bare wildcard such as
  // *.txt is reported under D:\WORK. The last two parameters are plain flags in a fixed order: one
  // pipe for both streams, then running as an unprivileged user.
  [[nodiscard]] support::RunResult run(std::vector<std::string> args, const std::string& cwd = "work",
                                       std::vector<std::string> env = {}, bool merge = false,
                                       bool asNobody = false) const {
    support::RunOptions options;
    options.args = std::move(args);
    options.env = std::move(env);
    // Added to the caller's entries rather than replacing them, so a case can set VESK_COPY and
    // still have its drive D.
    options.env.push_back("DOSDRIVES=D=" + tree.root());
    options.cwd = tree.path(cwd);
    options.mergeOutput = merge;
    options.asNobody = asNobody;
    return support::run(support::veskBinary(), options);
  }
};

// Checks a run's standard output after the banner, its standard error and
// its status; what labels the case.
void expectRun(const support::RunResult& r, const std::string& out, const std::string& err,
               int status, const std::string& what) {
  // None of the three checks stops the test, so a failure shows all that differs. A wrong report
  // also prints standard error, which usually names the reason.
  EXPECT_EQ(support::afterBanner(r.out), out) << what << "\n" << r.err;
  EXPECT_EQ(r.err, err) << what;
  EXPECT_EQ(r.status, status) << what;
}

// How many lines of a host file hold text, as the test reads them itself,
// and how many bytes the file gave.
struct LinesHolding {
  long lines = 0;
  // One is added per line for the line feed that getline removes, so a last line without one
  // counts a byte too many. That is close enough for the threshold it is compared with. A file
  // that cannot be opened leaves both counts at 0.
  std::size_t bytes = 0;
};
LinesHolding linesHolding(const std::string& path, const std::string& text) {
  LinesHolding found;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    found.bytes += line.size() + 1;
    // A line counts once however often it holds the text, as in the count the program reports.
    if (line.find(text) != std::string::npos) ++found.lines;
  }
  return found;
}

// Line 3 and line 12 hold "include".
std::string fooCpp() {
  std::string text;
  // Counts from 1 so that i is the number that -n prints: i = 3 gives "#include <f3.h>", which is
  // reported as "   3: #include <f3.h>".
  for (int i = 1; i <= 14; ++i)
    text += (i == 3 || i == 12) ? "#include <f" + std::to_string(i) + ".h>\n"
                                : "int v" + std::to_string(i) + ";\n";
  return text;
}

}  // namespace

// README.TXT holds the text too but lies outside the wildcard, so it must be missing from the
// report and from the count of 2 searched files. The lower-case *.cpp has to find the upper-case
// names.
TEST(Search, TypicalRunReportsTheMatchingFileAndTheTotals) {
  Fixture f;
  f.put("work/A.CPP", "nothing here\n");
  f.put("work/FOO.CPP", fooCpp());
  f.put("work/README.TXT", "include\n");
  const std::string out = " \n" + header("D:\\WORK\\FOO.CPP", fooCpp().size()) +
                          "   3: #include <f3.h>\n   12: #include <f12.h>\n"
                          "   < 2 lines matched your selection >\n" +
                          totals("1", "2");
  expectRun(f.run({"-n", "include", "*.cpp"}), out, spinner(2), 0, "typical");
}

// Each switch removes its own part of the report: -f the matching lines, -t the blank line in
// front and the count behind. With both, the header alone is left. The totals at the end stay in
// all forms, even with -t, and -FT shows that letters may be joined and in upper case.
TEST(Search, ReportFormsOfTheSwitches) {
  Fixture f;
  const std::string text = "one match\nnone\nmatch two\nmatch\n";
  f.put("work/M.TXT", text);
  f.put("work/N.TXT", "nothing\n");
  const std::string head = header("D:\\WORK\\M.TXT", text.size());
  const std::string lines = "   one match\n   match two\n   match\n";
  const std::string count = "   < 3 lines matched your selection >\n";
  const struct {
    std::vector<std::string> switches;
    std::string report;
  } kCases[] = {
      {{}, " \n" + head + lines + count},
      {{"-n"}, " \n" + head + "   1: one match\n   3: match two\n   4: match\n" + count},
      {{"-f"}, " \n" + head + count},
      {{"-t"}, head + lines},
      {{"-f", "-t"}, head},
      {{"-FT"}, head},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> args = c.switches;
    // The switches come first, then the text, then the wildcard.
    args.insert(args.end(), {"match", "*.txt"});
    expectRun(f.run(args), c.report + totals("1", "2"), spinner(2), 0, ::testing::PrintToString(c.switches));
  }
  // Nothing matches: only the totals, status 1; no file, no spinner.
  expectRun(f.run({"absent", "*.txt"}), totals("0", "2"), spinner(2), 1, "absent");
  // With no file to search the result is the same status 1 as with no match, but standard error
  // stays empty, since a spinner frame is written per file searched.
  expectRun(f.run({"match", "*.cpp"}), totals("0", "0"), "", 1, "no files");
}

// Each row is one file searched alone, so a rule that ends the file early or drops a character
// shows in the lines reported, in the status and in the matched total.
TEST(Search, ModesAndReadingRules) {
  // The limit is on both sides of these two: 1024 characters are still a line, 1025 end the file
  // there. The row with 1021 letters and "key" reaches exactly 1024 and must match.
  const std::string long1024(1024, 'y');
  const std::string long1025(1025, 'y');
  // Two -i rows guard against folding by simply ignoring bit 0x20. The characters `, { and 0xE1
  // differ from @, [ and 0xC1 in that bit alone, as 0x7F does from the underscore, yet none of
  // them may match. The x* row shows that the first match decides: in "a x" it is empty at
  // position 0 and does not count, in "xa" it is the x.
  const struct {
    const char* name;
    // The row with a NUL gives its length explicitly, 8 bytes here and 9 in the expected line,
    // because a string built from a plain literal would end at the NUL.
    std::string content;
    std::vector<std::string> args;
    std::string lines;  // the reported lines; empty when the file does not match
  } kCases[] = {
      {"exact is case-sensitive", "Key\nkey\n", {"key"}, "   key\n"},
      {"-i folds both sides", "Key\nkEY\nnone\n", {"-i", "KEY"}, "   Key\n   kEY\n"},
      {"-i folds in long lines", "a long line that holds the Key at its end\n", {"-i", "kEY"},
       "   a long line that holds the Key at its end\n"},
      {"-i with one letter", "q\nQ\nx\n", {"-i", "q"}, "   q\n   Q\n"},
      {"-i with two letters", "qz\nQz\nqa\n", {"-i", "QZ"}, "   qz\n   Qz\n"},
      {"-i with other characters between", "xa_b\nA_b\na-b\nA\x7F" "B\n", {"-i", "a_B"}, "   xa_b\n   A_b\n"},
      {"-i folds a to z only", "`{\xE1`{\xE1`{\xE1 and more\n", {"-i", "@[\xC1@[\xC1@[\xC1"}, ""},
      {"-x x* takes the empty match at 0", "a x\nxa\n", {"-x", "x*"}, "   xa\n"},
      {"-x x+ finds the later x", "a x\nb\n", {"-x", "x+"}, "   a x\n"},
      {"-x anchors at the end past a CR", "abc\r\nabcd\r\n", {"-x", "abc$"}, "   abc\n"},
      {"carriage returns are dropped", "a\rb\r\n", {"ab"}, "   ab\n"},
      {"Control-Z ends the file", "key 1\n\x1Akey 2\n", {"key"}, "   key 1\n"},
      {"a NUL is part of its line", std::string("a\0key\nb\n", 8), {"key"},
       std::string("   a\0key\n", 9)},
      {"a line of 1024 does not end the file", long1024 + "\nkey\n", {"key"}, "   key\n"},
      {"a line of 1024 holding the key", std::string(1021, 'y') + "key\n", {"key"},
       "   " + std::string(1021, 'y') + "key\n"},
      {"a line of 1025 ends the file", "key 1\n" + long1025 + "\nkey 2\n", {"key"}, "   key 1\n"},
      {"a longer line ends it too", "key 1\n" + long1025 + "key\nkey 2\n", {"key"},
       "   key 1\n"},
      {"the last line needs no line feed", "a\nkey", {"key"}, "   key\n"},
      {"an empty line is a line", "\n\nkey\n", {"-n", "key"}, "   3: key\n"},
  };
  for (const auto& c : kCases) {
    // A new tree for each row keeps F.TXT the only file the wildcard finds, so the searched total
    // is 1 throughout.
    Fixture f;
    f.put("work/F.TXT", c.content);
    std::vector<std::string> args = c.args;
    args.push_back("*.TXT");
    const bool matched = !c.lines.empty();
    // The count is taken from the line feeds in the expected lines. This works because a reported
    // line ends in one even where the file's last line has none. The wording stays "1 lines" for a
    // single match.
    const std::string report =
        matched ? " \n" + header("D:\\WORK\\F.TXT", c.content.size()) + c.lines + "   < " +
                      std::to_string(std::count(c.lines.begin(), c.lines.end(), '\n')) +
                      " lines matched your selection >\n"
                : "";
    expectRun(f.run(args), report + totals(matched ? "1" : "0", "1"), spinner(1), matched ? 0 : 1,
               c.name);
  }
}

// A size of 0 proves nothing: files under /proc show it and hold
// megabytes. The kernel's symbol list is read to its end, compared with
// what the test counts before and after the run (a module loaded meanwhile
// changes the list; the run is then made again).
TEST(Search, FileWhoseSizeReadsZeroIsReadToItsEnd) {
  const std::string symbols = "/proc/kallsyms";
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Counted before the run and again after it; only when both counts agree is the program's own
    // count comparable with them.
    const LinesHolding before = linesHolding(symbols, " t ");
    // Far more than the largest first read.
    if (before.bytes < std::size_t{1024} * 1024) GTEST_SKIP() << symbols << " is not there to read";
    // Set up by hand instead of through Fixture, since the drive here is /proc itself and not a
    // temporary tree.
    support::RunOptions options;
    // With -f the matching lines are left out, so the output is just the header, the count and the
    // totals.
    options.args = {"-f", " t ", "P:\\KALLSYMS"};
    options.env = {"DOSDRIVES=P=/proc"};
    const support::RunResult r = support::run(support::veskBinary(), options);
    if (linesHolding(symbols, " t ").lines != before.lines) continue;
    const std::string out = support::afterBanner(r.out);
    // Only the start of the header is fixed; the size and date behind the dots are whatever /proc
    // shows, so the rest of that line is skipped.
    const std::string head = " \nP:\\KALLSYMS....";
    const std::string what = support::describe(options, r).substr(0, 2000);
    EXPECT_EQ(out.substr(0, head.size()), head) << what;
    // Without a line feed, find gives npos and adding 1 wraps to 0. The whole output is then
    // compared and the check fails with its text, where an offset beyond the end would make substr
    // throw.
    const std::size_t afterHeader = std::min(out.size(), out.find('\n', head.size()) + 1);
    EXPECT_EQ(out.substr(afterHeader), "   < " + std::to_string(before.lines) +
                                           " lines matched your selection >\n" + totals("1", "1"))
        << what;
    EXPECT_EQ(r.err, spinner(1)) << what;
    EXPECT_EQ(r.status, 0) << what;
    // The first attempt with a stable list decides the test, whether its checks held or not.
    return;
  }
  GTEST_SKIP() << symbols << " kept changing";
}

// Files skipped by -b are not searched at all: they are missing from the searched total and get no
// spinner frame. FOO.Dll shows that the extension's case does not matter.
TEST(Search, SkipsBinaryFilesWithDashB) {
  Fixture f;
  f.put("work/FOO.CPP", "key\n");
  f.put("work/FOO.OBJ", "key\n");
  f.put("work/FOO.Dll", "key\n");
  const std::string cpp = " \n" + header("D:\\WORK\\FOO.CPP", 4) + "   key\n" +
                          "   < 1 lines matched your selection >\n";
  const std::string obj = " \n" + header("D:\\WORK\\FOO.OBJ", 4) + "   key\n" +
                          "   < 1 lines matched your selection >\n";
  const std::string dll = " \n" + header("D:\\WORK\\FOO.DLL", 4) + "   key\n" +
                          "   < 1 lines matched your selection >\n";
  expectRun(f.run({"-b", "key", "foo.*"}), cpp + totals("1", "1"), spinner(1), 0, "-b");
  // The expected order is by name, CPP, DLL, OBJ, and not the order in which the files were made.
  expectRun(f.run({"key", "foo.*"}), cpp + dll + obj + totals("3", "3"), spinner(3), 0, "no -b");
}

TEST(Search, HeaderOfLongNames) {
  // D:\ and three directories of 8 make 30; the fourth makes 35 or 36; the
  // file name of 12 brings the complete name to 47 or 48.
  Fixture f;
  const std::string base = "AAAAAAAA/BBBBBBBB/CCCCCCCC/";
  f.put(base + "DDDD/NAME1234.TXT", "key\n");
  f.put(base + "DDDDD/NAME1234.TXT", "key\n");
  const struct {
    const char* dir;
    std::string name;
    // Written out in full rather than through header(), as the layout is what is tested. A name of
    // 47 characters fills the column and is followed directly by the size; one of 48 stands on a
    // line of its own, and 47 dots take its place in front of the size.
    std::string head;
  } kCases[] = {
      {"DDDD", "D:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDD\\NAME1234.TXT",
       "D:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDD\\NAME1234.TXT" + sizeColumn(4) + kWhenText + "\n"},
      {"DDDDD", "D:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDD\\NAME1234.TXT",
       "D:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDD\\NAME1234.TXT\n" + std::string(47, '.') +
           sizeColumn(4) + kWhenText + "\n"},
  };
  for (const auto& c : kCases) {
    // Checks the test's own arithmetic: 30 + 5 + 12 = 47 for DDDD and 30 + 6 + 12 = 48 for DDDDD,
    // each directory counted with its backslash.
    EXPECT_EQ(c.name.size(), std::string(c.dir).size() == 4 ? 47u : 48u);
    const std::string out =
        " \n" + c.head + "   key\n   < 1 lines matched your selection >\n" + totals("1", "1");
    expectRun(f.run({"key", "*.txt"}, base + c.dir), out, spinner(1), 0, c.dir);
  }
}

TEST(Search, TotalsAlignTheMatchedCount) {
  Fixture f;
  for (int i = 0; i < 1234; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "work/F%04d.TXT", i);
    // The files 0, 300, 600, 900 and 1200 hold the key, which makes 5 matches. The date is not set
    // because no header is compared here.
    f.tree.file(name, i % 300 == 0 ? "key\n" : "none\n");
  }
  const support::RunResult r = f.run({"-f", "-t", "key", "*.txt"});
  // The 5 is padded to the width of "1,234", so that both numbers end in the same column.
  const std::string tail = " \nTotal files matched:      5\nTotal files searched: 1,234\n";
  const std::string out = support::afterBanner(r.out);
  // Must stop the test: with a shorter output the subtraction below would wrap around and substr
  // would throw.
  ASSERT_GE(out.size(), tail.size()) << r.err;
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  // With -f and -t a matching file gives its header line only, hence 5 lines, and the totals add
  // 3, the first of them holding a single blank.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5 + 3);
  EXPECT_EQ(r.err, spinner(1234));
  EXPECT_EQ(r.status, 0);
}

// A directory's own files come before those of its subdirectories, and a subtree is finished
// before the next sibling starts, so A\A1 and A\A2 are reported before B.
TEST(Search, RecursiveSearchWalksTheTreeInPreOrder) {
  Fixture f;
  for (const char* rel : {"work/T.TXT", "work/A/T.TXT", "work/A/A1/T.TXT", "work/A/A2/T.TXT",
                          "work/B/T.TXT", "work/B/B1/T.TXT"})
    f.put(rel, "key\n");
  f.put("T.TXT", "key\n");  // above the start: never searched
  std::string out;
  // The order of this list is the expected order of the walk.
  for (const char* dir : {"", "A\\", "A\\A1\\", "A\\A2\\", "B\\", "B\\B1\\"})
    out += std::string(" \n") + header(std::string("D:\\WORK\\") + dir + "T.TXT", 4) +
           "   key\n   < 1 lines matched your selection >\n";
  expectRun(f.run({"-r", "key", "*.txt"}), out + totals("6", "6"), spinner(6), 0, "-r");
  // The wildcard's own directory decides where the walk starts.
  expectRun(f.run({"key", "b\\*.txt"}),
             " \n" + header("D:\\WORK\\B\\T.TXT", 4) +
                 "   key\n   < 1 lines matched your selection >\n" + totals("1", "1"),
             spinner(1), 0, "b\\*.txt");
}

// A file that cannot be opened is passed over without a message: it adds a spinner frame and one
// to the searched total, and the status still follows from the match in B.TXT.
TEST(Search, UnreadableFileCountsAsSearched) {
  Fixture f;
  f.put("work/A.TXT", "key\n");
  f.put("work/B.TXT", "key\n");
  f.tree.mode("work/A.TXT", 0);
  const std::string out = " \n" + header("D:\\WORK\\B.TXT", 4) +
                          "   key\n   < 1 lines matched your selection >\n" + totals("1", "2");
  // Runs as an unprivileged user, because root could read A.TXT in spite of its mode 0.
  expectRun(f.run({"key", "*.txt"}, "work", {}, false, true), out, spinner(2), 0, "as nobody");
}

TEST(Search, DebugLines) {
  Fixture f;
  f.put("work/A.TXT", "none\n");
  f.put("work/B.TXT", "Key\n");
  // The wildcard as typed comes first, then its parts after it was put in upper case and completed
  // with the current drive and directory.
  const std::string dump =
      "The original file name was ->*.txt<-\n\n"
      "    Complete file name is D:\\WORK\\*.TXT\n"
      "    Dir, File and Ext  is \\WORK\\*.TXT\n"
      "    File name is          *\n"
      "    Directory name is     \\WORK\\\n"
      "    Drive is              D\n"
      "    Drive and Dir is      D:\\WORK\\\n"
      "    Extension is          TXT\n"
      "    Filename and Ext is   *.TXT\n"
      "    Complete file name is D:\\WORK\\*.TXT\n\n";
  // With -i the search text is shown in upper case, while the reported line keeps the file's own
  // "Key". A file's Processing line stands before its report and appears for files without a match
  // too.
  const std::string out = dump + "\nSearch oString is KEY\nSearching for KEY\n"
                          "Processing D:\\WORK\\A.TXT\nProcessing D:\\WORK\\B.TXT\n \n" +
                          header("D:\\WORK\\B.TXT", 4) +
                          "   Key\n   < 1 lines matched your selection >\n" + totals("1", "2");
  expectRun(f.run({"-d", "-i", "key", "*.txt"}), out, spinner(2), 0, "-d -i");
}

// The rejected runs print neither totals nor a spinner frame, which shows that the destination is
// checked before any file is searched.
TEST(Search, InvalidCopyDestinationEndsBeforeTheSearch) {
  Fixture f;
  f.put("work/A.TXT", "key\n");
  // Lies beside work, not in it, so the same directory is d:\backup and, from the current
  // directory, ..\BACKUP.
  f.tree.dir("backup");
  const std::string invalid =
      "\nInvalid Destination Directory Specified for COPY parameter\n" + kAbnormal;
  const struct {
    std::vector<std::string> args;
    // A bare /COPY takes its directory from VESK_COPY, so these rows differ in the environment as
    // well as in the arguments.
    std::vector<std::string> env;
  } kRejected[] = {
      {{"key", "*.txt", "/COPY=d:\\missing"}, {}},
      {{"key", "*.txt", "/COPY=d:\\work\\a.txt"}, {}},
      {{"key", "*.txt", "/COPY"}, {"VESK_COPY"}},
      {{"key", "*.txt", "/COPY="}, {"VESK_COPY=d:\\missing"}},
  };
  for (const auto& c : kRejected)
    expectRun(f.run(c.args, "work", c.env), "", invalid, 3, ::testing::PrintToString(c.args));

  // Nothing matches, so the search runs without asking to copy.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> env;
  } kAccepted[] = {
      {{"absent", "*.txt", "/copy=d:\\backup"}, {}},
      {{"absent", "*.txt", "/COPY"}, {"VESK_COPY=d:\\backup"}},
      {{"absent", "*.txt", "/COPY=..\\BACKUP"}, {}},
  };
  for (const auto& c : kAccepted)
    expectRun(f.run(c.args, "work", c.env), totals("0", "1"), spinner(1), 1, ::testing::PrintToString(c.args));
}

TEST(Search, MalformedPatternFailsAtTheFirstLine) {
  Fixture f;
  f.put("work/A.TXT", "key\n");
  // The pattern is not reported when the arguments are read but when a line is first tested, so
  // the frame for A.TXT is already out. No totals follow.
  expectRun(f.run({"-x", "[key", "*.txt"}), "",
             spinner(1) + "An unknown exception occurred\n" + kAbnormal, 3, "[key");
  f.put("work/B.TXT", "");
  f.tree.mode("work/A.TXT", 0);
  // No line is ever tested: no error.
  expectRun(f.run({"-x", "[key", "b.txt"}), totals("0", "1"), spinner(1), 1, "empty file");
}

// Both streams into one pipe, and into one ordinary file where standard
// output collects its lines: the spinner frames stand exactly where they
// were written, between report lines, debug lines, prompts and what a
// command writes, up to an abnormal end.
TEST(Search, MergedOutputKeepsTheOrderOfBothStreams) {
  Fixture f;
  f.put("work/A.TXT", "key 1\nkey 2\n");
  f.put("work/B.TXT", "none\n");
  f.put("work/C.TXT", "key 3\n");
  f.put("work/E1.LOG", "");
  f.put("work/E2.LOG", "");
  // The two empty logs before this one offer no line to test, so the invalid pattern must fail
  // only here, after three frames.
  f.put("work/E3.LOG", "key\n");
  // A report larger than standard output's buffer, after two files without.
  std::string big;
  std::string bigLines;
  // Starting at 100000 keeps the numbers six digits wide. A reported line is 14 bytes long, which
  // makes about 70,000 bytes in all.
  for (int i = 0; i < 5000; ++i) {
    big += "key " + std::to_string(100000 + i) + "\n";
    bigLines += "   key " + std::to_string(100000 + i) + "\n";
  }
  // Both sort before BIG.DAT, so three frames must stand in front of the large report: their own
  // two and the one for BIG.DAT.
  f.put("work/A1.DAT", "none\n");
  f.put("work/A2.DAT", "");
  f.put("work/BIG.DAT", big);
  const std::string reportA = " \n" + header("D:\\WORK\\A.TXT", 12) +
                              "   key 1\n   key 2\n   < 2 lines matched your selection >\n";
  const std::string reportC =
      " \n" + header("D:\\WORK\\C.TXT", 6) + "   key 3\n   < 1 lines matched your selection >\n";
  // Writes one line to each stream, so the order of the command's own output is checked along with
  // the program's.
  const std::string command = "echo ran %f; echo on error >&2";
  // What one confirmed command adds: the prompt names the file by its DOS name, but the command
  // that runs gets the host path for %f. The answer y is echoed as Y.
  const auto ran = [&](const std::string& name) {
    return "\n   echo ran D:\\WORK\\" + name + "; echo on error >&2 [y/n] ? Y\nran " +
           f.tree.path("work/" + name) + "\non error\n\n";
  };
  const struct {
    const char* what;
    std::vector<std::string> args;
    // One answer for each matching file: "yy" confirms the command for A.TXT and for C.TXT.
    std::string input;
    // An empty text is found at position 0, so the whole output is compared. The debug case starts
    // at "Searching for" to leave out the dump of the file name.
    std::string from;  // the output is compared from this text on
    std::string out;
    int status;
  } kCases[] = {
      {"matches in several files",
       {"key", "*.txt"},
       "",
       "",
       "|\b" + reportA + "/\b-\b" + reportC + totals("2", "3"),
       0},
      {"a report that fills standard output's buffer",
       {"key", "*.dat"},
       "",
       "",
       "|\b/\b-\b \n" + header("D:\\WORK\\BIG.DAT", big.size()) + bigLines +
           "   < 5000 lines matched your selection >\n" + totals("1", "3"),
       0},
      {"debug lines between the frames, then an invalid pattern",
       {"-d", "-x", "[key", "*.log"},
       "",
       "Searching for",
       "Searching for [key\nProcessing D:\\WORK\\E1.LOG\n|\bProcessing D:\\WORK\\E2.LOG\n/\b"
       "Processing D:\\WORK\\E3.LOG\n-\bAn unknown exception occurred\n" +
           kAbnormal,
       3},
      {"a command that writes to both streams",
       {"key", "*.txt", "/EX=" + command},
       "yy",
       "",
       "|\b" + reportA + ran("A.TXT") + "/\b-\b" + reportC + ran("C.TXT") + totals("2", "3"),
       0},
  };
  for (const auto& c : kCases) {
    support::RunOptions options;
    options.args = c.args;
    options.env = {"DOSDRIVES=D=" + f.tree.root()};
    options.cwd = f.tree.path("work");
    options.input = c.input;
    // When the starting text is missing, the whole output is returned behind a marker, so that the
    // failed comparison still shows what the program wrote.
    const auto shown = [&](const std::string& out) {
      const std::string rest = support::afterBanner(out);
      const auto at = rest.find(c.from);
      return at == std::string::npos ? "NOT FOUND: " + rest : rest.substr(at);
    };
    options.mergeOutput = true;
    const support::RunResult inPipe = support::run(support::veskBinary(), options);
    EXPECT_EQ(shown(inPipe.out), c.out) << c.what << ", one pipe";
    EXPECT_EQ(inPipe.status, c.status) << c.what << ", one pipe";
    // The second run differs from the first only in where the streams go. The file lies above
    // work, where the wildcard cannot find it, and is read back from the tree because the output
    // no longer arrives in the result.
    options.mergeOutput = false;
    options.outputFile = f.tree.path("both.out");
    const support::RunResult inFile = support::run(support::veskBinary(), options);
    EXPECT_EQ(shown(f.tree.read("both.out")), c.out) << c.what << ", one file";
    EXPECT_EQ(inFile.status, c.status) << c.what << ", one file";
  }
}

// Output into the null device is spared, not the search: the outcome, and
// what the other stream shows, stay as with both streams read.
TEST(Search, NullDeviceOutputKeepsTheOutcome) {
  Fixture f;
  f.put("work/A.TXT", "first\nkey here\nkey again\n");
  // The line of 1100 characters ends the file, so "long" must not be found behind it, just as
  // Control-Z hides "ctrlz" in C.TXT. Both searches must keep their status 1 when the output is
  // thrown away.
  f.put("work/B.TXT", std::string(1100, 'a') + "\nlong key\n");
  f.put("work/C.TXT", "none\n\x1a" "ctrlz key\n");
  f.put("work/sub/D.TXT", "deep key\n");
  const std::vector<std::vector<std::string>> cases = {
      {"-n", "key", "*.txt"},      {"-r", "deep", "*.*"},  {"long", "*.txt"},
      {"ctrlz", "*.txt"},          {"-i", "KEY", "*.txt"}, {"-x", "^k.y a", "*.txt"},
      {"-x", "^[a-z]+$", "*.txt"}, {"-f", "none", "*.txt"}};
  for (const auto& args : cases) {
    support::RunOptions options;
    options.args = args;
    options.env = {"DOSDRIVES=D=" + f.tree.root()};
    options.cwd = f.tree.path("work");
    // The reference for the three runs that follow, with both streams captured.
    const auto both = support::run(support::veskBinary(), options);
    const std::string what = support::describe(options, both);
    options.outputToNull = true;
    const auto noOut = support::run(support::veskBinary(), options);
    EXPECT_EQ(noOut.status, both.status) << what;
    EXPECT_EQ(noOut.err, both.err) << what;
    // The options are reused, so standard output has to be switched back before standard error
    // alone is silenced.
    options.outputToNull = false;
    options.errorToNull = true;
    const auto noErr = support::run(support::veskBinary(), options);
    EXPECT_EQ(noErr.status, both.status) << what;
    EXPECT_EQ(noErr.out, both.out) << what;
    // With both streams in the null device, the exit status is all that is left to compare.
    options.outputToNull = true;
    EXPECT_EQ(support::run(support::veskBinary(), options).status, both.status) << what;
  }
}
