// The actions on matching files on the built binary: the prompts answered
// at a terminal and from a pipe, and the commands they run.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

// The program puts this on standard error when a prompt ends without an answer, by Control-C or
// end of input; expectKeyCase pairs it with exit status 3.
const std::string kAbnormal = "Abnormal program termination\n";
// Holds only for a file with exactly one matching line, so the trees here are built with one match
// a file wherever afterCount is used.
const std::string kCount = "   < 1 lines matched your selection >\n";
// The blanks fit one-digit counts only. The columns widen with the larger number: ten files
// searched give "matched:   2" above "searched: 10", which is why tests with other counts spell
// the lines out.
const std::string kTotals = " \nTotal files matched:  1\nTotal files searched: 1\n";

// A tree mounted as D: with SRC\A.CPP matching "hello", an empty BACKUP
// and an editor stand-in, rec, that records its arguments in EDITED.
class ActionTree : public support::TempTree {
 public:
  // The paths written into the recorder are quoted for the shell, and the recorder appends, so
  // that an editor run twice would leave two records and fail an exact comparison.
  ActionTree() {
    file("src/a.cpp", "hello\n");
    dir("backup");
    // printf repeats its format for each argument, so the arguments +1, -n and a path come out as
    // [+1][-n][path], and a name split at a blank would show as two pairs of brackets.
    file("bin/rec", "#!/bin/sh\nprintf '[%s]' \"$@\" >> '" + path("edited") + "'\n");
    mode("bin/rec", 0755);
  }

  [[nodiscard]] support::RunOptions options(std::vector<std::string> args) const {
    support::RunOptions o;
    o.args = std::move(args);
    // The tree's bin comes first, so that rec is found by its bare name; the system directories
    // stay for the shell and the tools the commands use.
    o.env = {"DOSDRIVES=D=" + root(), "PATH=" + path("bin") + ":/usr/bin:/bin"};
    o.cwd = root();
    return o;
  }
};

// What follows the count line of the first matching file.
std::string afterCount(const std::string& out) {
  // Without a count line the whole output comes back behind a marker. No expected text starts with
  // it, so the comparison fails and shows what was printed instead.
  const auto at = out.find(kCount);
  return at == std::string::npos ? "NO COUNT LINE:" + out : out.substr(at + kCount.size());
}

// A pipe has no key boundaries: the cursor key, one entry of three bytes at the terminal, arrives
// here as the same three bytes in a row.
std::string joined(const std::vector<std::string>& keys) {
  std::string all;
  for (const auto& k : keys) all += k;
  return all;
}

// The command stands twice, once between rules of its own length and once in the prompt: the 29
// characters of kCopy's command get 29 dashes above and below. The capital Y marks the answer that
// Enter gives.
std::string copySection(const std::string& command) {
  const std::string rule(command.size(), '-');
  return "\n" + rule + "\n" + command + "\n" + rule + "\n" + command + " [Y/n] ? ";
}

// These strings are built at start-up in the order they stand in, and kKeyCases below copies
// kCopied into its rows, so the table must stay behind them.
const std::string kCopy = copySection("XCOPY D:\\SRC\\A.CPP D:\\BACKUP\\");
const std::string kCopied = "D:\\SRC\\A.CPP\n1 File(s) copied\n";
// The prompt says EDIT whatever editor the switch names. Both letters are small because Enter is
// no answer here: it only rings the bell.
const std::string kEdit = "\n   EDIT D:\\SRC\\A.CPP [y/n] ? ";

// One row serves both ways of answering. The end of shown also carries a meaning: text that
// doesn't end in a line feed, or no text, says that the program stopped at the prompt (see
// expectKeyCase).
struct KeyCase {
  const char* label;
  const char* keyword;
  std::vector<std::string> keys;  // one entry per key pressed
  std::string shown;              // after the prompt, to the end of the actions
  bool acted;                     // the file was copied or edited
  bool terminal;                  // also typed at a terminal (not: end of input)
};

