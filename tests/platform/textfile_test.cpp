// Text-mode reading: carriage returns, Control-Z, line limits.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mounted.h"
#include "platform/walk.h"

namespace {

using Lines = std::vector<std::string>;

Lines readAll(const std::string& dosName, std::size_t maxChars,
              std::size_t readSize = platform::kReadBlock) {
  platform::TextFile file(readSize);
  Lines lines;
  if (!file.open(dosName)) return {"NOT OPENED"};
  std::string_view line;
  while (file.readLine(line, maxChars)) lines.emplace_back(line);
  return lines;
}

// What text mode and a line input of maxChars make of content, spelt out
// plainly for contents too large for a table.
Lines expected(std::string content, std::size_t maxChars) {
  content = content.substr(0, content.find('\x1A'));
  std::erase(content, '\r');
  Lines lines;
  std::size_t pos = 0;
  while (pos < content.size()) {
    const auto lf = content.find('\n', pos);
    const auto length = lf == std::string::npos ? content.size() - pos : lf - pos;
    if (length >= maxChars) {
      lines.push_back(content.substr(pos, maxChars));
      pos += maxChars;
    } else {
      lines.push_back(content.substr(pos, length));
      pos += length + 1;
    }
  }
  return lines;
}

TEST(TextFile, ReadsLinesInTextMode) {
  MountedTree tree;
  static const struct {
    const char* label;
    std::string content;
    std::size_t maxChars;
    Lines lines;
  } kCases[] = {
      {"CR LF", "a\r\nb\r\n", 10, {"a", "b"}},
      {"lone CR dropped", "a\rb\n\r", 10, {"ab"}},
      {"Control-Z ends", std::string("x\x1Ay\nz\n"), 10, {"x"}},
      {"empty lines", "\n\n", 10, {"", ""}},
      {"last line without LF", "one\nlast", 10, {"one", "last"}},
      {"empty file", "", 10, {}},
      {"long line cut", "abcdef\n", 4, {"abcd", "ef"}},
      {"LF just past the limit stays", "abcd\nx", 4, {"abcd", "", "x"}},
      {"LF within the limit", "abc\n", 4, {"abc"}},
      {"CRs do not count", "ab\r\r\r\ncd", 2, {"ab", "", "cd"}},
      {"NUL kept", std::string("a\0b\n", 4), 10, {std::string("a\0b", 3)}},
  };
  for (const auto& c : kCases) {
    tree.file("t.txt", c.content);
    EXPECT_EQ(readAll("D:\\T.TXT", c.maxChars), c.lines) << c.label;
  }
}

TEST(TextFile, LinesAcrossBlocks) {
  MountedTree tree;
  for (const std::size_t block : {platform::kReadBlock, platform::kReadBlockInFlight}) {
    std::string content;
    for (int i = 0; content.size() < 2 * block + block / 2; ++i) {
      content +=
          std::string(static_cast<std::size_t>(i * 37 % 1500), static_cast<char>('a' + i % 26));
      content += i % 3 ? "\r\n" : "\n";
      if (i % 7 == 0) content += "\r";
    }
    // Carriage returns where the blocks read meet.
    content[block - 1] = '\r';
    content[2 * block] = '\r';
    tree.file("big.txt", content);
    const auto lines = readAll("D:\\BIG.TXT", 1025, block);
    EXPECT_EQ(lines, expected(content, 1025)) << block;
    tree.file("big.txt", content + '\x1A' + "tail");
    EXPECT_EQ(readAll("D:\\BIG.TXT", 1025, block), lines) << block;
  }
}

TEST(TextFile, OpensOnlyRegularFiles) {
  MountedTree tree;
  tree.file("Sub/File.txt", "text\n");
  tree.fifo("Sub/pipe");
  tree.symlink("Sub/dangling", "nowhere");
  EXPECT_EQ(readAll("d:\\sub\\file.txt", 1025), Lines{"text"});
  EXPECT_EQ(readAll("D:/SUB/FILE.TXT", 1025), Lines{"text"});
  for (const char* bad :
       {"D:\\SUB\\PIPE", "D:\\SUB", "D:\\SUB\\DANGLING", "D:\\SUB\\NONE.TXT", "D:\\", "Q:\\X"})
    EXPECT_EQ(readAll(bad, 1025), Lines{"NOT OPENED"}) << bad;
  platform::TextFile file;
  std::string_view line;
  EXPECT_FALSE(file.readLine(line, 1025));
}

// A file a walk's directory shows, opened on any thread, is taken as it is
// when it is opened: one that went or became no file is not opened, and
// none blocks.
TEST(TextFile, ListedFileIsOpenedAsItIsThen) {
  static const struct {
    const char* change;
    void (*apply)(const MountedTree& tree);
    Lines lines;
  } kCases[] = {
      {"unchanged", [](const MountedTree&) {}, {"before"}},
      {"removed",
       [](const MountedTree& t) { std::remove(t.path("Long name.txt").c_str()); },
       {"NOT OPENED"}},
      {"a pipe now",
       [](const MountedTree& t) {
         std::remove(t.path("Long name.txt").c_str());
         t.fifo("Long name.txt");
       },
       {"NOT OPENED"}},
      {"a directory now",
       [](const MountedTree& t) {
         std::remove(t.path("Long name.txt").c_str());
         t.dir("Long name.txt");
       },
       {"NOT OPENED"}},
      {"rewritten", [](const MountedTree& t) { t.file("Long name.txt", "after\n"); }, {"after"}},
  };
  for (const auto& c : kCases) {
    const MountedTree tree;
    tree.file("Long name.txt", "before\n");
    platform::WalkLister lister;
    const auto dir = lister.start("D:\\");
    ASSERT_NE(dir, nullptr);
    platform::ffblk blk{};
    ASSERT_EQ(dir->findFirst("*.*", 0x27, blk), 0);
    ASSERT_EQ(std::string(blk.ff_name), "LONGNA~1.TXT");
    c.apply(tree);
    Lines lines;
    platform::TextFile file;
    if (file.openListed(*dir, platform::WalkDirectory::foundEntry(blk)) ==
        platform::TextFile::Opened::kYes) {
      std::string_view line;
      while (file.readLine(line, 1025)) lines.emplace_back(line);
    } else {
      lines = {"NOT OPENED"};
    }
    file.close();
    EXPECT_EQ(lines, c.lines) << c.change;
  }
}

// What the pieces of readText make of content: joined they must give the
// text-mode content; each but the last ends a line, unless one line fills
// the whole block; atEnd turns true with the last.
TEST(TextFile, PiecesJoinToTheContentInTextMode) {
  MountedTree tree;
  for (const std::size_t size : {platform::kReadBlock, platform::kReadBlockInFlight}) {
    const std::string block(size, 'b');
    const struct {
      const char* label;
      std::string content;
    } cases[] = {
        {"empty", ""},
        {"one line without a line feed", "abc"},
        {"carriage returns everywhere", "a\r\nb\rc\r\r\n\r"},
        {"lines across the parts",
         [] {
           std::string t;
           for (int i = 0; i < 3000; ++i)
             t += "line " + std::to_string(i) + (i % 7 ? "\n" : "\r\n");
           return t;
         }()},
        {"lines across the blocks",
         [size] {
           std::string t;
           for (int i = 0; t.size() < 2 * size + size / 2; ++i)
             t += "a longer line " + std::to_string(i) + "\n";
           return t;
         }()},
        {"Control-Z after the first part", std::string(5000, 'x') + "\nkept\n\x1Agone\n"},
        {"Control-Z in the second block", std::string(size + 4000, 'y') + "\nkept\x1Agone"},
        {"a line longer than the block", block + block + "z\nend\n"},
        {"a block of whole lines exactly", std::string(size - 1, 'c') + "\n"},
    };
    // Also with a small first read, as for a reader that mostly stops early.
    for (const bool early : {false, true}) {
      for (const auto& c : cases) {
        tree.file("piece.txt", c.content);
        std::string expected = c.content.substr(0, c.content.find('\x1A'));
        std::erase(expected, '\r');
        const std::string what = std::string(c.label) + (early ? ", small first read" : "") +
                                 ", reads of " + std::to_string(size);
        platform::TextFile file(size);
        file.setEarlyStops(early);
        ASSERT_TRUE(file.open("D:\\PIECE.TXT")) << what;
        std::string joined;
        std::string_view piece;
        bool ended = false;
        while (file.readText(piece)) {
          EXPECT_FALSE(ended) << what << ": a piece after the end";
          joined += piece;
          ended = file.atEnd();
          if (!ended) {
            EXPECT_TRUE(piece.back() == '\n' || piece.size() == size) << what;
          }
        }
        EXPECT_EQ(joined, expected) << what;
        EXPECT_TRUE(file.atEnd()) << what;
        EXPECT_TRUE(ended || expected.empty()) << what;
      }
    }
  }
}

using support::openDescriptors;

// Files are looked up by name in any order: in the order of their names
// (as a search opens them), backwards, skipping about, and after a name
// that is not there.
TEST(TextFile, EachNameOpensItsOwnFileInAnyOrder) {
  MountedTree tree;
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) {
    names.push_back("F" + std::to_string(10 + i) + ".TXT");
    tree.file("d/f" + std::to_string(10 + i) + ".txt", "file " + std::to_string(10 + i) + "\n");
  }
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < names.size(); ++i) order.push_back(i);
  for (std::size_t i = names.size(); i-- > 0;) order.push_back(i);
  for (std::size_t i = 0; i < names.size(); i += 3) order.push_back(i);
  for (const std::size_t i : order) {
    EXPECT_EQ(readAll("D:\\D\\" + names[i], 1025), Lines{"file " + std::to_string(10 + i)}) << i;
    platform::TextFile missing;
    EXPECT_FALSE(missing.open("D:\\D\\NONE" + std::to_string(i) + ".TXT")) << i;
  }
}

