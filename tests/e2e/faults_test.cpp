// The built binary on trees nobody checked and under faults: what cannot be
// read, what is no file, what changes during the run, what is too deep, too
// many, too large or not text, an output that goes away, Control-C, a copy
// that cannot be made, links that lead back and start directories that are
// hard to name. Each row states what must happen.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "report.h"
#include "support.h"

namespace {

using support::fileReport;
using support::spinner;
using support::totals;

// Every fixture file is dated 7 March 1995, 18:05:42.
const std::time_t kWhen = support::localTime(1995, 3, 7, 18, 5, 42);
const std::string kWhenText = " 03/07/95  6:05p";

const std::string kKey = "key\n";

void put(const support::TempTree& tree, const std::string& rel, const std::string& content) {
  tree.file(rel, content);
  tree.mtime(rel, kWhen);
}

// The report of a file whose only line is "key".
std::string keyReport(const std::string& name) { return fileReport(name, kKey.size(), kWhenText, "   key\n", 1); }

// The copy action's block for one file, answered with y: the command framed
// by dashes, the prompt, and what XCOPY writes on standard output.
std::string copyBlock(const std::string& command, bool copied) {
  const std::string dashes(command.size(), '-');
  return "\n" + dashes + "\n" + command + "\n" + dashes + "\n" + command + " [Y/n] ? Y\n" +
         command.substr(6, command.find(' ', 6) - 6) + "\n" + (copied ? "1" : "0") +
         " File(s) copied\n\n";
}

// The command action's block for one file.
std::string commandBlock(const std::string& command, char answer) {
  return "\n   " + command + " [y/n] ? " + answer + "\n\n";
}

struct Fault {
  const char* what;  // the fault, and what must happen
  std::function<void(const support::TempTree&)> setup;
  std::vector<std::string> args;  // run in D:\WORK
  std::string input;              // the answers to the prompts
  bool asNobody;                  // for what root could read or write anyway
  std::string out;                // after the banner
  std::string err;                // "<ROOT>" stands for the tree's host path
  int status;
  // What the tree must hold afterwards; empty when nothing to check.
  std::function<void(const support::TempTree&, const std::string& row)> after;
};

std::string withRoot(std::string text, const std::string& root) {
  for (auto at = text.find("<ROOT>"); at != std::string::npos; at = text.find("<ROOT>", at + root.size()))
    text.replace(at, 6, root);
  return text;
}

void expectUnchanged(const support::TempTree& tree, const std::vector<std::string>& files,
                     const std::string& row) {
  for (const auto& rel : files) EXPECT_EQ(tree.read(rel), kKey) << row << ": " << rel << "\n" << tree.listing();
}

}  // namespace