// Each byte that is no answer rings the bell once and the prompt waits on: the cursor key sends
// escape, [ and A, hence three \a before the Y. An accepted key is shown as a capital whichever
// case was typed, and Enter shows as Y at the copy prompt.
const KeyCase kKeyCases[] = {
    {"copy y", "/COPY=D:\\BACKUP", {"y"}, "Y\n" + kCopied + "\n", true, true},
    {"copy Y", "/COPY=D:\\BACKUP", {"Y"}, "Y\n" + kCopied + "\n", true, true},
    {"copy Enter", "/COPY=D:\\BACKUP", {"\r"}, "Y\n" + kCopied + "\n", true, true},
    {"copy n", "/COPY=D:\\BACKUP", {"n"}, "N\n\n", false, true},
    {"copy x then n", "/COPY=D:\\BACKUP", {"x", "n"}, "\aN\n\n", false, true},
    {"copy cursor key then y", "/COPY=D:\\BACKUP", {"\x1b[A", "y"}, "\a\a\aY\n" + kCopied + "\n",
     true, true},
    {"copy Control-C", "/COPY=D:\\BACKUP", {"\x03"}, "", false, true},
    {"copy end of input", "/COPY=D:\\BACKUP", {}, "", false, false},
    {"edit Enter then y", "/EDIT=rec", {"\r", "y"}, "\aY\n\n", true, true},
    {"edit N", "/EDIT=rec", {"N"}, "N\n\n", false, true},
    {"edit x, line feed, then Y", "/EDIT=rec", {"x", "\n", "Y"}, "\a\aY\n\n", true, true},
    {"edit Control-C", "/EDIT=rec", {"x", "\x03"}, "\a", false, true},
    {"edit end of input", "/EDIT=rec", {"x"}, "\a", false, false},
};

// Checks one run against its row: exit status, both outputs and what was done to the tree. The
// terminal and the pipe share it, so what is shown must be the same for both.
void expectKeyCase(const KeyCase& c, const std::string& how, int status, const std::string& out,
                   const std::string& err, const ActionTree& tree) {
  const bool copy = std::string(c.keyword).starts_with("/COPY");
  // Whether the run stopped at the prompt. For x then Control-C, shown is "\a": no totals, status
  // 3 and the abnormal termination line. For n it is "N\n\n": the totals follow and the status is
  // 0.
  const bool ends = c.shown.empty() || c.shown.back() != '\n';
  const std::string expected =
      (copy ? kCopy : kEdit) + c.shown + (ends ? "" : kTotals);
  const std::string row = std::string(c.label) + " (" + how + ")";
  EXPECT_EQ(status, ends ? 3 : 0) << row;
  EXPECT_EQ(afterCount(out), expected) << row;
  EXPECT_EQ(err, ends ? "|\b" + kAbnormal : "|\b") << row;
  // The effect is checked as well as the text. A refused copy must leave no file, and a refused
  // edit no record; an accepted edit must have recorded exactly one argument, the host path.
  if (copy)
    EXPECT_EQ(tree.exists("backup/a.cpp"), c.acted) << row << "\n" << tree.listing();
  else
    EXPECT_EQ(tree.exists("edited") ? tree.read("edited") : "", c.acted ? "[" + tree.path("src/a.cpp") + "]" : "")
        << row;
}

TEST(ActionPrompts, KeysAtATerminalAndFromAPipe) {
  for (const auto& c : kKeyCases) {
    if (c.terminal) {
      // Each run gets a tree of its own: a copy or record left by the terminal run would otherwise
      // pass for the work of the pipe run.
      const ActionTree tree;
      const auto run = support::runOnTerminal(
          support::veskBinary(), tree.options({"hello", "D:\\SRC\\*.CPP", c.keyword}), c.keys);
      // Checked for every row typed at a terminal, those ended by Control-C included: the terminal
      // must be given back as it was found even when the program stops at a prompt.
      EXPECT_TRUE(run.unchanged) << c.label << ": terminal settings changed";
      EXPECT_FALSE(run.wantedMoreKeys) << c.label;
      expectKeyCase(c, "terminal", run.status, run.shown, run.err, tree);
    }
    const ActionTree tree;
    auto options = tree.options({"hello", "D:\\SRC\\*.CPP", c.keyword});
    options.input = joined(c.keys);
    const auto run = support::run(support::veskBinary(), options);
    expectKeyCase(c, "pipe", run.status, run.out, run.err, tree);
  }
}