TEST(TextFile, ASearchForFilesOpensThemUntilTheyAreRead) {
  MountedTree tree;
  tree.file("a/one.txt", "one\n");
  tree.file("a/two.txt", "two\n");
  tree.file("a/three.cpp", "three\n");
  tree.dir("a/sub.txt");
  tree.file("b/four.txt", "four\n");
  const int before = openDescriptors();
  // A search that can show directories opens nothing.
  EXPECT_EQ(findNames("D:\\B\\*.*", 0x37).size(), 3u);
  EXPECT_EQ(openDescriptors(), before);
  // A search for files opens those it shows, the directory aside.
  EXPECT_EQ(findNames("D:\\A\\*.TXT", 0x27), (std::vector<std::string>{"ONE.TXT", "TWO.TXT"}));
  EXPECT_EQ(openDescriptors(), before + 2);
  {
    // Closed by its reader, a file goes back to the listing, which closes
    // it with the others.
    platform::TextFile file;
    ASSERT_TRUE(file.open("D:\\A\\ONE.TXT"));
    std::string_view line;
    ASSERT_TRUE(file.readLine(line, 1025));
    EXPECT_EQ(line, "one");
    file.close();
    EXPECT_EQ(openDescriptors(), before + 2);
  }
  // Replaced since it was shown: the file read is the one the search showed.
  tree.file("a/new", "changed\n");
  ASSERT_EQ(std::rename(tree.path("a/new").c_str(), tree.path("a/two.txt").c_str()), 0);
  EXPECT_EQ(readAll("D:\\A\\TWO.TXT", 1025), Lines{"two"});
  EXPECT_EQ(openDescriptors(), before + 1);
  // The next listing that opens files lets go of those before; any change
  // of the layer's own of all; names serve as before.
  tree.file("c/five.txt", "five\n");
  EXPECT_EQ(findNames("D:\\C\\*.*", 0x27).size(), 1u);
  EXPECT_EQ(openDescriptors(), before + 1);
  platform::invalidateListings();
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_EQ(readAll("D:\\C\\FIVE.TXT", 1025), Lines{"five"});
  EXPECT_EQ(readAll("D:\\A\\TWO.TXT", 1025), Lines{"changed"});
}

