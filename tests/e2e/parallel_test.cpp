// The built binary with one search thread and with eight, on generated
// trees: standard output, standard error and the exit status must be the
// same byte for byte, for normal ends and for runs that end in a fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "numbers.h"
#include "support.h"

namespace {

using support::Numbers;

// Lines of a small file: some hold the key, in any case, some are long,
// some end in a carriage return.
std::string smallFile(Numbers& n) {
  static const char* const kLines[] = {"key\n",        "a key here\r\n", "KEY upper\n", "nothing\n",
                                       "monkey key\n", "k e y\n",        "\n",          "end key"};
  std::string text;
  const std::uint32_t lines = n.next(12);
  for (std::uint32_t i = 0; i < lines; ++i) {
    const std::uint32_t pick = n.next(40);
    if (pick == 0)
      text += std::string(1100, 'x') + " key\n";  // too long: ends the file there
    else if (pick == 1)
      text += "before\x1A key after\n";  // Control-Z ends the file
    else
      text += kLines[pick % 8];
  }
  return text;
}

// Many small files in wide and deep directories, two large ones (one whose
// report is far beyond what a file may hold back), things that are no
// files or cannot be read.
void buildTree(const support::TempTree& t) {
  Numbers n(20261224);  // every run builds the same tree
  for (int d = 0; d < 30; ++d) {
    const std::string dir = "work/W" + std::to_string(10 + d) + "/";
    const int files = static_cast<int>(n.next(25));
    for (int f = 0; f < files; ++f)
      t.file(dir + "F" + std::to_string(100 + f) + ".TXT", smallFile(n));
  }
  std::string deep = "work";
  for (int level = 0; level < 14; ++level) {
    deep += "/D" + std::to_string(level);
    t.file(deep + "/KEY.C", "key at level " + std::to_string(level) + "\n");
  }
  std::string big;
  for (int i = 0; i < 60000; ++i)
    big += "key line " + std::to_string(i) + std::string(40, '.') + "\n";
  t.file("work/BIG/ALL.TXT", big);  // about 3.5 MB, every line matching
  std::string sparse(3 * 1024 * 1024, 'y');
  for (std::size_t at = 999; at < sparse.size(); at += 1000) sparse[at] = '\n';
  sparse += "the last key\n";
  t.file("work/BIG/LAST.TXT", sparse);
  t.file("work/W12/SECRET.TXT", "key secret\n");
  t.mode("work/W12/SECRET.TXT", 0);
  t.fifo("work/W13/PIPE.TXT");
  t.symlink("work/W14/LINKED.TXT", "../W15");
  t.symlink("work/W14/ALIAS.TXT", "../BIG/LAST.TXT");
  t.file("work/W16/odd\x01name.txt", "key in an odd name\n");
  t.file("work/W16/EMPTY.TXT", "");
  t.file("work/W17/TOOL.EXE", "key in a program\n");
  t.file("work/TOP.TXT", "no match\nthe key\n");
  // Directories listed ahead of the walk: more side by side than are read
  // ahead at a time, names that sort around the path separator, links back
  // onto the way (one two levels down) and one aside, directories the
  // unprivileged user can neither list nor search, or list but not search.
  for (int d = 0; d < 80; ++d) {
    const std::string dir = "work/WIDE/S" + std::to_string(100 + d);
    t.file(dir + "/K.TXT", "key " + std::to_string(d) + "\n");
    if (d % 8 == 0) t.file(dir + "/IN/K.TXT", "key inside\n");
  }
  for (const char* dir : {"a", "a-b", "a.b", "a/x"})
    t.file(std::string("work/ORDER/") + dir + "/k.txt", "key in order\n");
  t.symlink("work/ORDER/a/x/UP", "..");
  t.symlink("work/ORDER/a/x/TOP", "../../..");
  t.symlink("work/ORDER/SIDE", "../W20");
  t.file("work/SHUT/IN/K.TXT", "key shut\n");
  t.mode("work/SHUT", 0);
  t.file("work/BLIND/IN/K.TXT", "key blind\n");
  t.mode("work/BLIND", 0600);
}

// How a run's standard streams are set up.
enum class Streams {
  kPipes,
  kMerged,
  kAsNobody,
  kOutputToNull,
  kOutputFull,
  kReaderStops,
  kReaderStopsSignalIgnored
};

struct Case {
  const char* what;
  std::vector<std::string> args;
  int status;  // of both runs
  Streams streams;
};

TEST(ParallelSearch, SameBytesAsOneThread) {
  const support::TempTree tree;
  buildTree(tree);
  const Case kCases[] = {
      {"lines with numbers", {"-r", "-n", "key", "*.*"}, 0, Streams::kPipes},
      {"both streams in one, spinner between reports",
       {"-r", "-n", "key", "*.*"},
       0,
       Streams::kMerged},
      {"ignoring case, no totals", {"-r", "-i", "-t", "KEY", "*.*"}, 0, Streams::kPipes},
      {"file names only, binaries skipped", {"-r", "-f", "-b", "key", "*.*"}, 0, Streams::kPipes},
      {"a regular expression", {"-r", "-n", "-x", "k[e]y$", "*.TXT"}, 0, Streams::kPipes},
      {"one directory only", {"-n", "key", "*.*"}, 0, Streams::kPipes},
      {"the debug lines between the reports", {"-r", "-d", "key", "*.*"}, 0, Streams::kMerged},
      {"an invalid pattern ends the run at the first line tried",
       {"-r", "-x", "a**", "*.*"},
       3,
       Streams::kMerged},
      {"an unreadable file as an unprivileged user",
       {"-r", "-n", "key", "*.*"},
       0,
       Streams::kAsNobody},
      {"a report no one sees", {"-r", "key", "*.*"}, 0, Streams::kOutputToNull},
      {"an output that cannot be written", {"-r", "-n", "key", "*.*"}, 3, Streams::kOutputFull},
      {"a reader that stops in the middle of a large report (the pipe's signal)",
       {"-r", "-n", "key", "*.*"},
       141,
       Streams::kReaderStops},
      {"the same with the pipe's signal ignored",
       {"-r", "-n", "key", "*.*"},
       141,
       Streams::kReaderStopsSignalIgnored},
  };
  for (const Case& c : kCases) {
    support::RunResult results[2];
    const char* const kThreads[] = {"VESK_THREADS=1", "VESK_THREADS=8"};
    for (int i = 0; i < 2; ++i) {
      support::RunOptions options;
      options.args = c.args;
      options.env = {"DOSDRIVES=D=" + tree.root(), kThreads[i]};
      options.cwd = tree.path("work");
      options.mergeOutput = c.streams == Streams::kMerged;
      options.asNobody = c.streams == Streams::kAsNobody;
      options.outputToNull = c.streams == Streams::kOutputToNull;
      if (c.streams == Streams::kOutputFull) options.outputTo = "/dev/full";
      if (c.streams == Streams::kReaderStops || c.streams == Streams::kReaderStopsSignalIgnored)
        options.outputLimit = std::size_t{300} * 1024;
      options.pipeSignalIgnored = c.streams == Streams::kReaderStopsSignalIgnored;
      options.hangSeconds = 60;
      results[i] = support::run(support::veskBinary(), options);
    }
    const std::string what = std::string(c.what) + "\n" + tree.listing();
    EXPECT_FALSE(results[1].hung) << c.what;
    EXPECT_EQ(results[0].status, c.status) << what << results[0].err.substr(0, 2000);
    EXPECT_EQ(results[1].status, c.status) << what << results[1].err.substr(0, 2000);
    // A reader that stops takes what arrived by then, which may run past
    // where it stopped by a different amount each time.
    const bool stops =
        c.streams == Streams::kReaderStops || c.streams == Streams::kReaderStopsSignalIgnored;
    const std::size_t compared = stops ? std::size_t{300} * 1024 : std::string::npos;
    if (stops) {
      EXPECT_GE(results[0].out.size(), compared) << c.what;
      EXPECT_GE(results[1].out.size(), compared) << c.what;
    }
    EXPECT_TRUE(results[0].out.substr(0, compared) == results[1].out.substr(0, compared))
        << c.what << ": standard output differs, " << results[0].out.size() << " and "
        << results[1].out.size() << " bytes";
    EXPECT_EQ(results[0].err, results[1].err) << what;
  }
}

}  // namespace