// All three actions apply to the one matching file, and a no to one doesn't skip the next. The
// totals come once, after the last answer.
TEST(ActionPrompts, CopyEditCommandInThisOrderAfterTheCountLine) {
  const ActionTree tree;
  const auto run = support::runOnTerminal(
      support::veskBinary(),
      tree.options({"hello", "D:\\SRC\\*.CPP", "/COPY=D:\\BACKUP", "/EDIT=rec", "/EX=echo %f"}),
      {"n", "n", "n"});
  // Each answer ends in a blank line and each prompt begins with a line feed of its own. The last
  // prompt shows the DOS name where the template has %f.
  EXPECT_EQ(afterCount(run.shown),
            kCopy + "N\n\n" + kEdit + "N\n\n" + "\n   echo D:\\SRC\\A.CPP [y/n] ? N\n\n" + kTotals);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.unchanged);
}

// Under -r the directories between the wildcard's own and the file are made again below the
// destination: SRC\SUB\DEEPER\B.CPP goes to BACKUP\SUB\DEEPER, while A.CPP, next to the wildcard,
// goes straight into BACKUP.
TEST(CopyAction, RebuildsThePlaceBelowTheWildcardUnderTheDestination) {
  ActionTree tree;
  tree.file("src/Sub/Parser_Utils.cpp", "one\nhello\n");
  tree.file("src/Sub/Deeper/b.cpp", "hello\n");
  auto options = tree.options({"-r", "hello", "D:\\SRC\\*.CPP", "/copy=d:\\backup"});
  options.input = "yyy";
  const auto run = support::run(support::veskBinary(), options);
  ASSERT_EQ(run.status, 0) << support::describe(options, run);
  // The prompts are looked for one by one, so this test doesn't fix the order in which the
  // directories are visited.
  for (const char* command : {"XCOPY D:\\SRC\\A.CPP D:\\BACKUP\\ [Y/n] ? Y\n",
                              "XCOPY D:\\SRC\\SUB\\PARSER~1.CPP D:\\BACKUP\\SUB\\ [Y/n] ? Y\n",
                              "XCOPY D:\\SRC\\SUB\\DEEPER\\B.CPP D:\\BACKUP\\SUB\\DEEPER\\ [Y/n] ? Y\n"})
    EXPECT_NE(run.out.find(command), std::string::npos) << command << "\n" << run.out;
  EXPECT_EQ(tree.read("backup/a.cpp"), "hello\n") << tree.listing();
  // The prompt names the file by its short name, PARSER~1.CPP, but the copy must keep the long
  // host name and its case, as must the directory Sub.
  EXPECT_EQ(tree.read("backup/Sub/Parser_Utils.cpp"), "one\nhello\n") << tree.listing();
  EXPECT_EQ(tree.read("backup/Sub/Deeper/b.cpp"), "hello\n") << tree.listing();
}

// A destination given with the switch is shown in upper case, one from VESK_COPY just as it was
// written. All three rows mean the same directory, so the copy must turn up in the same place.
TEST(CopyAction, DestinationAsStored) {
  static const struct {
    const char* keyword;
    const char* env;
    const char* cwd;
    const char* command;
  } kCases[] = {
      {"/copy=d:\\backup", nullptr, "", "XCOPY D:\\SRC\\A.CPP D:\\BACKUP\\"},
      {"/COPY", "VESK_COPY=d:\\backup", "", "XCOPY D:\\SRC\\A.CPP d:\\backup\\"},
      {"/COPY=..\\backup", nullptr, "src", "XCOPY D:\\SRC\\A.CPP ..\\BACKUP\\"},
  };
  for (const auto& c : kCases) {
    const ActionTree tree;
    auto options = tree.options({"hello", "D:\\SRC\\*.CPP", c.keyword});
    if (c.env) options.env.push_back(c.env);
    // The relative destination is taken from the current directory: only from src does ..\backup
    // lead to the tree's backup.
    options.cwd = tree.path(c.cwd);
    options.input = "y";
    const auto run = support::run(support::veskBinary(), options);
    EXPECT_NE(run.out.find(std::string("\n") + c.command + " [Y/n] ? Y\n"), std::string::npos)
        << c.keyword << "\n" << support::describe(options, run);
    EXPECT_EQ(tree.exists("backup/a.cpp") ? tree.read("backup/a.cpp") : "", "hello\n")
        << c.keyword << "\n" << tree.listing();
  }
}