TEST(Faults, EachFaultEndsAsStated) {
  // DIR1 to DIR12 nested: the directory parts that grow past 65 characters
  // are never reached.
  std::string deepReports;
  int deepReached = 0;
  for (std::string dir = "\\WORK\\"; deepReached < 12;) {
    dir += "DIR" + std::to_string(++deepReached) + "\\";
    if (dir.size() > 65) {
      --deepReached;
      break;
    }
    deepReports += keyReport("D:" + dir + "F.TXT");
  }
  const std::string oneMillion(1000000, 'x');
  const std::string binary("\x7F" "ELF\0\x01\xFF key\0tail\n\0\0\0\x1B", 19);
  const std::string cannotWrite = "Cannot write in <ROOT>/ro: Permission denied\n";

  const Fault kFaults[] = {
      {"a file that cannot be read: counted, silent",
       [](const auto& t) {
         put(t, "work/A.TXT", kKey);
         put(t, "work/B.TXT", kKey);
         t.mode("work/A.TXT", 0);
       },
       {"key", "*.txt"}, "", true, keyReport("D:\\WORK\\B.TXT") + totals(1, 2), spinner(2), 0, {}},
      {"a directory that cannot be read: no entries, the walk goes on",
       [](const auto& t) {
         put(t, "work/A.TXT", kKey);
         put(t, "work/LOCKED/C.TXT", kKey);
         put(t, "work/Z/D.TXT", kKey);
         t.mode("work/LOCKED", 0);
       },
       {"-r", "key", "*.txt"}, "", true,
       keyReport("D:\\WORK\\A.TXT") + keyReport("D:\\WORK\\Z\\D.TXT") + totals(2, 2), spinner(2), 0, {}},
      {"a directory that can be listed but not entered: the same",
       [](const auto& t) {
         put(t, "work/A.TXT", kKey);
         put(t, "work/NOEXEC/C.TXT", kKey);
         put(t, "work/Z/D.TXT", kKey);
         t.mode("work/NOEXEC", 0444);
       },
       {"-r", "key", "*.txt"}, "", true,
       keyReport("D:\\WORK\\A.TXT") + keyReport("D:\\WORK\\Z\\D.TXT") + totals(2, 2), spinner(2), 0, {}},
      {"a file removed between the listing and its opening: counted, silent, the search goes on",
       [](const auto& t) {
         for (const char* rel : {"work/A.TXT", "work/B.TXT", "work/C.TXT"}) put(t, rel, kKey);
       },
       {"key", "*.txt", "/EX=rm D:\\WORK\\B.TXT #%f"}, "yn", false,
       keyReport("D:\\WORK\\A.TXT") + commandBlock("rm D:\\WORK\\B.TXT #D:\\WORK\\A.TXT", 'Y') +
           keyReport("D:\\WORK\\C.TXT") + commandBlock("rm D:\\WORK\\B.TXT #D:\\WORK\\C.TXT", 'N') +
           totals(2, 3),
       spinner(3), 0,
       [](const auto& t, const std::string& row) {
         EXPECT_FALSE(t.exists("work/B.TXT")) << row;
         expectUnchanged(t, {"work/A.TXT", "work/C.TXT"}, row);
       }},
      {"a directory removed before the walk reaches it: skipped, a normal end",
       [](const auto& t) {
         for (const char* rel : {"work/A.TXT", "work/M/M.TXT", "work/Z/D.TXT", "work/Z/Y/E.TXT"}) put(t, rel, kKey);
       },
       {"-r", "key", "*.txt", "/EX=rm -r D:\\WORK\\Z\\Y #%f"}, "nny", false,
       keyReport("D:\\WORK\\A.TXT") + commandBlock("rm -r D:\\WORK\\Z\\Y #D:\\WORK\\A.TXT", 'N') +
           keyReport("D:\\WORK\\M\\M.TXT") + commandBlock("rm -r D:\\WORK\\Z\\Y #D:\\WORK\\M\\M.TXT", 'N') +
           keyReport("D:\\WORK\\Z\\D.TXT") + commandBlock("rm -r D:\\WORK\\Z\\Y #D:\\WORK\\Z\\D.TXT", 'Y') +
           totals(3, 3),
       spinner(3), 0, [](const auto& t, const std::string& row) { EXPECT_FALSE(t.exists("work/Z/Y")) << row; }},
      {"the answers run out at a prompt: nothing run, an abnormal end",
       [](const auto& t) {
         put(t, "work/A.TXT", kKey);
         put(t, "work/B.TXT", kKey);
       },
       {"key", "*.txt", "/EX=touch D:\\WORK\\RAN #%f"}, "x", false,
       keyReport("D:\\WORK\\A.TXT") + "\n   touch D:\\WORK\\RAN #D:\\WORK\\A.TXT [y/n] ? \a",
       spinner(1) + "Abnormal program termination\n", 3,
       [](const auto& t, const std::string& row) { EXPECT_FALSE(t.exists("work/ran")) << row; }},
      {"a FIFO, a socket and links to a device or to nothing: never opened, the run ends",
       [](const auto& t) {
         put(t, "work/A.TXT", kKey);
         t.fifo("work/P.TXT");
         t.socket("work/S.TXT");
         t.symlink("work/Z.TXT", "/dev/zero");
         t.symlink("work/L.TXT", "P.TXT");
         t.symlink("work/D.TXT", "missing");
         t.fifo("work/SUB/Q.TXT");
       },
       {"-r", "key", "*.*"}, "", false, keyReport("D:\\WORK\\A.TXT") + totals(1, 1), spinner(1), 0, {}},
      {"a FIFO named as the wildcard: not a file, nothing searched",
       [](const auto& t) { t.fifo("work/P.TXT"); }, {"key", "p.txt"}, "", false, totals(0, 0), "", 1, {}},
      {"a tree deeper than the directory limit: the reachable part searched, a normal end",
       [](const auto& t) {
         std::string dir = "work";
         for (int i = 1; i <= 12; ++i) {
           dir += "/DIR" + std::to_string(i);
           put(t, dir + "/F.TXT", kKey);
         }
       },
       {"-r", "key", "*.txt"}, "", false,
       deepReports + totals(static_cast<unsigned>(deepReached), static_cast<unsigned>(deepReached)),
       spinner(deepReached), 0, {}},
      {"20,000 files in one directory, nearly all with long names: every one searched",
       [](const auto& t) {
         for (int i = 1; i < 20000; ++i) t.file("work/file number " + std::to_string(i) + ".txt", "none\n");
         put(t, "work/KEY.TXT", kKey);
       },
       {"key", "*.txt"}, "", false, keyReport("D:\\WORK\\KEY.TXT") + totals(1, 20000), spinner(20000), 0, {}},
      {"sparse files over 4 GiB: size capped, read to the first long line",
       [](const auto& t) {
         t.file("work/BIG.TXT", kKey);
         support::resize(t.path("work/BIG.TXT"), 5ULL << 30);
         t.mtime("work/BIG.TXT", kWhen);
         t.file("work/ZEROS.TXT");
         support::resize(t.path("work/ZEROS.TXT"), (4ULL << 30) + 1);
       },
       {"key", "*.txt"}, "", false,
       fileReport("D:\\WORK\\BIG.TXT", 2147483647, kWhenText, "   key\n", 1) + totals(1, 2), spinner(2), 0,
       {}},
      {"binary bytes and NULs: lines as they are",
       [&](const auto& t) { put(t, "work/PROG.BIN", binary); }, {"key", "*.*"}, "", false,
       fileReport("D:\\WORK\\PROG.BIN", binary.size(), kWhenText,
                  "   " + binary.substr(0, binary.find('\n') + 1), 1) +
           totals(1, 1),
       spinner(1), 0, {}},
      {"a line of a million characters: the file ends there, without a message",
       [&](const auto& t) { put(t, "work/LONG.TXT", "key 1\n" + oneMillion + "key\nkey 2\n"); },
       {"key", "*.txt"}, "", false,
       fileReport("D:\\WORK\\LONG.TXT", 6 + oneMillion.size() + 10, kWhenText, "   key 1\n", 1) + totals(1, 1),
       spinner(1), 0, {}},
      {"/COPY onto the file itself: refused, the source intact",
       [](const auto& t) { put(t, "work/A.TXT", kKey); }, {"key", "a.txt", "/COPY=D:\\WORK"}, "y", false,
       keyReport("D:\\WORK\\A.TXT") + copyBlock("XCOPY D:\\WORK\\A.TXT D:\\WORK\\", false) + totals(1, 1),
       spinner(1) + "File cannot be copied onto itself\n", 0,
       [](const auto& t, const std::string& row) {
         expectUnchanged(t, {"work/A.TXT"}, row);
         EXPECT_EQ(t.listing(), "  work/\n  work/A.TXT (4)\n") << row;
       }},
      {"/COPY onto the file itself through a linked directory: refused the same",
       [](const auto& t) {
         put(t, "work/A.TXT", kKey);
         t.symlink("ALIAS", "work");
       },
       {"key", "a.txt", "/COPY=D:\\ALIAS"}, "y", false,
       keyReport("D:\\WORK\\A.TXT") + copyBlock("XCOPY D:\\WORK\\A.TXT D:\\ALIAS\\", false) + totals(1, 1),
       spinner(1) + "File cannot be copied onto itself\n", 0,
       [](const auto& t, const std::string& row) { expectUnchanged(t, {"work/A.TXT"}, row); }},
      {"/COPY into a directory that cannot be written: the sources intact, the search goes on",
       [](const auto& t) {
         put(t, "work/A.TXT", kKey);
         put(t, "work/B.TXT", kKey);
         t.dir("ro");
         t.mode("ro", 0555);
       },
       {"key", "*.txt", "/COPY=D:\\RO"}, "yy", true,
       keyReport("D:\\WORK\\A.TXT") + copyBlock("XCOPY D:\\WORK\\A.TXT D:\\RO\\", false) +
           keyReport("D:\\WORK\\B.TXT") + copyBlock("XCOPY D:\\WORK\\B.TXT D:\\RO\\", false) + totals(2, 2),
       spinner(1) + cannotWrite + spinner(2).substr(2) + cannotWrite, 0,
       [](const auto& t, const std::string& row) {
         expectUnchanged(t, {"work/A.TXT", "work/B.TXT"}, row);
         EXPECT_FALSE(t.exists("ro/A.TXT") || t.exists("ro/B.TXT")) << row << "\n" << t.listing();
       }},
      {"/COPY through a linked directory below the destination: refused, nothing outside, the search goes on",
       [](const auto& t) {
         put(t, "work/A.TXT", kKey);
         put(t, "work/SUB/B.TXT", kKey);
         t.dir("dst");
         t.dir("outside");
         t.symlink("dst/SUB", "../outside");
       },
       {"-r", "key", "*.txt", "/COPY=D:\\DST"}, "yy", false,
       keyReport("D:\\WORK\\A.TXT") + copyBlock("XCOPY D:\\WORK\\A.TXT D:\\DST\\", true) +
           keyReport("D:\\WORK\\SUB\\B.TXT") +
           copyBlock("XCOPY D:\\WORK\\SUB\\B.TXT D:\\DST\\SUB\\", false) + totals(2, 2),
       spinner(2) + "Linked directory not followed - D:\\DST\\SUB\n", 0,
       [](const auto& t, const std::string& row) {
         expectUnchanged(t, {"dst/A.TXT"}, row);
         EXPECT_FALSE(t.exists("outside/B.TXT")) << row << "\n" << t.listing();
         EXPECT_EQ(t.listing().find(".vesk-copy"), std::string::npos) << row << "\n" << t.listing();
       }},
      {"/COPY by an unprivileged user over an older copy: replaced whole, nothing beside it",
       [](const auto& t) {
         put(t, "work/A.TXT", kKey);
         put(t, "dst/A.TXT", "old\n");
         t.mode("dst", 0777);
       },
       {"key", "a.txt", "/COPY=D:\\DST"}, "y", true,
       keyReport("D:\\WORK\\A.TXT") + copyBlock("XCOPY D:\\WORK\\A.TXT D:\\DST\\", true) + totals(1, 1),
       spinner(1), 0,
       [](const auto& t, const std::string& row) {
         expectUnchanged(t, {"dst/A.TXT"}, row);
         EXPECT_EQ(t.listing().find(".vesk-copy"), std::string::npos) << row << "\n" << t.listing();
       }},
      {"/COPY into a destination that is itself a link: followed, as the user named it",
       [](const auto& t) {
         put(t, "work/A.TXT", kKey);
         t.dir("real");
         t.symlink("DST", "real");
       },
       {"key", "a.txt", "/COPY=D:\\DST"}, "y", false,
       keyReport("D:\\WORK\\A.TXT") + copyBlock("XCOPY D:\\WORK\\A.TXT D:\\DST\\", true) + totals(1, 1),
       spinner(1), 0, [](const auto& t, const std::string& row) { expectUnchanged(t, {"real/A.TXT"}, row); }},
  };
  for (const auto& f : kFaults) {
    const support::TempTree tree;
    tree.dir("work");
    f.setup(tree);
    support::RunOptions options;
    options.args = f.args;
    options.env = {"DOSDRIVES=D=" + tree.root()};
    options.cwd = tree.path("work");
    options.input = f.input;
    options.asNobody = f.asNobody;
    const support::RunResult r = support::run(support::veskBinary(), options);
    const std::string what = std::string(f.what) + "\n" + support::describe(options, {});
    EXPECT_EQ(support::afterBanner(r.out), f.out) << what << r.err;
    EXPECT_EQ(r.err, withRoot(f.err, tree.root())) << what;
    EXPECT_EQ(r.status, f.status) << what;
    if (f.after) f.after(tree, f.what);
  }
}