namespace {

// Runs whose peak memory is measured: not under a sanitizer or a wrapper,
// whose own memory would count.
class MemoryBound : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own memory";
#endif
    if (support::runsWrapped()) GTEST_SKIP() << "the wrapper's own memory";
  }
};

// vesk key *.TXT in work/ of TREE on THREADS threads, which must succeed
// within the memory bound.
support::RunResult runWithinBound(const support::TempTree& tree, int threads) {
  constexpr long kBoundKiB = 64 * 1024;
  support::RunOptions options;
  options.args = {"key", "*.TXT"};
  options.env = {"DOSDRIVES=D=" + tree.root(), "VESK_THREADS=" + std::to_string(threads)};
  options.cwd = tree.path("work");
  options.hangSeconds = 120;
  support::RunResult r = support::run(support::veskBinary(), options);
  EXPECT_EQ(r.status, 0) << threads << " threads: " << r.err.substr(0, 2000);
  EXPECT_LT(r.peakKiB, kBoundKiB) << threads << " threads";
  return r;
}

// Memory stays bounded whatever the report: one file's report beyond the
// bound, and enough files with large reports to fill every file in flight.
TEST_F(MemoryBound, WhateverTheReport) {
  const support::TempTree tree;
  {
    const std::string line = "key " + std::string(90, 'm') + "\n";
    std::string large;
    for (int i = 0; i < 800000; ++i) large += line;  // a report of about 78 MB
    tree.file("work/HUGE.TXT", large);
    large.resize(1024 * 1024);
    for (int i = 0; i < 40; ++i) tree.file("work/M" + std::to_string(10 + i) + ".TXT", large);
  }
  // The runs start from a small test process (a child counts what it
  // shares of it until it becomes the program): each output is kept as
  // its size and hash only.
  std::size_t sizes[2] = {}, hashes[2] = {};
  for (int i = 0; i < 2; ++i) {
    const support::RunResult r = runWithinBound(tree, i == 0 ? 1 : 8);
    sizes[i] = r.out.size();
    hashes[i] = std::hash<std::string>{}(r.out);
  }
  EXPECT_GT(sizes[0], 110u * 1024 * 1024);
  EXPECT_EQ(sizes[0], sizes[1]);
  EXPECT_EQ(hashes[0], hashes[1]);
}

// While one file's report streams, every file in flight fills its report
// up to its share of what all may hold: 130 files whose reports are just
// under the most one may hold fill every slot of eight threads.
TEST_F(MemoryBound, ReportsInFlightKeepToTheirShare) {
  const support::TempTree tree;
  {
    const std::string line = "key " + std::string(90, 'm') + "\n";
    std::string text;
    for (int i = 0; i < 400000; ++i) text += line;  // a report of about 39 MB
    tree.file("work/A.TXT", text);
    text.resize(1000 * 1000 - 1000 * 1000 % line.size());  // a report just under 1 MiB
    for (int i = 0; i < 130; ++i) tree.file("work/M" + std::to_string(100 + i) + ".TXT", text);
  }
  const support::RunResult r = runWithinBound(tree, 8);
  EXPECT_NE(r.out.find("Total files searched: 131\n"), std::string::npos);
}

}  // namespace
