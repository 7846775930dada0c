// Short names given to host entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mounted.h"

namespace {

std::vector<std::string> shortNames(std::vector<std::string> hosts) {
  std::sort(hosts.begin(), hosts.end());
  std::vector<std::string_view> views(hosts.begin(), hosts.end());
  return platform::assignShortNames(views);
}

TEST(ShortName, AcceptsOnlyDosNames) {
  for (const char* ok : {"A", "README", "ABCDEFGH.XYZ", "MAIN.C", "$(ID)", "{~}.`'@", "!#%&-^_.()"})
    EXPECT_TRUE(platform::isValidShortName(ok)) << ok;
  for (const char* bad :
       {"", "ABCDEFGHI", "A.", ".A", "A.BCDE", "A B", "A+B", "a", "A.B.C", "A;B", "CAF\xC3\x89"})
    EXPECT_FALSE(platform::isValidShortName(bad)) << bad;
}

TEST(ShortName, GivesEachEntryOneName) {
  static const struct {
    std::vector<std::string> hosts;  // any order
    std::vector<std::string> dos;    // in byte order of the host names
  } kCases[] = {
      {{"readme.txt", "Makefile"}, {"MAKEFILE", "README.TXT"}},
      {{"LongFileName.text"}, {"LONGFI~1.TEX"}},
      {{"foo.txt", "Foo.txt", "FOO.TXT"}, {"FOO.TXT", "FOO~1.TXT", "FOO~2.TXT"}},
      {{"a b.c", "x+y.c", "caf\xC3\xA9.txt"}, {"AB~1.C", "CAF_~1.TXT", "X_Y~1.C"}},
      {{".bashrc", ".git", "archive.tar.gz", "readme."},
       {"BASHRC~1", "GIT~1", "ARCHIV~1.GZ", "README~1"}},
      {{"longname1.txt", "longname2.txt"}, {"LONGNA~1.TXT", "LONGNA~2.TXT"}},
      // A direct name later in byte order is reserved before any alias.
      {{"Longname_x.txt", "longna~1.txt"}, {"LONGNA~2.TXT", "LONGNA~1.TXT"}},
      {{"..."}, {"_~1"}},
      // A valid UTF-8 character outside the set is one underscore; every
      // other byte outside it, one each: a stray continuation byte, an
      // overlong form, a surrogate, a cut sequence, a byte never used.
      {{"p\x85q.txt"}, {"P_Q~1.TXT"}},
      {{"\xF0\x9F\x98\x80.txt", "\xC0\xAF.txt"}, {"__~1.TXT", "_~1.TXT"}},
      {{"a\xED\xA0\x80", "b\xE2\x82.c", "c\xFF\xC3\xA9"}, {"A___~1", "B__~1.C", "C__~1"}},
  };
  for (const auto& c : kCases) {
    std::string label;
    for (const auto& h : c.hosts) label += h + " ";
    EXPECT_EQ(shortNames(c.hosts), c.dos) << label;
  }
}

TEST(ShortName, NumbersPastNineShortenTheBase) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 11; ++i)
    hosts.push_back("abcdefgh" + std::string(1, static_cast<char>('a' + i)));
  const auto names = shortNames(hosts);
  EXPECT_EQ(names[0], "ABCDEF~1");
  EXPECT_EQ(names[8], "ABCDEF~9");
  EXPECT_EQ(names[9], "ABCDE~10");
  EXPECT_EQ(names[10], "ABCDE~11");
}

TEST(ShortName, DependsOnlyOnTheHostNames) {
  const std::vector<std::string> hosts = {"Zeta file.txt", "zeta file.txt", "ZETA~1.TXT",
                                          "alpha beta", "b"};
  std::vector<std::vector<std::string>> seen;
  for (const bool reverse : {false, true}) {
    MountedTree tree;
    auto order = hosts;
    if (reverse) std::reverse(order.begin(), order.end());
    for (const auto& h : order) tree.file(h);
    seen.push_back(findNames("D:\\*.*", 0x37));
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0], (std::vector<std::string>{"ZETA~1.TXT", "ZETAFI~1.TXT", "ALPHAB~1", "B",
                                               "ZETAFI~2.TXT"}));
}

}  // namespace