// A reader that stops early, as `vesk -r key *.* | head -1` does: the
// program ends at its next write, killed by SIGPIPE, whether its parent
// left that signal to its default or ignored it; standard error holds
// nothing but spinner frames, and the search did not run to its end. The
// same when the reader of standard error stops.
TEST(Faults, OutputClosedEarlyEndsQuietly) {
  const support::TempTree tree;
  constexpr int kFiles = 3000;  // reports far beyond what pipes hold
  for (int i = 0; i < kFiles; ++i) tree.file("work/F" + std::to_string(1000 + i) + ".TXT", kKey);
  const struct {
    const char* what;
    bool ignored;
    bool errorStops;  // the reader of standard error stops, not that of standard output
  } kCases[] = {{"SIGPIPE at its default", false, false},
                {"SIGPIPE ignored by the parent", true, false},
                {"standard error's reader stops", false, true}};
  for (const auto& c : kCases) {
    support::RunOptions options;
    options.args = {"key", "*.txt"};
    options.env = {"DOSDRIVES=D=" + tree.root()};
    options.cwd = tree.path("work");
    (c.errorStops ? options.errorLimit : options.outputLimit) = 1;
    options.pipeSignalIgnored = c.ignored;
    const support::RunResult r = support::run(support::veskBinary(), options);
    const std::string what = std::string(c.what) + "\n" + support::describe(options, r).substr(0, 2000);
    EXPECT_EQ(r.status, 128 + SIGPIPE) << what;
    EXPECT_LT(r.err.size(), spinner(kFiles).size()) << what;
    EXPECT_EQ(r.err, spinner(kFiles).substr(0, r.err.size())) << what;
    EXPECT_EQ(r.out.find("Total files"), std::string::npos) << what;
  }
}

