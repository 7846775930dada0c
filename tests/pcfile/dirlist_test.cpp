/*
 * Checks the walk through a directory tree, the file and byte totals, and the printed lines of a
 * directory list. Each test builds a small tree on the mounted drive D and starts from a pattern,
 * where a relative one is taken from D:\WORK. Walks are recorded as complete DOS names in visiting
 * order, so one vector comparison covers both the selection and the sequence.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "drive.h"
#include "pcfile/pcfile.h"

using pcfile::oDirectoryList;
using pcfile::oPCDirectory;
using DirectoryList = pcfile_test::DriveD;

namespace {

// It lives outside the functions because recordVisit is a plain function and has no other place to
// store the names.
std::vector<std::string> visited;

void recordVisit(oPCDirectory* dir) { visited.push_back(dir->getName().getCompleteName()); }

std::vector<std::string> walkOf(const std::string& path) {
  // Names from an earlier walk would otherwise be returned again, as one test calls this several
  // times.
  visited.clear();
  oDirectoryList list(path);
  list.walk(recordVisit);
  return visited;
}

}  // namespace

// A directory is reported before those inside it, and the start directory itself is not reported.
// A start without sub-directories and one that does not exist both give no visits rather than an
// exception.
TEST_F(DirectoryList, WalkIsPreOrderBelowTheStart) {
  tree.dir("work/a/a1");
  tree.dir("work/a/a2");
  tree.dir("work/b/b1");
  tree.file("work/a/file.txt");
  EXPECT_EQ(walkOf("D:\\WORK\\*.*"),
            (std::vector<std::string>{"D:\\WORK\\A", "D:\\WORK\\A\\A1", "D:\\WORK\\A\\A2",
                                      "D:\\WORK\\B", "D:\\WORK\\B\\B1"}));
  // At a root there are no "." and ".." entries to skip.
  EXPECT_EQ(walkOf("D:\\*.*"),
            (std::vector<std::string>{"D:\\WORK", "D:\\WORK\\A", "D:\\WORK\\A\\A1",
                                      "D:\\WORK\\A\\A2", "D:\\WORK\\B", "D:\\WORK\\B\\B1"}));
  EXPECT_EQ(walkOf("D:\\WORK\\A\\A1\\*.*"), std::vector<std::string>{});
  EXPECT_EQ(walkOf("D:\\NOWHERE\\*.*"), std::vector<std::string>{});
}

TEST_F(DirectoryList, WalkSeesWhatTheVisitorCreates) {
  tree.dir("work/a");
  std::vector<std::string> seen;
  oDirectoryList list("*.*");
  list.walk([&](oPCDirectory* dir) {
    seen.push_back(dir->getName().getCompleteName());
    // The new directory is made while its parent is being visited. It is still reached, so the
    // walk has to read the contents of a directory after calling the visitor for it.
    if (seen.size() == 1) tree.dir("work/a/made");
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"D:\\WORK\\A", "D:\\WORK\\A\\MADE"}));
}

TEST_F(DirectoryList, WalkEndsOnAnException) {
  tree.dir("work/a/deep");
  tree.dir("work/b");
  std::vector<std::string> seen;
  oDirectoryList list("*.*");
  // The exception leaves walk unchanged. The visit to DEEP comes before B in the order, so B must
  // be absent from the record.
  EXPECT_THROW(list.walk([&](oPCDirectory* dir) {
    seen.push_back(dir->getName().getCompleteName());
    if (dir->getName().getFileName() == "DEEP") throw std::runtime_error("stop");
  }),
               std::runtime_error);
  EXPECT_EQ(seen, (std::vector<std::string>{"D:\\WORK\\A", "D:\\WORK\\A\\DEEP"}));
}

TEST_F(DirectoryList, CountsFilesAndBytes) {
  // Three files and a sub-directory holding two, first at the root (beside
  // the empty WORK), then in D:\WORK\TREE.
  const auto makeContents = [&](const std::string& base) {
    tree.file(base + "one.txt", "1");
    tree.file(base + "two.txt", "22");
    tree.file(base + "three.txt", "333");
    tree.file(base + "sub/four.txt", "4444");
    tree.file(base + "sub/five.txt", "55555");
  };
  makeContents("");
  oDirectoryList root("D:\\*.*");
  // The two entries are WORK and SUB; files are not counted as entries here.
  EXPECT_EQ(root.getCount(), 2);
  // WORK is empty and SUB holds two files, so the count is 2 and the bytes are 4 + 5 = 9.
  EXPECT_EQ(root.fileCount(), 2) << "the root's own files are left out";
  EXPECT_EQ(root.totalBytes(), 9);

  makeContents("work/tree/");
  oDirectoryList list("D:\\WORK\\TREE\\*.*");
  // Below the root the directory's own files do count: three here plus two in SUB make 5. The byte
  // total still covers just the sub-directory, 4 + 5 = 9.
  EXPECT_EQ(list.fileCount(), 5);
  EXPECT_EQ(list.totalBytes(), 9);

  oDirectoryList leaf("D:\\WORK\\TREE\\SUB\\*.*");
  // Without a sub-directory the byte total is 0, although the two files are counted.
  EXPECT_EQ(leaf.totalBytes(), 0);
  EXPECT_EQ(leaf.fileCount(), 2);
}

TEST_F(DirectoryList, PrintsOneLinePerEntry) {
  tree.dir("work/sub");
  tree.mtime("work/sub", support::localTime(1995, 3, 7, 9, 5, 42));
  std::ostringstream none;
  // A list built without a pattern has no entries and prints nothing.
  oDirectoryList().print(none);
  EXPECT_EQ(none.str(), "");

  oDirectoryList list("sub");
  std::ostringstream out;
  list.print(out);
  EXPECT_EQ(out.str(), "SUB          <DIR>        03/07/95 09:05:42 D\n");
}

TEST_F(DirectoryList, WalkGivesHostNamesTheirAliases) {
  tree.dir("work/.hidden");
  tree.file("work/Long Directory Name/inner/some long file name.text", "12345");
  tree.dir("work/a+b=c;d");
  tree.file("work/plain.txt");
  const std::vector<std::string> seen = walkOf("*.*");
  // The four are .hidden, the long-named directory, the directory inside it and a+b=c;d; plain.txt
  // is a file and is not visited.
  ASSERT_EQ(seen.size(), 4u) << tree.listing();
  std::string inner;
  for (const std::string& name : seen) {
    const pcfile::oFATEntryName resolved(name);
    EXPECT_EQ(resolved.getCompleteName(), name);
    EXPECT_LE(resolved.getFileName().size(), 8u) << name;
    if (name.find('\\', 8) != std::string::npos) inner = name;
  }
  ASSERT_NE(inner, "") << "the directory below the long name is visited";
  // The aliases lead back to the host's files.
  pcfile::oFileList files;
  EXPECT_EQ(pcfile::fillFromDirectory(oPCDirectory(inner), files, "*.*"), 1);
  // Five bytes prove that the short alias opened the host file with the long name. Its extension
  // "text" is cut to three characters.
  pcfile::oPCFile again(files[0]->getName().getCompleteName());
  EXPECT_EQ(again.getSize(), 5);
  EXPECT_EQ(again.getName().getExtension().size(), 3u);
}