// The value of /EDIT is split at its blanks into the editor and its arguments, and the file comes
// last as one more argument, by its host path. The prompt still shows only EDIT and the DOS name.
TEST(EditAction, EditorGetsTheHostPathAfterItsOwnArguments) {
  const ActionTree tree;
  auto options = tree.options({"hello", "D:\\SRC\\*.CPP", "/EDIT=rec +1 -n"});
  options.input = "y";
  const auto run = support::run(support::veskBinary(), options);
  EXPECT_EQ(afterCount(run.out), kEdit + "Y\n\n" + kTotals) << support::describe(options, run);
  EXPECT_EQ(tree.read("edited"), "[+1][-n][" + tree.path("src/a.cpp") + "]");
}

// One row is a search and a command template, with both views of the result: the prompt shows DOS
// names, while the command that runs is given host paths.
struct CommandCase {
  const char* label;
  std::vector<std::string> args;  // switches, string and wildcard
  const char* file;               // below the root
  std::string content;
  const char* templateText;
  std::string command;  // as prompted
  std::string echoed;   // what echo printed, with <root> for the tree
};

std::string lines(int count, const std::string& last) {
  std::string text;
  for (int i = 1; i < count; ++i) text += "line\n";
  return text + last + "\n";
}

const CommandCase kCommandCases[] = {
    {"upper-case %F, nothing appended", {"hello", "D:\\SRC\\*.CPP"}, "src/a.cpp", "hello",
     "echo %F", "echo D:\\SRC\\A.CPP", "<root>/src/a.cpp"},
    {"two %f", {"hello", "D:\\SRC\\*.CPP"}, "src/a.cpp", "hello", "echo %f %f",
     "echo D:\\SRC\\A.CPP D:\\SRC\\A.CPP", "<root>/src/a.cpp <root>/src/a.cpp"},
    {"no %f: the name appended", {"hello", "D:\\SRC\\*.CPP"}, "src/a.cpp", "hello", "echo START",
     "echo START D:\\SRC\\A.CPP", "START <root>/src/a.cpp"},
    {"%d of a file in the root", {"hello", "D:\\*.TXT"}, "a.txt", "hello", "echo %d",
     "echo D:\\ D:\\A.TXT", "<root>/ <root>/a.txt"},
    {"%d of a file below", {"hello", "D:\\SRC\\*.CPP"}, "src/a.cpp", "hello", "echo %D %f",
     "echo D:\\SRC\\ D:\\SRC\\A.CPP", "<root>/src/ <root>/src/a.cpp"},
    {"%d with a wildcard after it", {"hello", "D:\\SRC\\*.CPP"}, "src/a.cpp", "hello", "echo %d*.cpp",
     "echo D:\\SRC\\*.cpp D:\\SRC\\A.CPP", "<root>/src/a.cpp <root>/src/a.cpp"},
    {"%l with separators", {"hello", "D:\\*.TXT"}, "a.txt", lines(1234, "hello"), "echo %l %f",
     "echo 1,234 D:\\A.TXT", "1,234 <root>/a.txt"},
    {"%l of line 1, %c exact", {"hello", "D:\\*.TXT"}, "a.txt", "hello", "echo %l%c %f",
     "echo 11 D:\\A.TXT", "11 <root>/a.txt"},
    {"%c under -i at the start", {"-i", "HELLO", "D:\\*.TXT"}, "a.txt", "hello", "echo %c %f",
     "echo 0 D:\\A.TXT", "0 <root>/a.txt"},
    {"%c under -i further on", {"-i", "HELLO", "D:\\*.TXT"}, "a.txt", "say hello", "echo %c %f",
     "echo 4 D:\\A.TXT", "4 <root>/a.txt"},
    {"%c exact further on", {"hello", "D:\\*.TXT"}, "a.txt", "say hello", "echo %C %f",
     "echo 1 D:\\A.TXT", "1 <root>/a.txt"},
    {"%c under -x", {"-x", "hel*o", "D:\\*.TXT"}, "a.txt", "say hello", "echo %c %f",
     "echo 1 D:\\A.TXT", "1 <root>/a.txt"},
};