namespace {

// The run that the pseudo-terminal's child becomes.
support::RunOptions ptyRun;
int runVesk() { return support::execute(support::veskBinary(), ptyRun); }

}  // namespace

// Control-C and other ends by signal: the terminal is in line mode again
// afterwards, during the search and at a prompt alike.
TEST(Faults, InterruptRestoresTheTerminal) {
  const support::TempTree tree;
  // Two megabytes of report: the search is still writing when the signal
  // comes.
  std::string lines;
  for (int i = 0; i < 20000; ++i) lines += "key " + std::string(96, 'x') + "\n";
  tree.file("work/MANY.TXT", lines);
  tree.file("work/ONE.TXT", kKey);
  const struct {
    const char* what;
    const char* wildcard;
    std::vector<std::string> more;
    const char* typed;  // at the prompt; null: the signal during the search
    int signal;
    int status;
  } kCases[] = {
      {"SIGINT during the search", "many.txt", {}, nullptr, SIGINT, 128 + SIGINT},
      {"SIGINT at a prompt", "one.txt", {"/EX=true"}, "", SIGINT, 128 + SIGINT},
      {"SIGTERM at a prompt", "one.txt", {"/EX=true"}, "", SIGTERM, 128 + SIGTERM},
      {"Control-C typed at a prompt", "one.txt", {"/EX=true"}, "\x03", 0, 3},
  };
  for (const auto& c : kCases) {
    ptyRun = {};
    ptyRun.args = {"key", c.wildcard};
    ptyRun.args.insert(ptyRun.args.end(), c.more.begin(), c.more.end());
    ptyRun.env = {"DOSDRIVES=D=" + tree.root(), "TERM=dumb"};
    ptyRun.cwd = tree.path("work");
    const support::PtyResult r = c.typed ? support::runOnPty(runVesk, c.typed, c.signal)
                                         : support::runOnPtyAfterOutput(runVesk, 1024, c.signal);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_TRUE(r.restored) << c.what;
  }
}

