// Running command lines: the length limit, host paths, and XCOPY.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "mounted.h"

namespace {

// What one command line gave: the value returned by platform::system and the text that reached
// each output stream.
struct Output {
  int result;
  std::string out;
  std::string err;
};

// Capture redirects the file descriptors, so the output of child processes is caught as well. Each
// capture has to be ended before the next run starts one; the braces evaluate left to right and
// end both.
Output run(const std::string& line) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int result = platform::system(line);
  return {result, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
}

TEST(Command, LongerThan123CharactersIsNotRun) {
  MountedTree tree;
  // The # starts a shell comment, so the padding changes the length but not the effect. The head
  // is 23 characters long and takes 100 x's to reach 123.
  const std::string head = "echo run > D:\\OUT.TXT #";
  const std::string exact = head + std::string(123 - head.size(), 'x');
  // The line of 124 characters goes first: once the shorter one has run, OUT.TXT exists and its
  // absence could no longer be checked.
  EXPECT_EQ(run(exact + "x").result, -1);
  EXPECT_FALSE(tree.exists("out.txt"));
  EXPECT_EQ(run(exact).result, 0);
  EXPECT_EQ(tree.read("out.txt"), "run\n");
}

TEST(Command, RunsTheInterpreterOfComspec) {
  MountedTree tree;
  // A stand-alone script takes the place of the shell and writes its own name and each argument in
  // brackets, which shows exactly how the interpreter is called.
  tree.file("script", "#!/bin/sh\nprintf '[%s]' \"$0\" \"$@\" > '" + tree.path("out.txt") + "'\n");
  tree.mode("script", 0755);
  support::setEnvironment("COMSPEC", tree.path("script").c_str());
  EXPECT_EQ(run("ignored D:\\DIR\\NAME").result, 0);
  // The DOS path is not pasted into the command. The text holds "${1}" in its place, and the host
  // path follows as a separate argument; vesk fills the slot that a shell reads as $0. DIR\NAME
  // does not exist, so its host path is taken in lower case.
  EXPECT_EQ(tree.read("out.txt"),
            "[" + tree.path("script") + "][-c][ignored \"${1}\"][vesk][" + tree.path("dir/name") + "]");
  // An interpreter that cannot be started gives -1, the same result as a line that is too long.
  support::setEnvironment("COMSPEC", tree.path("missing").c_str());
  EXPECT_EQ(run("echo x").result, -1);
  // The environment belongs to the process, so the setting would otherwise reach the tests that
  // follow.
  support::setEnvironment("COMSPEC", nullptr);
}

// A line holding a path whose shell text is not followed is not run; one
// line on standard error says why.
TEST(Command, ShellTextNotUnderstoodIsNotRun) {
  MountedTree tree;
  const support::WorkingDirectory cwd(tree.root());
  const auto r = run("case x in x) touch D:\\MADE;; esac");
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Command not run: the shell text around %f is not understood: case\n");
  EXPECT_FALSE(tree.exists("made")) << tree.listing();
}

TEST(Command, FileNamesNeverBecomeShellText) {
  MountedTree tree;
  // A relative touch writes to the working directory. With that at the root of the tree, the files
  // pwned and pwned2 would appear where the last checks look.
  const support::WorkingDirectory cwd(tree.root());
  const std::string evil = "it's a;b&c$(touch pwned)`touch pwned2`.txt";
  tree.file("dir/" + evil, "content\n");
  tree.file("dir/$(TOUCH)", "direct\n");
  platform::ffblk blk{};
  // The long host name is reached through the short name that a directory search reports for it,
  // as a DOS program would do.
  ASSERT_TRUE(findOne("D:\\DIR\\IT*.TXT", blk));
  const std::string alias = std::string("D:\\DIR\\") + blk.ff_name;
  static const struct {
    const char* label;
    // The same file is named bare, in either kind of quotes and after a backslash, since the
    // replacement has to yield one argument in each of these. $(TOUCH) is typed directly, without
    // a search for its short name.
    std::string line;
    const char* copy;
    const char* content;
  } kCases[] = {
      {"plain", "cp " + alias + " D:\\COPY1.TXT", "copy1.txt", "content\n"},
      {"single quotes", "cp '" + alias + "' 'D:\\COPY2.TXT'", "copy2.txt", "content\n"},
      {"double quotes", "cp \"" + alias + "\" \"D:\\COPY3.TXT\"", "copy3.txt", "content\n"},
      {"escaped", "cp \\" + alias + " D:\\COPY4.TXT", "copy4.txt", "content\n"},
      {"direct name", "cp D:\\DIR\\$(TOUCH) D:\\copy5.txt", "copy5.txt", "direct\n"},
      {"lower-case drive", "cp d:\\dir\\$(touch) d:\\copy6.txt", "copy6.txt", "direct\n"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(run(c.line).result, 0) << c.label;
    EXPECT_EQ(tree.read(c.copy), c.content) << c.label;
  }
  EXPECT_FALSE(tree.exists("pwned")) << tree.listing();
  EXPECT_FALSE(tree.exists("pwned2")) << tree.listing();
}

// The calls of the recorder: each its argument count and arguments, every
// field ended by a NUL. Sorted, as the two sides of a pipe run side by side.
std::vector<std::vector<std::string>> calls(const std::string& record) {
  std::vector<std::vector<std::string>> result;
  std::size_t at = 0;
  // Reads up to the next NUL, or to the end of the record, and steps past it. NUL is the one byte
  // that an argument cannot contain, so names with newlines or tabs come through whole.
  const auto field = [&] {
    const auto end = std::min(record.find('\0', at), record.size());
    const auto text = record.substr(at, end - at);
    at = end + 1;
    return text;
  };
  while (at < record.size()) {
    // The count tells where one call ends and the next begins: the fields 2, a, b, 1, c give the
    // calls {a, b} and {c}. A call without arguments is recorded as 0 and gives an empty list.
    std::vector<std::string> args(std::stoul(field()));
    for (auto& arg : args) arg = field();
    result.push_back(args);
  }
  std::sort(result.begin(), result.end());
  return result;
}

// The template with %f, %d and %l replaced in one pass.
std::string filled(std::string_view text, const std::string& file, const std::string& dir) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // At the last character next is 0, so a single % at the end is copied as it stands.
    const char next = i + 1 < text.size() ? text[i + 1] : 0;
    if (text[i] == '%' && (next == 'f' || next == 'd' || next == 'l')) {
      // Text put in is not scanned again, so a % within a file name cannot be taken for a
      // placeholder. %l always becomes 2.
      out += next == 'f' ? file : next == 'd' ? dir : "2";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Puts host paths into the expected arguments. Each search resumes behind the inserted value, so a
// value holding its own token cannot loop. The tokens are handled in turn, though, so a path must
// not contain <d> or <n>.
std::string withHost(std::string text, const std::string& path, const std::string& dir, const std::string& name) {
  for (const auto& [token, value] : {std::pair<std::string, std::string>{"<p>", path}, {"<d>", dir}, {"<n>", name}})
    for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
      text.replace(at, token.size(), value);
  return text;
}

// Host names that would run zz or touch if they were read as shell text,
// each alone in a directory.
const std::string kHostileNames[] = {
    "`&zz`.txt",
    "$(touch X).txt",
    "a';touch X;'.txt",
    "q\"uote.txt",
    "(zz)&$x.c",
    "nl\nzz\n.txt",
    "tab\tzz.txt",
    "s;zz;.txt",
    "a&zz&.txt",
    "p|zz|.txt",
    "%f%l.txt",
    "b\\`zz`\\.txt",
    "\xff\xfe'`zz`'.txt",
    "it's \"$(zz)\" `zz`.txt",
    std::string(251, 'L') + ".txt",
};

// A mounted tree, the working directory, with a recorder rec first on PATH
// and canaries zz and touch, in either case as DOS names have them, that
// write CANARY when anything runs them.
class RecordingTree : public MountedTree {
 public:
  // The base has mounted the tree by the time root() is called here, and PATH is saved before the
  // body changes it.
  RecordingTree() : cwd_(root()), path_(platform::getenv("PATH")) {
    // The recorder appends, so several calls made by one line, as in a pipe, gather in the same
    // file. It writes the argument count first and ends each field with a NUL, the form that
    // calls() reads.
    file("bin/rec", "#!/bin/sh\nprintf '%s\\0' \"$#\" \"$@\" >> \"$RECORD\"\n");
    mode("bin/rec", 0755);
    for (const char* canary : {"bin/zz", "bin/ZZ", "bin/touch", "bin/TOUCH"}) {
      file(canary, "#!/bin/sh\necho \"$0 $*\" >> '" + path("canary") + "'\n");
      mode(canary, 0755);
    }
    // Being first, bin hides the system's touch, while cat and basename are still found through
    // the old PATH.
    support::setEnvironment("PATH", (path("bin") + ":" + path_).c_str());
  }
  // Undoes the changes to the environment even when a failed ASSERT leaves the test early. COMSPEC
  // is set by the tests themselves but cleared here.
  ~RecordingTree() {
    support::setEnvironment("PATH", path_.c_str());
    support::setEnvironment("COMSPEC", nullptr);
    support::setEnvironment("RECORD", nullptr);
  }

  // Runs the line and gives the calls of rec it made.
  std::vector<std::vector<std::string>> recorded(const std::string& line, int& result) {
    // A new file for each run keeps the calls of earlier lines out of the result. If rec was not
    // called there is no file, and the result is an empty list.
    const std::string record = "record" + std::to_string(++runs_);
    support::setEnvironment("RECORD", path(record).c_str());
    result = run(line).result;
    return calls(exists(record) ? read(record) : "");
  }

 private:
  support::WorkingDirectory cwd_;
  // PATH as it was before bin was put in front.
  std::string path_;
  int runs_ = 0;
};

// Run once for each interpreter, shells of three families: dash, bash,
// mksh, and busybox, which is its sh when called by that name.
class CommandUnder : public testing::TestWithParam<const char*> {};

// Each shell runs 15 names through 20 templates, 300 lines in all. A line passes when rec receives
// the exact host path as part of the right argument, the result is 0 and no canary has run.
TEST_P(CommandUnder, NoHostNameRunsAnythingInAnyQuoting) {
  RecordingTree tree;
  std::string shell = std::string("/bin/") + GetParam();
  ASSERT_TRUE(std::ifstream(shell).good()) << shell << " is not installed (.ci/run installs it)";
  if (shell == "/bin/busybox") {
    tree.symlink("busybox/sh", shell);
    shell = tree.path("busybox/sh");
  }
  support::setEnvironment("COMSPEC", shell.c_str());
  // The command is given the host path <p>, its directory <d> or its name
  // <n>; out names what the command writes to OUT.TXT.
  static const struct {
    // The path has to arrive whole in whatever quoting surrounds it, including nested
    // substitutions. Adjacent text joins the same argument: '%f'x gives <p>x. Behind a # the path
    // adds no argument. %d ends in a backslash, hence the slash after <d>.
    const char* line;
    // One inner list for each call of rec, so a pipe or a semicolon gives two. The template with &
    // ends in wait, so that the background call has finished writing before its record is read.
    std::vector<std::vector<std::string>> calls;
    const char* out;
  } kTemplates[] = {
      {"rec %f", {{"<p>"}}, nullptr},
      {"rec '%f'", {{"<p>"}}, nullptr},
      {"rec \"%f\"", {{"<p>"}}, nullptr},
      {"rec \\%f '%f'x y\"%f\"", {{"<p>", "<p>x", "y<p>"}}, nullptr},
      {"rec %d %f # %f", {{"<d>/", "<p>"}}, nullptr},
      {"rec -I%d x%f", {{"-I<d>/", "x<p>"}}, nullptr},
      {": `rec %f`", {{"<p>"}}, nullptr},
      {": `rec '%f'`", {{"<p>"}}, nullptr},
      {": \"`rec \\\"%f\\\"`\"", {{"<p>"}}, nullptr},
      {": \"`rec '%f'`\"", {{"<p>"}}, nullptr},
      {": `: \\`rec %f\\``", {{"<p>"}}, nullptr},
      {": $(rec %f)", {{"<p>"}}, nullptr},
      {": \"$(rec %f)\"", {{"<p>"}}, nullptr},
      {": \"$(: `rec \"%f\"`)\"", {{"<p>"}}, nullptr},
      {"rec \"$(basename %f)\" \"`basename '%f'`\"x", {{"<n>", "<n>x"}}, nullptr},
      {"rec %f:%l", {{"<p>:2"}}, nullptr},
      {"rec %f;rec after", {{"<p>"}, {"after"}}, nullptr},
      {"rec %f|rec piped", {{"<p>"}, {"piped"}}, nullptr},
      {"rec %f&wait", {{"<p>"}}, nullptr},
      {"cat %f>D:\\OUT.TXT", {}, "data"},
  };
  for (std::size_t n = 0; n < std::size(kHostileNames); ++n) {
    const auto& name = kHostileNames[n];
    // With a directory to itself, each name is the one file that *.* can find.
    const std::string dir = "h" + std::to_string(n);
    tree.file(dir + "/" + name, "data");
    platform::ffblk blk{};
    ASSERT_TRUE(findOne("D:\\" + dir + "\\*.*", blk, 0x27)) << n;
    const std::string dosDir = "D:\\" + dir + "\\";
    for (const auto& t : kTemplates) {
      // The line uses the short name found by the search, while the expected arguments use the
      // full host name.
      const std::string line = filled(t.line, dosDir + blk.ff_name, dosDir);
      const std::string label = shell + " " + line + " for " + name;
      // The table is shared by all names, so the tokens are filled in on a copy.
      auto expected = t.calls;
      for (auto& call : expected)
        for (auto& arg : call) arg = withHost(arg, tree.path(dir + "/" + name), tree.path(dir), name);
      // calls() sorts as well. Sorting waits until the tokens are replaced, since the order
      // depends on the final text.
      std::sort(expected.begin(), expected.end());
      int result = -1;
      EXPECT_EQ(tree.recorded(line, result), expected) << label;
      EXPECT_EQ(result, 0) << label;
      if (t.out) {
        EXPECT_EQ(tree.read("out.txt"), t.out) << label;
      }
      // Stops at the first hit, because the canary file stays in the tree and would fail each
      // later line too.
      ASSERT_FALSE(tree.exists("canary")) << label << "\n" << tree.read("canary");
    }
  }
  // Catches a touch that was found somewhere other than in bin and so left no canary.
  EXPECT_FALSE(tree.exists("X")) << tree.listing();
}

// Names the instances after their shell, so a failure reads Shell/CommandUnder ending in /dash
// rather than in an index.
INSTANTIATE_TEST_SUITE_P(Shell, CommandUnder, testing::Values("dash", "bash", "mksh", "busybox"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Nothing marks the end of a DOS path in a line, so the files that exist help to decide. In
// 'D:\IT'S.TXT' the inner quote belongs to the name because it's.txt exists, while 'D:\IT' ends at
// its quote. A.TXT:2 ends before the colon. D:\A.BAK is a new name, not A followed by text.
TEST(Command, DosPathEndsWhereItsNameEnds) {
  RecordingTree tree;
  tree.file("Sub Dir/a.txt");
  tree.file("it's.txt");
  tree.file("A");
  tree.symlink("link", "Sub Dir");
  // Names that run zz when their characters are left to the shell.
  tree.file("$(zz)/a.txt");
  tree.file("`zz`.txt");
  tree.file("a`zz`.txt");
  static const struct {
    // D:A and D:/A have no backslash after the colon and stay as typed. So does E:\A, as E: is not
    // mounted here, and the shell then removes the backslash as an escape.
    const char* line;
    // The row with ten A's puts it's.txt at the eleventh parameter. A shell reads that number only
    // in braces, as ${11}; $11 would mean $1 followed by a 1.
    std::vector<std::string> args;  // <p> for the root
  } kCases[] = {
      {"rec D:\\SUBDIR~1\\A.TXT:2 D:\\SUBDIR~1\\NEW.TXT D:\\SUBDIR~1\\",
       {"<p>/Sub Dir/a.txt:2", "<p>/Sub Dir/new.txt", "<p>/Sub Dir/"}},
      {"rec 'D:\\IT'S.TXT' 'D:\\IT'", {"<p>/it's.txt", "<p>/it"}},
      {"rec D:\\A.BAK D:\\A'(x)' $(echo D:\\A) $(echo D:\\NEW)", {"<p>/a.bak", "<p>/A(x)", "<p>/A", "<p>/new"}},
      {"rec \"`echo \\\"D:\\SUBDIR~1\\A.TXT\\\"`\"", {"<p>/Sub Dir/a.txt"}},
      {"rec -ID:\\SUBDIR~1\\ 'xD:\\A' 'D:A' 'D:/A' E:\\A", {"-I<p>/Sub Dir/", "x<p>/A", "D:A", "D:/A", "E:A"}},
      {"rec D:\\LINK\\A.TXT D:\\LINK\\..\\A", {"<p>/link/a.txt", "<p>/A"}},
      {"rec D:\\A D:\\A D:\\A D:\\A D:\\A D:\\A D:\\A D:\\A D:\\A D:\\A D:\\IT'S.TXT",
       {"<p>/A", "<p>/A", "<p>/A", "<p>/A", "<p>/A", "<p>/A", "<p>/A", "<p>/A", "<p>/A", "<p>/A", "<p>/it's.txt"}},
      {"rec D:\\$(ZZ)\\NEW.TXT D:\\`ZZ`.TXT.BAK D:\\A`ZZ`.TXT.BAK",
       {"<p>/$(zz)/new.txt", "<p>/`zz`.txt.bak", "<p>/a`zz`.txt.bak"}},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> expected;
    // Only <p> occurs in this table, so the directory and the name are left empty.
    for (const auto& arg : c.args) expected.push_back(withHost(arg, tree.root(), "", ""));
    int result = -1;
    EXPECT_EQ(tree.recorded(c.line, result), std::vector<std::vector<std::string>>{expected}) << c.line;
    EXPECT_FALSE(tree.exists("canary")) << c.line;
  }
}

// On a drive whose root's host path is longer than the host takes in one
// call, names resolve as anywhere; the command gets the whole host paths.
TEST(Command, DosPathsResolveAtAnyHostPathLength) {
  RecordingTree tree;
  std::string longRoot = "long";
  // Each component stays within the usual limit of 255 bytes, but the path does not stay within
  // Linux's 4,096: 4 + 17 * 251 makes 4,271 characters, even without the root of the tree.
  for (int i = 0; i < 17; ++i) longRoot += "/" + std::string(250, 'l');
  tree.file(longRoot + "/it's.txt");
  tree.file(longRoot + "/Sub Dir/a.txt");
  // Mounts again with a second drive. D: keeps its root, so the recorder's files stay where they
  // were.
  MountedTree::mount("D=" + tree.root() + ";E=" + tree.path(longRoot));
  const std::string host = tree.path(longRoot);
  int result = -1;
  // Three ways to resolve a name: an existing one with a quote in it, existing ones by their short
  // form, and a new directory, which is taken in lower case and keeps its trailing slash.
  EXPECT_EQ(tree.recorded("rec 'E:\\IT'S.TXT' E:\\SUBDIR~1\\A.TXT E:\\NEW\\", result),
            (std::vector<std::vector<std::string>>{{host + "/it's.txt", host + "/Sub Dir/a.txt", host + "/new/"}}));
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(tree.exists("canary"));
}

// A new directory normally gets a lower-case host name, as backup does. SUB repeats a directory of
// the source, so it is created as Sub, and the file keeps its full host name rather than
// PARSER~1.CPP.
TEST(Xcopy, MirrorsTheSourceDirectories) {
  MountedTree tree;
  tree.file("src/Sub/Parser_Utils.cpp", "int x;\n");
  // A fixed time in the past, so that a copy stamped with the current time cannot match. DOS times
  // count in steps of two seconds, which 6 fits.
  const auto when = support::localTime(2001, 2, 3, 4, 5, 6);
  tree.mtime("src/Sub/Parser_Utils.cpp", when);
  const auto r = run("XCOPY D:\\SRC\\SUB\\PARSER~1.CPP D:\\BACKUP\\SUB\\");
  EXPECT_EQ(r.out, "D:\\SRC\\SUB\\PARSER~1.CPP\n1 File(s) copied\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(tree.read("backup/Sub/Parser_Utils.cpp"), "int x;\n") << tree.listing();
  platform::ffblk copy{}, original{};
  ASSERT_TRUE(findOne("D:\\BACKUP\\SUB\\PARSER~1.CPP", copy));
  ASSERT_TRUE(findOne("D:\\SRC\\SUB\\PARSER~1.CPP", original));
  // The unary plus passes a promoted copy, so that EXPECT_EQ does not bind a reference to the
  // field itself.
  EXPECT_EQ(+copy.ff_fdate, +original.ff_fdate);
  EXPECT_EQ(+copy.ff_ftime, +original.ff_ftime);

  // A deeper destination: only the components that repeat the source's
  // directories take their host names.
  EXPECT_EQ(run("xcopy D:\\SRC\\SUB\\PARSER~1.CPP D:\\NEW\\SRC\\SUB").out,
            "D:\\SRC\\SUB\\PARSER~1.CPP\n1 File(s) copied\n");
  // The line had no backslash after SUB, yet SUB is made a directory and the file is put inside
  // it.
  EXPECT_TRUE(tree.exists("new/src/Sub/Parser_Utils.cpp")) << tree.listing();
  EXPECT_EQ(run("XCOPY D:\\SRC\\SUB\\PARSER~1.CPP D:\\OTHER\\X\\").out, "D:\\SRC\\SUB\\PARSER~1.CPP\n1 File(s) copied\n");
  // Neither OTHER nor X repeats a source directory, so both become lower case.
  EXPECT_TRUE(tree.exists("other/x/Parser_Utils.cpp")) << tree.listing();
  for (const char* left : {"backup", "backup/Sub", "new/src/Sub", "other/x"})
    EXPECT_EQ(findNames(std::string("D:\\") + left + "\\.VESK*.*", 0x27), std::vector<std::string>{}) << left;
}

TEST(Xcopy, RefusesWhatItCannotCopy) {
  MountedTree tree;
  tree.file("src/a.txt", "keep\n");
  tree.file("plain", "");
  static const struct {
    // A refusal still prints the source and a count of 0 on standard output; only the reason goes
    // to standard error. Comparing the two directories after resolving them catches SRC\..\SRC as
    // the source's own, and a directory given as the source counts as not found.
    const char* line;
    const char* out;
    const char* err;
  } kCases[] = {
      {"XCOPY D:\\SRC\\A.TXT D:\\SRC\\", "D:\\SRC\\A.TXT\n0 File(s) copied\n", "File cannot be copied onto itself\n"},
      {"XCOPY D:\\SRC\\A.TXT D:\\SRC\\..\\SRC", "D:\\SRC\\A.TXT\n0 File(s) copied\n",
       "File cannot be copied onto itself\n"},
      {"XCOPY D:\\SRC\\NONE.TXT D:\\DEST\\", "D:\\SRC\\NONE.TXT\n0 File(s) copied\n", "File not found - D:\\SRC\\NONE.TXT\n"},
      {"XCOPY D:\\SRC D:\\DEST\\", "D:\\SRC\n0 File(s) copied\n", "File not found - D:\\SRC\n"},
      {"XCOPY D:\\SRC\\A.TXT", "D:\\SRC\\A.TXT\n0 File(s) copied\n", "Invalid number of parameters\n"},
      {"XCOPY D:\\SRC\\A.TXT D:\\PLAIN\\", "D:\\SRC\\A.TXT\n0 File(s) copied\n", "Not a directory - D:\\PLAIN\\\n"},
      {"XCOPY D:\\SRC\\A.TXT D:\\B*D\\", "D:\\SRC\\A.TXT\n0 File(s) copied\n", "Invalid path - D:\\B*D\\\n"},
  };
  for (const auto& c : kCases) {
    const auto r = run(c.line);
    EXPECT_EQ(r.out, c.out) << c.line;
    EXPECT_EQ(r.err, c.err) << c.line;
  }
  // A copy onto itself must not truncate the source, and a source that is not found must not leave
  // a new destination directory behind.
  EXPECT_EQ(tree.read("src/a.txt"), "keep\n");
  EXPECT_FALSE(tree.exists("dest"));
}

// An older copy, or a link in its place, is replaced as a whole: nothing is
// written through the link and nothing is left beside the copy.
TEST(Xcopy, ReplacesWhatHasTheNameWhole) {
  static const struct {
    const char* what;
    // Puts the older entry in place once dst exists. The lambdas capture nothing, so they convert
    // to a plain function pointer.
    void (*old)(const MountedTree&);
  } kCases[] = {
      {"an older copy", [](const MountedTree& t) { t.file("dst/a.txt", "old\n"); }},
      {"a link to a file elsewhere", [](const MountedTree& t) { t.symlink("dst/a.txt", "../outside.txt"); }},
  };
  for (const auto& c : kCases) {
    MountedTree tree;
    tree.file("src/a.txt", "keep\n");
    tree.file("outside.txt", "outside\n");
    tree.dir("dst");
    c.old(tree);
    EXPECT_EQ(run("XCOPY D:\\SRC\\A.TXT D:\\DST\\").out, "D:\\SRC\\A.TXT\n1 File(s) copied\n") << c.what;
    EXPECT_EQ(tree.read("dst/a.txt"), "keep\n") << c.what;
    // Reading dst/a.txt would give the new text through a link as well; the unchanged target shows
    // that the link itself was replaced.
    EXPECT_EQ(tree.read("outside.txt"), "outside\n") << c.what;
    EXPECT_EQ(findNames("D:\\DST\\*.*", 0x27), std::vector<std::string>{"A.TXT"}) << c.what << tree.listing();
  }
}

// Below the directory that copies go to, no link is followed; the part of
// the destination the user named may be a link itself.
TEST(Xcopy, FollowsNoLinkBelowTheDestination) {
  const std::string copied = "D:\\SRC\\A.TXT\n1 File(s) copied\n";
  const std::string refused = "D:\\SRC\\A.TXT\n0 File(s) copied\n";
  static const struct {
    // The rule applies to what lies below this directory, not to the directory itself. With D:\DST
    // the link IN is refused; with D:\DST\IN the same line copies through it and lands in
    // elsewhere.
    const char* root;  // the directory copies go to
    const char* line;
    std::string out;
    const char* err;
    const char* lands;  // where the copy is, or null
  } kCases[] = {
      {"D:\\DST", "XCOPY D:\\SRC\\A.TXT D:\\DST\\IN\\", refused, "Linked directory not followed - D:\\DST\\IN\n",
       nullptr},
      {"D:\\DST", "XCOPY D:\\SRC\\A.TXT D:\\DST\\IN\\DEEP\\", refused,
       "Linked directory not followed - D:\\DST\\IN\n", nullptr},
      {"D:\\DST\\IN", "XCOPY D:\\SRC\\A.TXT D:\\DST\\IN\\", copied, "", "elsewhere/a.txt"},
      {"D:\\ALIAS", "XCOPY D:\\SRC\\A.TXT D:\\ALIAS\\NEW\\", copied, "", "dst/new/a.txt"},
      {"", "XCOPY D:\\SRC\\A.TXT D:\\DST\\IN\\", copied, "", "elsewhere/a.txt"},
  };
  for (const auto& c : kCases) {
    MountedTree tree;
    tree.file("src/a.txt", "keep\n");
    tree.dir("dst");
    tree.dir("elsewhere");
    // The target of a link is read from the directory that holds it, so ../elsewhere leads from
    // dst back to the root of the tree.
    tree.symlink("dst/in", "../elsewhere");
    tree.symlink("alias", "dst");
    // This setting belongs to the platform, not to the tree, so each row sets its own before it
    // runs.
    platform::setCopyDestination(c.root);
    const auto r = run(c.line);
    const std::string row = std::string(c.root) + " " + c.line + "\n" + tree.listing();
    EXPECT_EQ(r.out, c.out) << row;
    EXPECT_EQ(r.err, c.err) << row;
    // A refusal must come before anything is made through the link, so the directory deep is
    // looked for as well as the file.
    if (c.lands) EXPECT_EQ(tree.read(c.lands), "keep\n") << row;
    else EXPECT_FALSE(tree.exists("elsewhere/a.txt") || tree.exists("elsewhere/deep")) << row;
  }
  platform::setCopyDestination("");
}

// Puts other calls into XCOPY's table for its lifetime.
class CopyCallsReplaced {
 public:
  explicit CopyCallsReplaced(const platform::CopyCalls& calls) { platform::copyCalls() = calls; }
  ~CopyCallsReplaced() { platform::copyCalls() = platform::hostCopyCalls(); }
  CopyCallsReplaced(const CopyCallsReplaced&) = delete;
  CopyCallsReplaced& operator=(const CopyCallsReplaced&) = delete;
};

// As a file system that cannot make unnamed files.
int refuseUnnamed(int, mode_t) {
  errno = EOPNOTSUPP;
  return -1;
}

// The temporary names XCOPY tries in D:\DST, where something is planted at
// each of the first three before the host's call: what whoever may write
// there could put at a name they foresaw.
struct Planting {
  const MountedTree* tree = nullptr;
  std::vector<std::string> names;
};
Planting planting;

int createAfterPlanting(int dirFd, const char* name, mode_t mode) {
  const std::string rel = std::string("dst/") + name;
  if (planting.names.empty()) planting.tree->symlink(rel, "../outside/new.txt");  // dangling
  if (planting.names.size() == 1) planting.tree->symlink(rel, "../outside.txt");
  if (planting.names.size() == 2) planting.tree->file(rel, "planted\n");
  planting.names.push_back(name);
  return platform::hostCopyCalls().createNamed(dirFd, name, mode);
}

// Where the file system cannot make unnamed files, the copy is written
// under a temporary name that nothing had: a link or a file found at such
// a name stays as it was, and the copy lands whole, nothing left beside it.
TEST(Xcopy, TemporaryNameTakesNothingThatWasThere) {
  for (const bool older : {false, true}) {
    MountedTree tree;
    tree.file("src/a.txt", "keep\n");
    tree.file("outside.txt", "outside\n");
    tree.dir("outside");
    tree.dir("dst");
    if (older) tree.file("dst/a.txt", "old\n");
    planting = {&tree, {}};
    platform::CopyCalls calls = platform::hostCopyCalls();
    calls.openUnnamed = refuseUnnamed;
    calls.createNamed = createAfterPlanting;
    const CopyCallsReplaced replaced(calls);
    const auto r = run("XCOPY D:\\SRC\\A.TXT D:\\DST\\");
    const std::string row = std::string(older ? "over an older copy" : "a new copy") + "\n" + tree.listing();
    EXPECT_EQ(r.out, "D:\\SRC\\A.TXT\n1 File(s) copied\n") << row;
    EXPECT_EQ(r.err, "") << row;
    EXPECT_EQ(tree.read("dst/a.txt"), "keep\n") << row;
    EXPECT_EQ(tree.read("outside.txt"), "outside\n") << row;
    EXPECT_FALSE(tree.exists("outside/new.txt")) << row;
    ASSERT_EQ(planting.names.size(), 4u) << row;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(tree.exists("dst/" + planting.names[i])) << row;
    EXPECT_EQ(tree.read("dst/" + planting.names[2]), "planted\n") << row;
    EXPECT_FALSE(tree.exists("dst/" + planting.names[3])) << row;
    // The copy, the planted file and the link to a file: nothing else.
    EXPECT_EQ(findNames("D:\\DST\\*.*", 0x27).size(), 3u) << row;
  }
}

int modeError = 0;  // what refuseMode fails with

int refuseMode(int, mode_t) {
  errno = modeError;
  return -1;
}

// A file system that refuses to set modes leaves the copy with the mode it
// was made with, for its owner alone, and a line that says so (none when
// that is the mode asked for); the copy stands, with its time. Any other
// failure to set the mode fails the copy, and leaves nothing of it.
TEST(Xcopy, ModeThatCannotBeSetLeavesTheCopy) {
  const std::string refused = "Permissions not copied - <COPY>: Operation not permitted\n";
  const std::string failed = "Cannot write <COPY>: Input/output error\n";
  const struct {
    const char* what;
    int error;
    unsigned sourceMode;
    bool unnamed;        // the file system makes unnamed files
    bool older;          // an older copy is there
    std::string err;     // "<COPY>" for the copy's host path
    bool copied;
  } kCases[] = {
      {"refused", EPERM, 0644, true, false, refused, true},
      {"refused, over an older copy", EPERM, 0755, true, true, refused, true},
      {"refused under a temporary name", EPERM, 0444, false, true, refused, true},
      {"not supported", EOPNOTSUPP, 0640, false, false,
       "Permissions not copied - <COPY>: Operation not supported\n", true},
      {"refused, the mode asked for anyway", EPERM, 0600, true, false, "", true},
      {"an I/O error", EIO, 0644, true, true, failed, false},
      {"an I/O error under a temporary name", EIO, 0644, false, false, failed, false},
  };
  for (const auto& c : kCases) {
    MountedTree tree;
    tree.file("src/a.txt", "keep\n");
    tree.mtime("src/a.txt", support::localTime(2001, 2, 3, 4, 5, 6));
    tree.mode("src/a.txt", c.sourceMode);
    if (c.older) tree.file("dst/a.txt", "old\n");
    else tree.dir("dst");
    modeError = c.error;
    platform::CopyCalls calls = platform::hostCopyCalls();
    calls.setMode = refuseMode;
    if (!c.unnamed) calls.openUnnamed = refuseUnnamed;
    const CopyCallsReplaced replaced(calls);
    const auto r = run("XCOPY D:\\SRC\\A.TXT D:\\DST\\");
    const std::string row = std::string(c.what) + "\n" + tree.listing();
    std::string err = c.err;
    if (const auto at = err.find("<COPY>"); at != std::string::npos) err.replace(at, 6, tree.path("dst/a.txt"));
    EXPECT_EQ(r.out, std::string("D:\\SRC\\A.TXT\n") + (c.copied ? "1" : "0") + " File(s) copied\n") << row;
    EXPECT_EQ(r.err, err) << row;
    EXPECT_EQ(findNames("D:\\DST\\*.*", 0x27), (c.copied || c.older ? std::vector<std::string>{"A.TXT"}
                                                                    : std::vector<std::string>{}))
        << row;
    if (!c.copied) {
      EXPECT_EQ(tree.read("dst/a.txt"), c.older ? "old\n" : "") << row;
      continue;
    }
    EXPECT_EQ(tree.read("dst/a.txt"), "keep\n") << row;
    EXPECT_EQ(tree.modeOf("dst/a.txt"), 0600u) << row;
    platform::ffblk copy{}, original{};
    ASSERT_TRUE(findOne("D:\\DST\\A.TXT", copy)) << row;
    ASSERT_TRUE(findOne("D:\\SRC\\A.TXT", original)) << row;
    EXPECT_EQ(+copy.ff_fdate, +original.ff_fdate) << row;
    EXPECT_EQ(+copy.ff_ftime, +original.ff_ftime) << row;
  }
}

}  // namespace

// Sources and destinations whose host paths are longer than the host takes
// in one call: drive E: has a root of long names, F: one 1,500 levels deep.
TEST(Xcopy, CopiesAtAnyHostPathLength) {
  std::string longRoot = "long";
  for (int i = 0; i < 17; ++i) longRoot += "/" + std::string(250, 'l');
  // 2 + 1,499 * 3 makes 4,499 characters. This root passes the limit by its depth, the other one
  // by the length of its names.
  std::string deepRoot = "dd";
  for (int i = 1; i < 1500; ++i) deepRoot += "/dd";
  // Every byte value, past one block of the copy.
  std::string bytes(70000, '\0');
  // 7 has no common factor with 256, so each run of 256 bytes holds every value once, NUL
  // included.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 256);
  const struct {
    const char* what;
    std::string source;  // the file, relative to the tree
    std::string line;
    std::string dest;    // the directory the copy lands in, relative to the tree
    const char* copyRoot;
    const char* err;     // empty: copied
  } kCases[] = {
      {"from a long root into a short one", longRoot + "/src/a.txt", "XCOPY E:\\SRC\\A.TXT D:\\DST\\", "dst", "", ""},
      {"into a long root, its directories made", "src/a.txt", "XCOPY D:\\SRC\\A.TXT E:\\NEW\\SUB\\",
       longRoot + "/new/sub", "", ""},
      {"within a deep root, over an older copy", deepRoot + "/src/a.txt", "XCOPY F:\\SRC\\A.TXT F:\\DST\\",
       deepRoot + "/dst", "", ""},
      {"a link below a long destination", "src/a.txt", "XCOPY D:\\SRC\\A.TXT E:\\DST\\IN\\", "elsewhere",
       "E:\\DST", "Linked directory not followed - E:\\DST\\IN\n"},
  };
  for (const auto& c : kCases) {
    MountedTree tree;
    tree.file(c.source, bytes);
    // Only the row for the deep root replaces this file, but it is made in each round.
    tree.file(deepRoot + "/dst/a.txt", "old\n");
    tree.dir("dst");
    tree.dir("elsewhere");
    tree.symlink(longRoot + "/dst/in", tree.path("elsewhere"));
    MountedTree::mount("D=" + tree.root() + ";E=" + tree.path(longRoot) + ";F=" + tree.path(deepRoot));
    platform::setCopyDestination(c.copyRoot);
    const auto r = run(c.line);
    // Takes the second word of the line: "XCOPY " is 6 characters long, and the source runs up to
    // the next space.
    const std::string dosSource = c.line.substr(6, c.line.find(' ', 6) - 6);
    const bool copied = *c.err == '\0';
    EXPECT_EQ(r.out, dosSource + "\n" + (copied ? "1" : "0") + " File(s) copied\n") << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    // The copy alone, no temporary beside it; nothing where it was refused.
    const platform::Listing* landed = platform::listDirectory(tree.path(c.dest));
    // A directory that cannot be listed counts as empty, which fails a row that should have
    // copied.
    EXPECT_EQ(landed ? landed->entries.size() : 0u, copied ? 1u : 0u) << c.what;
    if (copied) {
      // Compares inside EXPECT_TRUE, so a mismatch does not print 70,000 bytes.
      EXPECT_TRUE(tree.read(c.dest + "/a.txt") == bytes) << c.what;
    }
    EXPECT_EQ(tree.read(c.source), bytes) << c.what;
    // The last row sets E:\DST, which would otherwise carry over into later tests.
    platform::setCopyDestination("");
  }
}