// Replaces every marker. The search goes on from where the root was put in, so it ends only
// because the root's own path doesn't contain the marker.
std::string withRoot(std::string text, const std::string& root) {
  for (auto at = text.find("<root>"); at != std::string::npos; at = text.find("<root>", at))
    text.replace(at, 6, root);
  return text;
}

TEST(CommandAction, PlaceholdersReplacedAndRun) {
  for (const auto& c : kCommandCases) {
    // A bare tree rather than an ActionTree: the file of the row must be the only one searched, as
    // kTotals counts a single file.
    support::TempTree tree;
    tree.file(c.file, c.content);
    support::RunOptions options;
    options.args = c.args;
    options.args.push_back(std::string("/EX=") + c.templateText);
    options.env = {"DOSDRIVES=D=" + tree.root()};
    options.cwd = tree.root();
    options.input = "y";
    const auto run = support::run(support::veskBinary(), options);
    // What the command prints must come between the answer and the blank line that closes the
    // action, so the order of the program's own output and the command's is checked too.
    EXPECT_EQ(afterCount(run.out),
              "\n   " + c.command + " [y/n] ? Y\n" + withRoot(c.echoed, tree.root()) + "\n\n" + kTotals)
        << c.label << "\n" << support::describe(options, run);
  }
}

// The name tries a closing quote with a semicolon, backquotes and $( ) at once, and goes through
// all three actions. Any part of it run by a shell would create a file called pwned.
TEST(CommandAction, HostNameWithShellCharactersRunsOnlyTheIntendedCommand) {
  const std::string name = "x&y';touch pwned;'`touch pwned`$(touch pwned).cpp";
  ActionTree tree;
  tree.file("src/" + name, "hello\n");
  auto options = tree.options(
      {"hello", "D:\\SRC\\X*.CPP", "/COPY=D:\\BACKUP", "/EDIT=rec", "/EX=echo %f"});
  options.input = "yyy";
  const auto run = support::run(support::veskBinary(), options);
  EXPECT_EQ(run.status, 0) << support::describe(options, run);
  // Looked for in the current directory of the run and beside the file, the two places where a
  // stray touch would most likely leave it.
  EXPECT_FALSE(tree.exists("pwned")) << tree.listing();
  EXPECT_FALSE(tree.exists("src/pwned")) << tree.listing();
  EXPECT_EQ(tree.read("backup/" + name), "hello\n") << tree.listing();
  EXPECT_EQ(tree.read("edited"), "[" + tree.path("src/" + name) + "]");
  EXPECT_NE(run.out.find("\n" + tree.path("src/" + name) + "\n"), std::string::npos) << run.out;
}