namespace {

// Far more than any of these runs takes; only a hang comes near it.
constexpr int kHangSeconds = 60;

struct Walk {
  const char* what;  // the tree, and what must happen
  std::function<void(const support::TempTree&)> setup;
  std::string drives;  // DOSDRIVES, "<ROOT>" for the tree; empty: unset
  std::string cwd;     // below the tree
  std::vector<std::string> args;
  bool asNobody;
  std::string out;  // after the banner
  int searched;
};

void runWalks(const std::vector<Walk>& cases) {
  for (const auto& c : cases) {
    const support::TempTree tree;
    c.setup(tree);
    support::RunOptions options;
    options.args = c.args;
    if (!c.drives.empty()) options.env = {"DOSDRIVES=" + withRoot(c.drives, tree.root())};
    options.cwd = tree.path(c.cwd);
    options.asNobody = c.asNobody;
    options.hangSeconds = kHangSeconds;
    const support::RunResult r = support::run(support::veskBinary(), options);
    const std::string what = std::string(c.what) + "\n" + support::describe(options, r).substr(0, 4000);
    ASSERT_FALSE(r.hung) << what;
    EXPECT_EQ(support::afterBanner(r.out), c.out) << what;
    EXPECT_EQ(r.err, spinner(c.searched)) << what;
    EXPECT_EQ(r.status, 0) << what;
  }
}

}  // namespace

