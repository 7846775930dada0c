// The find service: wildcards, masks, attributes, dates and limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "mounted.h"

namespace {

using Names = std::vector<std::string>;

TEST(Find, MatchesWildcardsTheDosWay) {
  MountedTree tree;
  for (const char* f : {"README", "main.cpp", "main.h", "util.cpp", "a.b"})
    tree.file(std::string("w/") + f);
  static const struct {
    const char* pattern;
    Names names;
  } kCases[] = {
      {"*", {"README"}},
      {"*.*", {"README", "A.B", "MAIN.CPP", "MAIN.H", "UTIL.CPP"}},
      {"*.CPP", {"MAIN.CPP", "UTIL.CPP"}},
      {"main.*", {"MAIN.CPP", "MAIN.H"}},
      {"M???.CPP", {"MAIN.CPP"}},
      {"MAIN.?", {"MAIN.H"}},
      {"MAIN.??", {"MAIN.H"}},
      {"*.", {"README"}},
      {"R*.*", {"README"}},
      {"?", {}},
      {"????????.???", {"README", "A.B", "MAIN.CPP", "MAIN.H", "UTIL.CPP"}},
      {"MAINXXXXX.CPP", {}},
      {"MAIN*X.CPP", {"MAIN.CPP"}},
      {"NOPE.*", {}},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(findNames(std::string("d:\\w\\") + c.pattern, 0x27), c.names) << c.pattern;
  // Rejected: a drive root, a trailing backslash, a directory that is not
  // there or is a file, an invalid drive.
  for (const char* bad :
       {"D:\\", "D:\\w\\", "D:\\NODIR\\*.*", "D:\\W\\MAIN.CPP\\*.*", "Q:\\*.*", "D:\\W\\*\\*.*"})
    EXPECT_EQ(findNames(bad, 0x37), Names{}) << bad;
}

// However a pattern writes its directory, it lists the directory that the
// name resolves to.
TEST(Find, DirectoryWrittenAnyWayListsThePlaceItNames) {
  MountedTree tree;
  tree.file("w/sub/x.txt");
  for (const char* dir : {"D:\\W\\SUB\\", "d:/w/sub/", "D:\\W\\SUB\\\\", "D:\\W\\SUB/\\",
                          "D:\\W\\SUB\\.\\", "D:\\W\\NONE\\..\\SUB\\", "D:W\\SUB\\",
                          "D:\\.\\W\\SUB\\"})
    EXPECT_EQ(findNames(std::string(dir) + "*.*", 0x37), (Names{".", "..", "X.TXT"})) << dir;
  for (const char* dir : {"D:\\", "D:", "D:\\\\", "D:/", "D:\\W\\..\\", "D:W\\..\\", "D:.\\"})
    EXPECT_EQ(findNames(std::string(dir) + "*.*", 0x37), Names{"W"}) << dir;
  for (const char* dir : {"D:\\..\\", "D:..\\", "D:\\W\\SUB\\X.TXT\\"})
    EXPECT_EQ(findNames(std::string(dir) + "*.*", 0x37), Names{}) << dir;
}

TEST(Find, MaskAdmitsHiddenAndDirectoriesOnlyOnRequest) {
  MountedTree tree;
  tree.file("w/plain.txt");
  tree.file("w/.hidden");
  tree.dir("w/sub");
  tree.dir("w/.cache");
  static const struct {
    int mask;
    Names names;
  } kCases[] = {
      {0x00, {"PLAIN.TXT"}},
      {0x01, {"PLAIN.TXT"}},
      {0x20, {"PLAIN.TXT"}},
      {0x02, {"HIDDEN~1", "PLAIN.TXT"}},
      {0x10, {".", "..", "PLAIN.TXT", "SUB"}},
      {0x27, {"HIDDEN~1", "PLAIN.TXT"}},
      {0x37, {".", "..", "CACHE~1", "HIDDEN~1", "PLAIN.TXT", "SUB"}},
      // Not DOS bits: directories alone, and no find data asked for.
      {0x37 | platform::kDirectoriesOnly, {".", "..", "CACHE~1", "SUB"}},
      {0x10 | platform::kDirectoriesOnly, {".", "..", "SUB"}},
      {0x27 | platform::kWithoutFindData, {"HIDDEN~1", "PLAIN.TXT"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(findNames("D:\\W\\*.*", c.mask), c.names) << c.mask;
  // The root has no "." and "..".
  EXPECT_EQ(findNames("D:\\*.*", 0x37), Names{"W"});
  platform::ffblk blk{};
  ASSERT_TRUE(findOne("D:\\W\\CACHE~1\\*.*", blk));
  EXPECT_EQ(std::string(blk.ff_name), ".");
  EXPECT_EQ(+blk.ff_attrib, 0x10);
}

TEST(Find, AttributesOfEachKind) {
  MountedTree tree;
  tree.file("ro.txt");
  tree.mode("ro.txt", 0444);
  tree.file("rw.txt");
  tree.mode("rw.txt", 0666);
  tree.file(".dot");
  tree.dir("dir");
  tree.symlink("tofile", "rw.txt");
  tree.symlink("todir", "dir");
  static const struct {
    const char* name;
    int asRoot;
    int asNobody;
  } kCases[] = {
      {"RO.TXT", 0x20, 0x21}, {"RW.TXT", 0x20, 0x20}, {"DOT~1", 0x22, 0x23},
      {"DIR", 0x10, 0x11},    {"TOFILE", 0x20, 0x20}, {"TODIR", 0x10, 0x11},
  };
  for (const bool nobody : {false, true}) {
    std::unique_ptr<support::ActingAsNobody> as;
    if (nobody) as = std::make_unique<support::ActingAsNobody>();
    support::freshSession();
    for (const auto& c : kCases) {
      platform::ffblk blk{};
      ASSERT_TRUE(findOne(std::string("D:\\") + c.name, blk)) << c.name;
      EXPECT_EQ(+blk.ff_attrib, nobody ? c.asNobody : c.asRoot) << c.name << " nobody " << nobody;
    }
  }
}

TEST(Find, OnlyFilesAndDirectoriesAfterLinks) {
  MountedTree tree;
  tree.file("a.txt", "abc");
  tree.fifo("pipe");
  tree.symlink("dangling", "nowhere");
  tree.symlink("link.txt", "a.txt");
  EXPECT_EQ(findNames("D:\\*.*", 0x37), (Names{"A.TXT", "LINK.TXT"}));
  platform::ffblk blk{};
  ASSERT_TRUE(findOne("D:\\LINK.TXT", blk));
  EXPECT_EQ(+blk.ff_fsize, 3);
  EXPECT_FALSE(findOne("D:\\PIPE", blk));
}

TEST(Find, OrderIsByteOrderOfHostNames) {
  MountedTree tree;
  for (const char* f : {"b.txt", "a.txt", "A.txt", "_x", "Z"}) tree.file(f);
  EXPECT_EQ(findNames("D:\\*.*", 0x27), (Names{"A.TXT", "Z", "_X", "A~1.TXT", "B.TXT"}));
}

// Names alike in their first eight bytes, names that begin others, bytes
// above 127: shown in byte order of the host names, and each found again
// by its DOS name.
TEST(Find, NamesAlikeAtTheStartKeepTheirOrder) {
  MountedTree tree;
  Names hostNames = {"abcdefgh.b", "abcdefgh",  "abcdefgh.aa", "abcdefg",
                     "abcdefgh.a", "\xC9t\xE9", "zz"};
  for (const auto& name : hostNames) tree.file(name, name + "\n");
  const Names shown = findNames("D:\\*.*", 0x27);
  EXPECT_EQ(shown, (Names{"ABCDEFG", "ABCDEFGH", "ABCDEFGH.A", "ABCDEFGH.AA", "ABCDEFGH.B", "ZZ",
                          "_T_~1"}));
  std::sort(hostNames.begin(), hostNames.end());  // byte order
  ASSERT_EQ(shown.size(), hostNames.size());
  // Backwards, so that each is looked for afresh.
  for (std::size_t i = shown.size(); i-- > 0;) {
    platform::TextFile file;
    ASSERT_TRUE(file.open("D:\\" + shown[i])) << shown[i];
    std::string_view line;
    ASSERT_TRUE(file.readLine(line, 1025)) << shown[i];
    EXPECT_EQ(line, hostNames[i]) << shown[i];
  }
}

TEST(Find, DirectoryLimitHidesDeeperDirectories) {
  MountedTree tree;
  // Eight components of seven characters: a directory part of 65.
  std::string host, dos = "D:";
  for (int i = 0; i < 8; ++i) {
    host += std::string(i ? "/" : "") + "abcdefg";
    dos += "\\ABCDEFG";
  }
  tree.file(host + "/f.txt");
  tree.file(host + "x/f.txt");
  EXPECT_EQ(findNames(dos + "\\*.*", 0x27), Names{"F.TXT"});
  EXPECT_EQ(findNames(dos + "X\\*.*", 0x27), Names{});
  EXPECT_EQ(dos.size() + 1 - 2, 65u);
}

// The sub-directories a search shows, without "." and "..".
Names subdirectories(const std::string& dir) {
  Names names;
  platform::ffblk blk{};
  for (int r = platform::findfirst(dir + "\\*.*", 0x10, blk); r == 0; r = platform::findnext(blk)) {
    const std::string name = blk.ff_name;
    if ((blk.ff_attrib & 0x10) && name != "." && name != "..") names.push_back(name);
  }
  return names;
}

TEST(Find, LinksBackOntoTheWayAreLeftOut) {
  support::TempTree outside;
  outside.dir("o");
  MountedTree tree;
  tree.dir("a/real");
  tree.dir("a/b");
  tree.dir("c");
  tree.symlink("a/self", ".");
  tree.symlink("a/up", "..");
  tree.symlink("a/host", "/");
  tree.symlink("a/tmp", tree.root() + "/..");  // above the drive's root
  tree.symlink("a/b/top", tree.root());
  tree.symlink("a/side", "../c");
  tree.symlink("a/out", outside.path("o"));
  tree.symlink("c/back", "../a");
  static const struct {
    const char* dir;
    Names shown;
  } kCases[] = {
      // Links to the directory itself, its parent, the host root, a
      // directory above the drive and the drive root lead back: left out.
      {"D:\\A", {"B", "OUT", "REAL", "SIDE"}},
      {"D:\\A\\B", {}},
      // A link elsewhere is followed; whether one leads back depends on the
      // way it was reached by.
      {"D:\\C", {"BACK"}},
      {"D:\\A\\SIDE", {}},
      {"D:\\C\\BACK", {"B", "OUT", "REAL"}},
      {"D:\\A\\OUT", {}},
  };
  for (const auto& c : kCases) EXPECT_EQ(subdirectories(c.dir), c.shown) << c.dir;
  // Nor is a link that leads back reached by its name.
  for (const char* name : {"D:\\A\\SELF\\*.*", "D:\\A\\UP\\REAL", "D:\\C\\BACK\\SIDE\\*.*"}) {
    platform::ffblk blk{};
    EXPECT_FALSE(findOne(name, blk)) << name;
  }
}

TEST(Find, EveryWalkEnds) {
  MountedTree tree;
  tree.file("a/b/f.txt");
  for (const char* link : {"a/l1", "a/l2", "a/b/l3"}) tree.symlink(link, ".");
  tree.symlink("a/b/l4", "..");
  tree.symlink("a/b/l5", "/");
  Names walked;
  std::vector<std::string> pending = {"D:\\A"};
  while (!pending.empty() && walked.size() < 1000) {
    const auto dir = pending.back();
    pending.pop_back();
    walked.push_back(dir);
    for (const auto& n : subdirectories(dir)) pending.push_back(dir + "\\" + n);
  }
  EXPECT_EQ(walked, (Names{"D:\\A", "D:\\A\\B"}));
}

TEST(Find, DateAndTimeWordsInLocalTime) {
  MountedTree tree;
  tree.file("f");
  static const struct {
    const char* tz;
    int year, month, day, hour, minute, second;  // in UTC
    int date, time;
  } kCases[] = {
      {"UTC0", 1994, 3, 7, 18, 5, 43, (14 << 9) | (3 << 5) | 7, (18 << 11) | (5 << 5) | 21},
      {"EST5", 1994, 3, 7, 18, 5, 43, (14 << 9) | (3 << 5) | 7, (13 << 11) | (5 << 5) | 21},
      {"EST5", 1994, 3, 7, 2, 0, 0, (14 << 9) | (3 << 5) | 6, (21 << 11)},
      {"UTC0", 1970, 1, 2, 0, 0, 0, (0 << 9) | (1 << 5) | 1, 0},
      {"UTC0", 1980, 1, 1, 0, 0, 1, (0 << 9) | (1 << 5) | 1, 0},
      {"UTC0", 2107, 12, 31, 23, 59, 59, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
      {"UTC0", 2200, 6, 1, 12, 0, 0, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
  };
  for (const auto& c : kCases) {
    support::setEnvironment("TZ", "UTC0");
    support::freshSession();
    tree.mtime("f", support::localTime(c.year, c.month, c.day, c.hour, c.minute, c.second));
    support::setEnvironment("TZ", c.tz);
    MountedTree::mount("D=" + tree.root());
    platform::ffblk blk{};
    ASSERT_TRUE(findOne("D:\\F", blk)) << c.tz << " " << c.year;
    EXPECT_EQ(+blk.ff_fdate, c.date) << c.tz << " " << c.year;
    EXPECT_EQ(+blk.ff_ftime, c.time) << c.tz << " " << c.year;
  }
  support::setEnvironment("TZ", nullptr);
  support::freshSession();
}

// A listing read for a search that could show directories looks at a
// regular file only when a search shows it: one that went in between is
// passed over, and the others show what they hold then.
TEST(Find, FileDataLeftForLaterAreThoseOfWhenShown) {
  MountedTree tree;
  tree.file("w/a.txt", "a");
  tree.file("w/b.txt", "bb");
  tree.file("w/c.txt", "ccc");
  // Past the clock tick of the directory's last change, so that the
  // listing is kept; read for a search that could show directories, it
  // opens no files.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(findNames("D:\\W\\*.*", 0x37 | platform::kWithoutFindData).empty());
  platform::ffblk blk{};
  ASSERT_EQ(platform::findfirst("D:\\W\\*.TXT", 0x27, blk), 0);
  EXPECT_EQ(std::string(blk.ff_name), "A.TXT");
  tree.file("w/b.txt", "bbbb");
  ASSERT_EQ(std::remove(tree.path("w/c.txt").c_str()), 0);
  ASSERT_EQ(platform::findnext(blk), 0);
  EXPECT_EQ(std::string(blk.ff_name), "B.TXT");
  const std::int32_t size = blk.ff_fsize;  // the record is packed
  EXPECT_EQ(size, 4);
  EXPECT_NE(platform::findnext(blk), 0);
}

TEST(Find, SizeIsCapped) {
  MountedTree tree;
  tree.file("small", "12345");
  tree.file("huge");
  support::resize(tree.path("huge"), 3ULL << 30);
  platform::ffblk blk{};
  ASSERT_TRUE(findOne("D:\\SMALL", blk));
  EXPECT_EQ(+blk.ff_fsize, 5);
  ASSERT_TRUE(findOne("D:\\HUGE", blk));
  EXPECT_EQ(+blk.ff_fsize, 2147483647);
}

TEST(Find, SeesChangesMadeDuringTheRun) {
  MountedTree tree;
  tree.file("d/one");
  EXPECT_EQ(findNames("D:\\D\\*.*", 0x27), Names{"ONE"});
  tree.file("d/two");
  EXPECT_EQ(findNames("D:\\D\\*.*", 0x27), (Names{"ONE", "TWO"}));
  platform::TextFile file;
  EXPECT_TRUE(file.open("D:\\D\\TWO"));
}

// A directory below the one resolved last is resolved from where their
// ways part only while the listings on the shared way are the ones a
// resolution from the root would take: not after they went stale, nor
// once one was dropped. The aliases of W change in between: a second
// directory comes first in it.
TEST(Find, ResolvingBelowTheLastDirectoryTakesTheListingsOfNow) {
  {
    MountedTree tree;
    tree.file("w/longdira1/one.txt");
    EXPECT_EQ(findNames("D:\\W\\LONGDI~1\\*.*", 0x27), Names{"ONE.TXT"});
    tree.file("w/longdira0/zero.txt");
    platform::invalidateListings();
    EXPECT_EQ(findNames("D:\\W\\LONGDI~1\\*.*", 0x27), Names{"ZERO.TXT"});
  }
  MountedTree tree;
  tree.file("w/longdira1/sub/one.txt");
  for (int i = 0; i < 300; ++i) tree.dir("x/d" + std::to_string(i));
  EXPECT_EQ(findNames("D:\\W\\LONGDI~1\\*.*", 0x37), (Names{".", "..", "SUB"}));
  // Enough other listings to drop those of the root and W, while the last
  // directory's own stays in use.
  for (int i = 0; i < 300; ++i) {
    ASSERT_NE(platform::listDirectory(tree.path("x/d" + std::to_string(i))), nullptr);
    ASSERT_NE(platform::listDirectory(tree.path("w/longdira1")), nullptr);
  }
  tree.file("w/longdira0/sub/zero.txt");
  EXPECT_EQ(findNames("D:\\W\\LONGDI~1\\SUB\\*.*", 0x27), Names{"ZERO.TXT"});
}

TEST(Find, SearchesRunSideBySide) {
  MountedTree tree;
  tree.file("a/1");
  tree.file("a/2");
  tree.file("b/3");
  platform::ffblk outer{}, inner{};
  std::vector<std::string> seen;
  for (int r = platform::findfirst("D:\\*.*", 0x10, outer); r == 0; r = platform::findnext(outer)) {
    const std::string dir = outer.ff_name;
    for (int s = platform::findfirst("D:\\" + dir + "\\*.*", 0x00, inner); s == 0;
         s = platform::findnext(inner))
      seen.push_back(dir + "\\" + inner.ff_name);
  }
  EXPECT_EQ(seen, (Names{"A\\1", "A\\2", "B\\3"}));
}

}  // namespace