TEST(TextFile, MoreFilesThanAListingKeepsOpen) {
  MountedTree tree;
  constexpr int kFiles = 1100;
  for (int i = 0; i < kFiles; ++i)
    tree.file("many/f" + std::to_string(i) + ".txt", std::string(i % 7, 'x') + "\n");
  platform::TextFile file;  // one reader for all, as the search has
  // A file opened by its name first: the reader keeps its directory open.
  tree.file("other/first.txt", "first\n");
  std::string_view line;
  ASSERT_TRUE(file.open("D:\\OTHER\\FIRST.TXT"));
  EXPECT_TRUE(file.readLine(line, 1025) && line == "first");
  file.close();
  const int before = openDescriptors();
  platform::ffblk blk{};
  std::vector<std::string> names;
  for (int r = platform::findfirst("D:\\MANY\\*.*", 0x27, blk); r == 0;
       r = platform::findnext(blk)) {
    const int i = std::stoi(std::string(blk.ff_name).substr(1));
    const std::int32_t size = blk.ff_fsize;  // the record is packed
    EXPECT_EQ(size, i % 7 + 1) << blk.ff_name;
    names.emplace_back(blk.ff_name);
  }
  ASSERT_EQ(names.size(), static_cast<std::size_t>(kFiles));
  EXPECT_LT(openDescriptors(), before + kFiles / 2);
  for (const auto& name : names) {
    const int i = std::stoi(name.substr(1));
    ASSERT_TRUE(file.open("D:\\MANY\\" + name)) << name;
    EXPECT_TRUE(file.readLine(line, 1025) && line == std::string(i % 7, 'x')) << name;
    file.close();
  }
  EXPECT_LT(openDescriptors(), before + kFiles / 2);
  platform::invalidateListings();
  EXPECT_EQ(openDescriptors(), before);
}