TEST(Faults, LinksBackOntoTheWayEndWithTheTreesOwnResults) {
  const auto plain = [](const support::TempTree& t) {
    put(t, "work/A.TXT", kKey);
    put(t, "work/SUB/B.TXT", kKey);
  };
  const std::string own = keyReport("D:\\WORK\\A.TXT") + keyReport("D:\\WORK\\SUB\\B.TXT") + totals(2, 2);
  const std::vector<std::string> walk = {"-r", "key", "*.txt"};
  runWalks({
      {"one link to the directory itself", [&](const auto& t) {
         plain(t);
         t.symlink("work/LOOP", ".");
       }, "D=<ROOT>", "work", walk, false, own, 2},
      {"two links to the directory itself", [&](const auto& t) {
         plain(t);
         t.symlink("work/L1", ".");
         t.symlink("work/L2", ".");
       }, "D=<ROOT>", "work", walk, false, own, 2},
      {"three links: to the directory, to its parent, to the drive root", [&](const auto& t) {
         plain(t);
         t.symlink("work/SUB/SELF", ".");
         t.symlink("work/SUB/UP", "..");
         t.symlink("work/SUB/TOP", t.root());
       }, "D=<ROOT>", "work", walk, false, own, 2},
      {"a link to the host root inside the drive", [&](const auto& t) {
         plain(t);
         t.symlink("work/SUB/HOST", "/");
       }, "D=<ROOT>", "work", walk, false, own, 2},
      {"a link to the host root, C: the start directory", [&](const auto& t) {
         plain(t);
         t.symlink("work/HOST", "/");
       }, "", "work", walk, false,
       keyReport("C:\\A.TXT") + keyReport("C:\\SUB\\B.TXT") + totals(2, 2), 2},
      {"a link elsewhere: followed, up to where it leads back", [&](const auto& t) {
         plain(t);
         put(t, "other/C.TXT", kKey);
         t.symlink("work/OUT", "../other");
         t.symlink("other/BACK", "../work");
       }, "D=<ROOT>", "work", walk, false,
       keyReport("D:\\WORK\\A.TXT") + keyReport("D:\\WORK\\OUT\\C.TXT") + keyReport("D:\\WORK\\SUB\\B.TXT") +
           totals(3, 3), 3},
  });
}

TEST(Faults, EveryStartDirectoryIsSearched) {
  // Seventeen components of 250 characters: a host path past PATH_MAX.
  std::string longDir = "long";
  for (int i = 0; i < 17; ++i) longDir += "/" + std::string(250, 'l');
  std::string deepDir = "d";
  for (int i = 1; i < 1500; ++i) deepDir += "/d";
  const std::string subdir = std::string(250, 's');
  const std::vector<std::string> search = {"-r", "key", "*.txt"};
  const std::string startOnly = keyReport("C:\\A.TXT") + totals(1, 1);
  runWalks({
      {"a host path longer than PATH_MAX, and a directory below it", [&](const auto& t) {
         put(t, longDir + "/A.TXT", kKey);
         put(t, longDir + "/" + subdir + "/B.TXT", kKey);
       }, "", longDir, search, false,
       keyReport("C:\\A.TXT") + keyReport("C:\\SSSSSS~1\\B.TXT") + totals(2, 2), 2},
      {"a drive whose root's host path is longer than PATH_MAX", [&](const auto& t) {
         put(t, longDir + "/SUB/A.TXT", kKey);
       }, "D=<ROOT>/" + longDir, longDir + "/SUB", search, false, keyReport("D:\\SUB\\A.TXT") + totals(1, 1), 1},
      {"1,500 levels inside a drive: C: is the start directory", [&](const auto& t) {
         put(t, deepDir + "/A.TXT", kKey);
       }, "D=<ROOT>", deepDir, search, false, startOnly, 1},
      {"below a directory that can be entered but not listed: C: is the start directory", [&](const auto& t) {
         put(t, "locked/in/A.TXT", kKey);
         t.mode("locked", 0711);
       }, "D=<ROOT>", "locked/in", search, true, startOnly, 1},
      {"the same where DOSDRIVES names C", [&](const auto& t) {
         put(t, "locked/in/A.TXT", kKey);
         put(t, "other/X.TXT", kKey);
         t.mode("locked", 0711);
       }, "D=<ROOT>;C=<ROOT>/other", "locked/in", search, true, startOnly, 1},
  });
}