// Two matching files, so that a skipped command is seen to let the search go on.
TEST(CommandAction, LineThatCannotRunIsSkippedSilently) {
  static const struct {
    const char* label;
    std::string comspec;  // empty: the default interpreter
    std::size_t length;   // of the command line
    bool runs;
  } kCases[] = {
      {"123 characters", "", 123, true},
      {"124 characters", "", 124, false},
      {"no interpreter", "/no/such/interpreter", 40, false},
  };
  for (const auto& c : kCases) {
    ActionTree tree;
    tree.file("src/b.cpp", "hello\n");
    // touch made #xxx D:\SRC\A.CPP (13 characters for the blank and the
    // name): the comment pads the line to its length.
    const std::string head = "touch made #";
    // The head has 12 characters, so for 123 the filler is 123 - 12 - 13 = 98 characters, and one
    // more for 124. The template has no %f, so the name is appended, where the # turns it into
    // part of the comment. Both file names are equally long, so the length holds for either.
    const std::string templateText = head + std::string(c.length - head.size() - 13, 'x');
    auto options = tree.options({"hello", "D:\\SRC\\*.CPP", "/EX=" + templateText});
    if (!c.comspec.empty()) options.env.push_back("COMSPEC=" + c.comspec);
    options.input = "yy";
    const auto run = support::run(support::veskBinary(), options);
    EXPECT_EQ(run.status, 0) << c.label << "\n" << support::describe(options, run);
    // One progress mark for each of the two files and nothing else: a command that can't run
    // leaves no message on standard error.
    EXPECT_EQ(run.err, "|\b/\b") << c.label;
    EXPECT_EQ(tree.exists("made"), c.runs) << c.label;
    // Both files must be asked about in every row, the second even where the first command could
    // not run.
    for (const char* name : {"D:\\SRC\\A.CPP", "D:\\SRC\\B.CPP"})
      EXPECT_NE(run.out.find("   " + templateText + " " + name + " [y/n] ? Y\n\n"), std::string::npos)
          << c.label << " " << name << "\n" << run.out;
  }
}

// A command may change files the search has not come to: with an action
// each file is read only at its turn, whatever the threads asked for.
TEST(CommandAction, SeesWhatACommandChangedInFilesNotYetSearched) {
  ActionTree tree;
  // Nine files, b to j, join a.cpp for the ten in the totals. None of them matches at the start,
  // and j.cpp comes last.
  for (char c = 'b'; c <= 'j'; ++c) tree.file(std::string("src/") + c + ".cpp", "nothing\n");
  // echo appends the name it is given, A.CPP's.
  auto options = tree.options({"hello", "D:\\SRC\\*.CPP", "/EX=echo hello >>D:\\SRC\\J.CPP"});
  // With more threads than one, files after a.cpp could be read ahead while its prompt waits;
  // j.cpp read that early would still hold only "nothing".
  options.env.push_back("VESK_THREADS=8");
  // Yes for a.cpp, whose command adds a line to j.cpp, then no for j.cpp, which matches only
  // because of that line. A stale read would give one matching file instead of two.
  options.input = "yn";
  const auto run = support::run(support::veskBinary(), options);
  const std::string what = support::describe(options, run);
  EXPECT_EQ(run.status, 0) << what;
  EXPECT_NE(run.out.find("D:\\SRC\\J.CPP"), std::string::npos) << what;
  EXPECT_NE(run.out.find("\n   hello " + tree.path("src/a.cpp") + "\n   < 1 lines matched"), std::string::npos)
      << what;
  EXPECT_NE(run.out.find(" \nTotal files matched:   2\nTotal files searched: 10\n"), std::string::npos) << what;
}

// Shell text the host layer did not follow once left a host path bare: it
// took the ) of a case pattern, or $'...', for the end of what it knew, and
// the name *.txt was split and globbed: rm -f removed every file, printf
// showed their names. Such a command is not run now; a line on standard
// error says why, after the answer, and the search goes on.
TEST(CommandAction, ShellTextNotUnderstoodLeavesNoPathBare) {
  // refusal is the piece of shell text that the message names as the one not understood.
  static const struct {
    const char* templateText;
    const char* comspec;  // a shell that reads $'...'
    const char* refusal;
  } kCases[] = {
      {"echo \"$(case x in x) rm -f %f;; esac)\"", nullptr, "case"},
      {"printf '[%s]\\n' $'\\'\"' %f", "COMSPEC=/bin/bash", "$'"},
  };
  for (const auto& c : kCases) {
    support::TempTree tree;
    for (const char* name : {"*.txt", "a.txt", "b.txt"}) tree.file(name, "needle\n");
    support::RunOptions options;
    options.args = {"needle", "*.txt", "/EX"};
    // A bare /EX takes its template from VESK_EX.
    options.env = {"DOSDRIVES=D=" + tree.root(), std::string("VESK_EX=") + c.templateText};
    if (c.comspec) options.env.emplace_back(c.comspec);
    options.cwd = tree.root();
    options.input = "yyy";
    const auto run = support::run(support::veskBinary(), options);
    EXPECT_EQ(run.status, 0) << c.templateText << "\n" << support::describe(options, run);
    const std::string line =
        std::string("Command not run: the shell text around %f is not understood: ") + c.refusal + "\n";
    // The message comes once for each of the three files, each time behind that file's progress
    // mark: a refusal ends the one command, not the search.
    EXPECT_EQ(run.err, "|\b" + line + "/\b" + line + "-\b" + line) << c.templateText;
    // The file really named *.txt has a short name with _ in place of the star, since a star can't
    // stand in a DOS name.
    for (const char* dos : {"D:\\A.TXT", "D:\\B.TXT", "D:\\_~1.TXT"}) {
      std::string command = c.templateText;
      command.replace(command.find("%f"), 2, dos);
      EXPECT_NE(run.out.find("\n   " + command + " [y/n] ? Y\n\n"), std::string::npos)
          << c.templateText << " " << dos << "\n" << run.out;
    }
    EXPECT_NE(run.out.find("Total files matched:  3\nTotal files searched: 3\n"), std::string::npos) << run.out;
    // No host path may reach the output: the prompts use DOS names, and a command that had run
    // could have printed one.
    EXPECT_EQ(run.out.find(tree.root()), std::string::npos) << run.out;
    for (const char* name : {"*.txt", "a.txt", "b.txt"}) EXPECT_TRUE(tree.exists(name)) << name << "\n" << tree.listing();
  }
}

}  // namespace

