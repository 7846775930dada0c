// The directories of a walk on several threads: what they show against
// what the find service shows, and the files opened from them.
#include "platform/walk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "mounted.h"

namespace {

using Names = std::vector<std::string>;

std::string line(const platform::ffblk& blk) {
  const std::int32_t size = blk.ff_fsize;  // the record is packed
  return std::string(blk.ff_name) + " " + std::to_string(+blk.ff_attrib) + " " +
         std::to_string(+blk.ff_fdate) + " " + std::to_string(+blk.ff_ftime) + " " +
         std::to_string(size);
}

// What a search of dir (a complete DOS name) for mask shows, with the find
// data of what is no file: the files of a walk's directory come without
// theirs.
Names shownByFind(const std::string& dir, int mask) {
  Names lines;
  platform::ffblk blk{};
  for (int r = platform::findfirst(dir + "\\*.*", mask | platform::kWithoutFindData, blk); r == 0;
       r = platform::findnext(blk))
    if (std::string_view(blk.ff_name) != "." && std::string_view(blk.ff_name) != "..")
      lines.push_back((blk.ff_attrib & 0x10) ? line(blk) : std::string(blk.ff_name));
  return lines;
}

Names shownByWalk(const platform::WalkDirectory& dir, int mask) {
  Names lines;
  platform::ffblk blk{};
  for (int r = dir.findFirst("*.*", mask, blk); r == 0; r = dir.findNext(blk))
    lines.push_back((blk.ff_attrib & 0x10) ? line(blk) : std::string(blk.ff_name));
  return lines;
}

// The entry of a directory a walk's directory shows, by its DOS name.
std::uint32_t entryOf(const platform::WalkDirectory& dir, const std::string& name) {
  platform::ffblk blk{};
  for (int r = dir.findFirst("*.*", 0x37, blk); r == 0; r = dir.findNext(blk))
    if (name == blk.ff_name) return platform::WalkDirectory::foundEntry(blk);
  ADD_FAILURE() << name << " not shown";
  return 0;
}

std::string firstLine(const platform::WalkDirectory& dir, const std::string& name) {
  platform::ffblk blk{};
  for (int r = dir.findFirst(name, 0x27, blk); r == 0; r = dir.findNext(blk)) {
    platform::TextFile file;
    std::string_view text = "(empty)";
    if (file.openListed(dir, platform::WalkDirectory::foundEntry(blk)) !=
        platform::TextFile::Opened::kYes)
      return "(not opened)";
    static_cast<void>(file.readLine(text, 1025));
    return std::string(text);
  }
  return "(not shown)";
}

// Each directory of a walk, reached from the one above it, shows what the
// find service shows under its DOS name: links back
// onto the way are left out, hidden entries and links elsewhere are not.
TEST(Walk, DirectoriesShowWhatTheFindServiceShows) {
  MountedTree tree;
  for (const char* name : {"one.txt", "two.txt", "sub/deep/x.txt", ".hidden/h.txt"})
    tree.file(std::string("w/a/") + name, name);
  tree.symlink("w/a/up", "..");
  tree.symlink("w/a/sub/deep/top", "../../..");
  tree.symlink("w/a/sub/side", "../../c");
  tree.symlink("w/a/alias.txt", "one.txt");
  tree.file("w/c/f.txt", "f");
  tree.file("w/Long Name Here.txt", "long");
  platform::WalkLister lister;
  const auto w = lister.start("D:\\W");
  ASSERT_NE(w, nullptr);
  bool lacking = true;
  const auto a = lister.below(*w, entryOf(*w, "A"), lacking);
  EXPECT_FALSE(lacking);
  ASSERT_NE(a, nullptr);
  const auto sub = lister.below(*a, entryOf(*a, "SUB"), lacking);
  ASSERT_NE(sub, nullptr);
  const auto deep = lister.below(*sub, entryOf(*sub, "DEEP"), lacking);
  const auto side = lister.below(*sub, entryOf(*sub, "SIDE"), lacking);
  ASSERT_NE(deep, nullptr);
  ASSERT_NE(side, nullptr);
  const struct {
    const char* dos;
    const platform::WalkDirectory* walked;
  } kDirs[] = {{"D:\\W", w.get()},
               {"D:\\W\\A", a.get()},
               {"D:\\W\\A\\SUB", sub.get()},
               {"D:\\W\\A\\SUB\\DEEP", deep.get()},
               {"D:\\W\\A\\SUB\\SIDE", side.get()}};
  for (const auto& d : kDirs)
    for (const int mask : {0x37, 0x27, 0x10 | platform::kDirectoriesOnly})
      EXPECT_EQ(shownByWalk(*d.walked, mask), shownByFind(d.dos, mask))
          << d.dos << " mask " << mask;
  EXPECT_EQ(firstLine(*a, "ONE.TXT"), "one.txt");
  EXPECT_EQ(firstLine(*a, "ALIAS.TXT"), "one.txt");
  EXPECT_EQ(firstLine(*w, "LONGNA~1.TXT"), "long");
  EXPECT_EQ(firstLine(*side, "F.TXT"), "f");
}

// A directory that leads back onto the way once it was listed, or is
// gone, is not listed: every walk ends, whatever changes meanwhile.
TEST(Walk, DirectoryThatChangedIntoALoopIsLeftOut) {
  MountedTree tree;
  tree.file("w/a/b/x.txt");
  tree.file("w/other/y.txt");
  platform::WalkLister lister;
  const auto w = lister.start("D:\\W");
  ASSERT_NE(w, nullptr);
  bool lacking = false;
  const auto a = lister.below(*w, entryOf(*w, "A"), lacking);
  ASSERT_NE(a, nullptr);
  const std::uint32_t b = entryOf(*a, "B");
  const std::uint32_t other = entryOf(*w, "OTHER");
  // B now leads back to W, OTHER is gone.
  ASSERT_EQ(std::rename(tree.path("w/a/b").c_str(), tree.path("w/b-moved").c_str()), 0);
  tree.symlink("w/a/b", "../..");
  ASSERT_EQ(std::rename(tree.path("w/other").c_str(), tree.path("elsewhere").c_str()), 0);
  EXPECT_EQ(lister.below(*a, b, lacking), nullptr);
  EXPECT_FALSE(lacking);
  EXPECT_EQ(lister.below(*w, other, lacking), nullptr);
  EXPECT_FALSE(lacking);
}

// Nothing to list where a search would find nothing: no such directory,
// or one nested deeper than a DOS directory part allows.
TEST(Walk, StartsWhereTheFindServiceWould) {
  MountedTree tree;
  std::string deep = "d";
  for (int i = 0; i < 40; ++i) deep += "/a";
  tree.file(deep + "/f.txt");
  platform::WalkLister lister;
  EXPECT_NE(lister.start("D:\\"), nullptr);
  EXPECT_NE(lister.start("D:\\D"), nullptr);
  EXPECT_EQ(lister.start("D:\\NONE"), nullptr);
  std::string dos = "D:\\D";
  for (int i = 0; i < 40; ++i) dos += "\\A";
  EXPECT_EQ(lister.start(dos), nullptr);
}

}  // namespace