// C: at a start directory whose host path is longer than PATH_MAX: /COPY
// reads the match there and writes its copy below it.
TEST(Faults, CopiesWithinAStartDirectoryPastPathMax) {
  std::string longDir = "long";
  for (int i = 0; i < 17; ++i) longDir += "/" + std::string(250, 'l');
  const support::TempTree tree;
  put(tree, longDir + "/A.TXT", kKey);
  tree.dir(longDir + "/BACKUP");
  support::RunOptions options;
  options.args = {"key", "a.txt", "/COPY=C:\\BACKUP"};
  options.cwd = tree.path(longDir);
  options.input = "y";
  options.hangSeconds = kHangSeconds;
  const support::RunResult r = support::run(support::veskBinary(), options);
  const std::string what = support::describe(options, r).substr(0, 4000);
  EXPECT_EQ(support::afterBanner(r.out),
            keyReport("C:\\A.TXT") + copyBlock("XCOPY C:\\A.TXT C:\\BACKUP\\", true) + totals(1, 1))
      << what;
  EXPECT_EQ(r.err, spinner(1)) << what;
  EXPECT_EQ(r.status, 0) << what;
  EXPECT_EQ(tree.read(longDir + "/BACKUP/A.TXT"), kKey) << what;
}

TEST(Faults, StrayByteInANameBecomesAnUnderscore) {
  runWalks({
      {"a byte 0x85 that starts no UTF-8 character", [](const auto& t) { put(t, "work/p\x85q.txt", kKey); },
       "D=<ROOT>", "work", {"key", "*.txt"}, false, keyReport("D:\\WORK\\P_Q~1.TXT") + totals(1, 1), 1},
  });
}

// Standard output that cannot take the report: the run ends at the failed
// write with its cause and the abnormal end, and a report written into the
// searched directory is not searched itself.
TEST(Faults, OutputThatFailsEndsTheRun) {
  constexpr int kFiles = 1000;  // a report well beyond the small file system
  const std::string ended = "Abnormal program termination\n";
  const struct {
    const char* what;
    const char* outputTo;  // relative to the tree, or a device
    bool closed;
    bool smallFileSystem;  // standard output on a 16 KiB tmpfs
    int status;
    std::string errAfterSpinner;
  } kCases[] = {
      {"into /dev/full", "/dev/full", false, false, 3,
       "Cannot write standard output: No space left on device\n" + ended},
      {"closed", nullptr, true, false, 3, "Cannot write standard output: Bad file descriptor\n" + ended},
      {"into a file system that fills up: ends at that write", "small/out", false, true, 3,
       "Cannot write standard output: No space left on device\n" + ended},
      {"into a file in the searched directory: the report alone, the file counted", "work/REPORT.TXT", false,
       false, 0, ""},
  };
  const support::TempTree tree;
  std::string reports;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "F" + std::to_string(1000 + i) + ".TXT";
    put(tree, "work/" + name, kKey);
    reports += fileReport("D:\\WORK\\" + name, kKey.size(), kWhenText, "   1: key\n", 1);
  }
  tree.dir("small");
  for (const auto& c : kCases) {
    const support::SmallFileSystem small(tree.path("small"), 16 * 1024);
    if (c.smallFileSystem && !small.mounted()) {
      std::cout << "skipped, no tmpfs can be mounted here: " << c.what << "\n";
      continue;
    }
    if (c.closed && support::runsWrapped()) {
      std::cout << "skipped, the wrapper opens its own files on a closed output: " << c.what << "\n";
      continue;
    }
    support::RunOptions options;
    options.args = {"-n", "key", "*.txt"};
    options.env = {"DOSDRIVES=D=" + tree.root()};
    options.cwd = tree.path("work");
    if (c.outputTo) options.outputTo = c.outputTo[0] == '/' ? c.outputTo : tree.path(c.outputTo);
    options.closedOutput = c.closed;
    options.hangSeconds = kHangSeconds;
    const support::RunResult r = support::run(support::veskBinary(), options);
    const std::string what = std::string(c.what) + "\n" + support::describe(options, r).substr(0, 2000);
    EXPECT_EQ(r.status, c.status) << what;
    const std::size_t cut = r.err.size() - std::min(r.err.size(), c.errAfterSpinner.size());
    EXPECT_EQ(r.err.substr(cut), c.errAfterSpinner) << what;
    const int ticks = static_cast<int>(cut / 2);
    EXPECT_EQ(r.err.substr(0, cut), spinner(ticks)) << what;
    if (c.status == 0) {
      EXPECT_EQ(ticks, kFiles + 1) << what;
      EXPECT_EQ(support::afterBanner(tree.read(c.outputTo)), reports + totals(kFiles, kFiles + 1)) << what;
    } else {
      EXPECT_LT(ticks, kFiles) << what;  // ended at the write that failed
    }
  }
}