TEST(CommandAction, StillAskedAndRunWhenTheReportGoesToTheNullDevice) {
  const ActionTree tree;
  auto options = tree.options({"hello", "D:\\SRC\\*.CPP", "/EX=rec %l %c"});
  options.input = "y";
  options.outputToNull = true;
  const auto run = support::run(support::veskBinary(), options);
  EXPECT_EQ(run.status, 0) << support::describe(options, run);
  EXPECT_EQ(tree.exists("edited") ? tree.read("edited") : "", "[1][1][" + tree.path("src/a.cpp") + "]");
}

namespace {

// A tree whose SRC holds one file of a hostile host name, a recorder rec
// that writes each call as [arg]...| to RECORD, and canaries zz and touch
// that write CANARY when anything runs them.
class HostileTree : public support::TempTree {
 public:
  // The bar that rec writes after each call tells two calls from one call with more arguments:
  // [a]|[b]| against [a][b]|.
  explicit HostileTree(const std::string& name) {
    file("src/" + name, "hello\n");
    file("bin/rec", "#!/bin/sh\nprintf '[%s]' \"$@\" >> '" + path("record") + "'\nprintf '|' >> '" +
                        path("record") + "'\n");
    mode("bin/rec", 0755);
    // These are the commands the hostile names try to start. With bin first in PATH, this touch
    // hides the system's, so a run of it is recorded instead of passing unnoticed.
    for (const char* canary : {"bin/zz", "bin/touch"}) {
      file(canary, "#!/bin/sh\necho \"$0 $*\" >> '" + path("canary") + "'\n");
      mode(canary, 0755);
    }
  }
};

// Each of the 2 shells, 4 names and 5 templates is combined with the others, 40 runs in all, each
// in a fresh tree because rec appends to its record.
TEST(CommandAction, HostileNamesReachTheCommandAsDataInEveryShell) {
  static const struct {
    const char* host;
    const char* dos;
  } kNames[] = {
      {"`&zz`.txt", "`&ZZ`.TXT"},
      {"a';touch X;'.txt", "A'_TOU~1.TXT"},
      {"%f%l.txt", "%F%L.TXT"},
      {"nl\nzz\n.txt", "NL_ZZ_~1.TXT"},
  };
  // What rec records, <p> for the host path. (A double quote in an
  // argument would change how the command line is read.)
  static const struct {
    // The placeholder stands bare, in single quotes, joined to other text and inside both forms of
    // command substitution, since each needs its own quoting. The colon is a command that does
    // nothing with its arguments; it keeps the substitution's output from being run.
    const char* templateText;
    const char* recorded;
  } kTemplates[] = {
      {": `rec %f`", "[<p>]|"},
      {"rec %f:%l", "[<p>:1]|"},
      {"rec '%f';rec after", "[<p>]|[after]|"},
      {": $(rec %f)", "[<p>]|"},
      {"rec '%f'x", "[<p>x]|"},
  };
  for (const char* shell : {"/bin/dash", "/bin/bash"}) {
    for (const auto& n : kNames) {
      for (const auto& t : kTemplates) {
        const HostileTree tree(n.host);
        support::RunOptions options;
        options.args = {"hello", "D:\\SRC\\*.TXT", std::string("/EX=") + t.templateText};
        options.env = {"DOSDRIVES=D=" + tree.root(), "PATH=" + tree.path("bin") + ":/usr/bin:/bin",
                       std::string("COMSPEC=") + shell};
        options.cwd = tree.root();
        options.input = "y";
        const auto run = support::run(support::veskBinary(), options);
        const std::string label = std::string(shell) + " " + t.templateText + " for " + n.host;
        EXPECT_EQ(run.status, 0) << label << "\n" << support::describe(options, run);
        std::string command = t.templateText;
        command.replace(command.find("%f"), 2, std::string("D:\\SRC\\") + n.dos);
        // Only a %l of the template is meant. The short name %F%L.TXT has capitals, so this search
        // passes over it, just as the program must not replace placeholders that came in with a
        // file name.
        if (const auto at = command.find("%l"); at != std::string::npos) command.replace(at, 2, "1");
        EXPECT_NE(run.out.find("\n   " + command + " [y/n] ? Y\n"), std::string::npos) << label << "\n" << run.out;
        std::string expected = t.recorded;
        if (const auto at = expected.find("<p>"); at != std::string::npos)
          expected.replace(at, 3, tree.path(std::string("src/") + n.host));
        EXPECT_EQ(tree.exists("record") ? tree.read("record") : "", expected) << label;
        EXPECT_FALSE(tree.exists("canary")) << label << "\n" << tree.read("canary");
        // Catches a touch that ran from somewhere other than the tree's bin, which would leave
        // this file and no canary.
        EXPECT_FALSE(tree.exists("X")) << label;
      }
    }
  }
}

// True when a vi is installed where a fresh machine has it.
bool haveVi() {
  // Being able to open the file for reading is taken as proof enough; whether it can be run isn't
  // tested.
  for (const char* path : {"/usr/bin/vi", "/bin/vi"})
    if (std::ifstream(path).good()) return true;
  return false;
}

TEST(EditAction, ViAtATerminalEditsTheHostFileBehindItsShortName) {
  if (!haveVi()) GTEST_SKIP() << "no vi installed";
  static const struct {
    const char* keyword;
    const char* edited;
  } kCases[] = {
      {"/EX=vi %f", "one\nfixed\nhello\nthree\n"},
      {"/EDIT=vi", "one\nfixed\nhello\nthree\n"},
      {"/EX=vi +%l %f", "one\nhello\nfixed\nthree\n"},
  };
  for (const auto& c : kCases) {
    const ActionTree tree;
    tree.file("src/Parser_Utils.txt", "one\nhello\nthree\n");
    auto options = tree.options({"hello", "D:\\SRC\\*.TXT", c.keyword});
    // Points vi at the tree for its start-up file, so that the settings of whoever runs the tests
    // can't change what the keys do.
    options.env.push_back("HOME=" + tree.root());
    options.env.push_back("TERM=vt100");
    // The answer and, typed ahead, what vi is to do: open a line below the
    // cursor, leave insert mode, write and quit.
    const auto run = support::runOnTerminal(support::veskBinary(), options, {"yofixed\x1b:wq\r"});
    EXPECT_EQ(run.status, 0) << c.keyword << "\n" << run.shown;
    EXPECT_TRUE(run.unchanged) << c.keyword;
    EXPECT_EQ(tree.read("src/Parser_Utils.txt"), c.edited) << c.keyword << "\n" << run.shown;
    // Had vi been given the short name, it would have written a new file of that name and left the
    // real one as it was.
    EXPECT_FALSE(tree.exists("src/parser~1.txt")) << c.keyword << "\n" << tree.listing();
  }
}

}  // namespace
