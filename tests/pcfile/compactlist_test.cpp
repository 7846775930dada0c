#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "drive.h"
#include "pcfile/pcfile.h"

using pcfile::CompactFileList;
using pcfile::oFileList;
using pcfile::oPCDirectory;
using pcfile::oPCFile;
using CompactFiles = pcfile_test::DriveD;

namespace {

// What a search shows of an entry: its names, the listing line and the
// attribute letters.
std::string shown(oPCFile& file) {
  std::ostringstream out;
  out << file.getName().getGivenName() << '|' << file.getName().getCompleteName() << '|'
      << file.getDisplayName() << '|' << file.getDescription() << '|' << file.getAttributes();
  return out.str();
}

std::vector<std::string> compactFiles(const char* directory, const char* pattern) {
  CompactFileList list(oPCDirectory(directory), pattern);
  list.sortByName();
  std::vector<std::string> out;
  std::optional<oPCFile> made;
  for (int i = 0; i < list.getCount(); ++i) {
    oPCFile file = list.entry(i);
    out.push_back(shown(file));
    // The entry made in place, over the one before, is the same.
    list.makeEntry(i, made);
    if (shown(*made) != out.back()) out.back() += " / made: " + shown(*made);
  }
  return out;
}

std::vector<std::string> listedFiles(const char* directory, const char* pattern) {
  oFileList list;
  pcfile::fillFromDirectory(oPCDirectory(directory), list, pattern);
  list.sortByName();
  std::vector<std::string> out;
  for (int i = 0; i < list.getCount(); ++i) out.push_back(shown(*list[i]));
  return out;
}

}  // namespace

// Host names in an order unlike the DOS names' (a dot sorts after a dash
// there, before it in the 12-column name), aliases, names without an
// extension, a directory among the files, sizes of their own: the same
// entries in the same order as the file list gives.
TEST_F(CompactFiles, ListsWhatTheFileListDoes) {
  const std::vector<std::string> hostNames = {
      "a-b.txt",        "a.txt",          "ab",    "a.c",
      "zeta.cpp",       "Mixed.Cpp",      "b.cpp", "long name.txt",
      "long name2.txt", "longer-one.cpp", "_",     "0",
      "readme",         "x.y.z"};
  std::string content;
  for (const auto& name : hostNames) {
    content += "line\n";
    tree.file("work/" + name, content);
  }
  tree.dir("work/sub.cpp");
  tree.file("work/sub.cpp/inner.cpp");
  for (const char* pattern : {"*.*", "*.CPP", "A*.*", "NONE*.*"}) {
    EXPECT_EQ(compactFiles("D:\\WORK", pattern), listedFiles("D:\\WORK", pattern)) << pattern;
  }
  // The same from listings that open no files, where most come without
  // their find data (an entry made over one that had them included): read
  // a clock tick after the last change, for a search that could show
  // directories, and kept.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  platform::invalidateListings();
  platform::ffblk blk{};
  ASSERT_EQ(platform::findfirst("D:\\WORK\\*.*", 0x37 | platform::kWithoutFindData, blk), 0);
  for (const char* pattern : {"*.*", "*.CPP"}) {
    EXPECT_EQ(compactFiles("D:\\WORK", pattern), listedFiles("D:\\WORK", pattern)) << pattern;
  }
  EXPECT_EQ(compactFiles("D:\\WORK", "*.*").size(), hostNames.size());
  // At a root, and in a directory that does not exist.
  tree.file("top.txt");
  EXPECT_EQ(compactFiles("D:\\", "*.*"), listedFiles("D:\\", "*.*"));
  EXPECT_TRUE(compactFiles("D:\\NODIR", "*.*").empty());
}