// A run in D:\WORK that finds the key in file and copies it to D:\DST.
support::RunOptions copyIntoDst(const support::TempTree& tree, const std::string& file) {
  support::RunOptions options;
  options.args = {"key", file, "/COPY=D:\\DST"};
  options.env = {"DOSDRIVES=D=" + tree.root()};
  options.cwd = tree.path("work");
  options.input = "y";
  options.hangSeconds = kHangSeconds;
  return options;
}

// An end by SIGKILL while XCOPY writes a large file leaves nothing in the
// destination: the file has no name until it is complete.
TEST(Faults, CopyKilledMidwayLeavesNothing) {
  const support::TempTree tree;
  tree.file("work/BIG.TXT", kKey);
  support::resize(tree.path("work/BIG.TXT"), 1ULL << 30);
  tree.dir("dst");
  const std::string dst = tree.path("dst") + "/";
  const std::string before = tree.listing();
  support::RunOptions options = copyIntoDst(tree, "big.txt");
  // Once the program holds a file in the destination open, it is writing
  // the copy.
  options.killWhen = [&](int pid) {
    for (const auto& f : support::openFiles(pid))
      if (f.compare(0, dst.size(), dst) == 0) return true;
    return false;
  };
  const support::RunResult r = support::run(support::veskBinary(), options);
  const std::string what = support::describe(options, r).substr(0, 2000) + "\n" + tree.listing();
  EXPECT_TRUE(r.killed) << what;
  EXPECT_EQ(r.status, 128 + SIGKILL) << what;
  EXPECT_EQ(tree.listing(), before) << what;
}

// On a file system that refuses to set modes, as some removable and network
// file systems do (bindfs --chmod-deny here), the copy lands with its time,
// and a line says that its permissions were not copied.
TEST(Faults, CopyOntoAFileSystemThatRefusesModes) {
  const support::TempTree tree;
  put(tree, "work/A.TXT", kKey);
  tree.mode("work/A.TXT", 0640);
  tree.dir("store");
  tree.dir("dst");
  const support::ModeRefusingMount refusing(tree.path("store"), tree.path("dst"));
  if (!refusing.mounted()) GTEST_SKIP() << "no bindfs on FUSE here";
  support::RunOptions options = copyIntoDst(tree, "a.txt");
  const support::RunResult r = support::run(support::veskBinary(), options);
  const std::string what = support::describe(options, r) + "\n" + tree.listing();
  EXPECT_EQ(support::afterBanner(r.out), keyReport("D:\\WORK\\A.TXT") +
                                             copyBlock("XCOPY D:\\WORK\\A.TXT D:\\DST\\", true) + totals(1, 1))
      << what;
  EXPECT_EQ(r.err, spinner(1) + "Permissions not copied - " + tree.path("dst/A.TXT") +
                       ": Operation not permitted\n")
      << what;
  EXPECT_EQ(r.status, 0) << what;
  EXPECT_EQ(tree.read("store/A.TXT"), kKey) << what;
  EXPECT_EQ(tree.modeOf("store/A.TXT"), 0600u) << what;  // as made, for its owner alone
  EXPECT_EQ(tree.listing().find(".vesk-copy"), std::string::npos) << what;
  // The copy has the source's time: its header shows it.
  options.args = {"key", "D:\\DST\\A.TXT"};
  options.input.clear();
  const support::RunResult found = support::run(support::veskBinary(), options);
  EXPECT_EQ(support::afterBanner(found.out), keyReport("D:\\DST\\A.TXT") + totals(1, 1))
      << support::describe(options, found);
}

// The command line is read in linear time: 100,000 words of two switches
// each take a fraction of a second (about three minutes when each switch
// was inserted by a search from the front of the list).
TEST(Faults, HugeCommandLineIsReadAtOnce) {
  const support::TempTree tree;
  put(tree, "work/A.TXT", kKey);
  support::RunOptions options;
  options.args.assign(100000, "-nf");
  options.args.insert(options.args.end(), {"key", "a.txt"});
  options.env = {"DOSDRIVES=D=" + tree.root()};
  options.cwd = tree.path("work");
  // A wrapper such as a memory checker slows every step many times over.
  options.hangSeconds = support::runsWrapped() ? 0 : kHangSeconds;
  const support::RunResult r = support::run(support::veskBinary(), options);
  EXPECT_FALSE(r.hung);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(support::afterBanner(r.out), fileReport("D:\\WORK\\A.TXT", kKey.size(), kWhenText, "", 1) + totals(1, 1));
}