// A search that asks for no find data may get records without them; the
// file opened then tells what a search that asks shows, whoever looks.
TEST(TextFile, FindDataOfAFileListedWithoutThem) {
  MountedTree tree;
  tree.file("w/ro.txt", "read only\n");
  tree.mode("w/ro.txt", 0444);
  tree.mtime("w/ro.txt", 1'000'000'000);
  tree.file("w/rw.txt", std::string(70'000, 'x'));
  tree.mode("w/rw.txt", 0666);
  tree.file("w/.dot", "hidden\n");
  tree.mode("w/.dot", 0644);
  for (const bool nobody : {false, true}) {
    std::unique_ptr<support::ActingAsNobody> as;
    if (nobody) as = std::make_unique<support::ActingAsNobody>();
    support::freshSession();
    // Read for a search that could show directories, a clock tick after
    // the last change (or it would be read again), the listing opens no
    // files.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(findNames("D:\\W\\*.*", 0x37 | platform::kWithoutFindData).empty());
    platform::ffblk blk{};
    std::vector<std::string> names;
    int without = 0;
    for (int r = platform::findfirst("D:\\W\\*.*", 0x27 | platform::kWithoutFindData, blk); r == 0;
         r = platform::findnext(blk)) {
      const std::int32_t size = blk.ff_fsize;  // the record is packed
      if ((blk.ff_attrib & platform::kWithoutFindData) != 0) {
        EXPECT_EQ(size, 0) << blk.ff_name;
        ++without;
      }
      names.emplace_back(blk.ff_name);
    }
    EXPECT_GT(without, 0);
    ASSERT_EQ(names, (std::vector<std::string>{"DOT~1", "RO.TXT", "RW.TXT"})) << nobody;
    for (const auto& name : names) {
      platform::TextFile file;
      ASSERT_TRUE(file.open("D:\\W\\" + name)) << name;
      platform::ffblk told{};
      ASSERT_TRUE(file.findData(told)) << name;
      platform::ffblk shown{};
      ASSERT_TRUE(findOne("D:\\W\\" + name, shown)) << name;
      EXPECT_EQ(+told.ff_attrib, +shown.ff_attrib) << name << " nobody " << nobody;
      const std::uint16_t toldTime = told.ff_ftime, shownTime = shown.ff_ftime;
      const std::uint16_t toldDate = told.ff_fdate, shownDate = shown.ff_fdate;
      const std::int32_t toldSize = told.ff_fsize, shownSize = shown.ff_fsize;
      EXPECT_EQ(toldTime, shownTime) << name;
      EXPECT_EQ(toldDate, shownDate) << name;
      EXPECT_EQ(toldSize, shownSize) << name;
    }
    platform::ffblk shown{};
    ASSERT_TRUE(findOne("D:\\W\\RO.TXT", shown));
    EXPECT_EQ(+shown.ff_attrib, nobody ? 0x21 : 0x20);
  }
  // A file its listing opened has its find data in its entry already.
  platform::invalidateListings();
  EXPECT_EQ(findNames("D:\\W\\RO.TXT", 0x27), std::vector<std::string>{"RO.TXT"});
  platform::TextFile file;
  ASSERT_TRUE(file.open("D:\\W\\RO.TXT"));
  platform::ffblk told{};
  EXPECT_FALSE(file.findData(told));
}

// The first carriage return or Control-Z of every placement, on every vector
// path this processor has: none, one, or both in either order, in texts of
// up to 300 bytes (two steps of 128 bytes and more) and at every offset.
TEST(TextFile, TextModeBytesFoundOnEveryPath) {
  const std::string base(300, 'x');
  for (std::size_t size = 0; size <= base.size(); size += size < 140 ? 1 : 13) {
    for (std::size_t offset = 0; offset < 3; ++offset) {
      std::string text = std::string(offset, '\r') + base.substr(0, size);
      const char* begin = text.data() + offset;
      const auto expect = [&](std::size_t first) {
        for (const vectors::VectorPath path : vectors::vectorPaths())
          ASSERT_EQ(platform::findTextModeByte(begin, begin + size, path) - begin,
                    static_cast<std::ptrdiff_t>(first))
              << vectors::loops(path).name << " size " << size << " offset " << offset;
      };
      expect(size);
      for (std::size_t at = 0; at < size; ++at) {
        for (const char c : {'\r', platform::kControlZ}) {
          text[offset + at] = c;
          expect(at);
          if (at + 5 < size) {
            text[offset + at + 5] = c == '\r' ? platform::kControlZ : '\r';
            expect(at);
            text[offset + at + 5] = 'x';
          }
          text[offset + at] = 'x';
        }
      }
    }
  }
}

}  // namespace
