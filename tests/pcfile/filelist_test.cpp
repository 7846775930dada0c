/*
 * Exercises a list of DOS file entries: filling it by mask from a tree on drive D, sorting it by
 * name, size and date, and printing it as a directory listing. Some entries come from real
 * directory searches, others from find records built by a helper, so that size and date can be
 * chosen freely. Results are mostly compared as lists of names, in which a name without an
 * extension keeps its trailing dot. The tree is laid out with lower-case host names but searched
 * under upper-case DOS paths.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "drive.h"
#include "pcfile/internal.h"
#include "pcfile/pcfile.h"

using pcfile::oFileList;
using pcfile::oPCDirectory;
using pcfile::oPCFile;
using FileList = pcfile_test::DriveD;
using pcfile_test::record;

namespace {

std::vector<std::string> names(const oFileList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.getCount(); ++i) out.push_back(list[i]->getName().getFileNameAndExt());
  return out;
}

// A file entry of D:\WORK from a find record.
oPCFile* file(const std::string& name, std::int32_t size = 0, int year = 1995, int month = 1,
              int day = 1, int hour = 0) {
  // 0x20 is the DOS archive attribute, which the printing test sees as the A that ends a line.
  return new oPCFile("D:\\WORK\\" + name, record(0x20, size, year, month, day, hour, 0, 0));
}

}  // namespace

TEST_F(FileList, FillsWithFilesOfADirectory) {
  tree.file("work/foo.cpp");
  tree.file("work/a.cpp");
  tree.file("work/makefile");
  tree.dir("work/dir.cpp");
  oFileList list;
  // The directory dir.cpp fits the mask too, so a count of 2 shows that it was left out. Sorting
  // next frees the comparison from the order of the search.
  EXPECT_EQ(pcfile::fillFromDirectory(oPCDirectory("D:\\WORK"), list, "*.CPP"), 2);
  list.sortByName();
  EXPECT_EQ(names(list), (std::vector<std::string>{"A.CPP", "FOO.CPP"}));

  // Filling again appends; a mask that lets directories through still
  // lists files only.
  EXPECT_EQ(list.fill("*.cpp", pcfile::kEveryEntry), 2);
  list.sortByName();
  EXPECT_EQ(names(list), (std::vector<std::string>{"A.CPP", "A.CPP", "FOO.CPP", "FOO.CPP"}));

  // A directory that does not exist gives an empty list, not a failure.
  EXPECT_EQ(oFileList("nodir\\*.*", pcfile::kEveryFile).getCount(), 0);
}

// A fill leaves the block as large as inserting its files one at a time
// would, onto an empty list or one that holds some already.
TEST_F(FileList, FillGrowsTheBlockAsInsertingWould) {
  for (int i = 0; i < 31; ++i) tree.file("many/f" + std::to_string(i) + ".txt");
  tree.file("few/a.txt");
  for (const int before : {0, 3, 9, 10, 11, 20}) {
    for (const char* path : {"D:\\MANY\\*.*", "D:\\FEW\\*.*", "D:\\MANY\\NONE*.*"}) {
      oFileList filled;
      oFileList inserted;
      for (int i = 0; i < before; ++i) {
        filled.insert(file("B" + std::to_string(i)));
        inserted.insert(file("B" + std::to_string(i)));
      }
      const int added = filled.fill(path, pcfile::kEveryFile);
      // The second list gets as many entries as the fill reported: 10 before and 31 from D:\MANY
      // make 41 in both, while NONE*.* adds nothing.
      for (int i = 0; i < added; ++i) inserted.insert(file("I" + std::to_string(i)));
      const std::string row = std::to_string(before) + " before, " + path;
      const std::vector<std::string> all = names(filled);
      // Entries already held stay in front; the new ones follow in the order a fresh fill gives,
      // unsorted.
      EXPECT_EQ(std::vector<std::string>(all.begin() + before, all.end()),
                names(oFileList(path, pcfile::kEveryFile)))
          << row;
      EXPECT_EQ(filled.getMaxSize(), inserted.getMaxSize()) << row;
    }
  }
}

TEST_F(FileList, SearchPathAtARoot) {
  // A root already ends in a backslash, so joining must not add a second one.
  static const struct {
    const char* directory;
    const char* path;
  } kCases[] = {{"D:\\", "D:\\*.*"}, {"D:\\SRC", "D:\\SRC\\*.*"}, {"D:\\WORK\\.", "D:\\WORK\\*.*"}};
  for (const auto& c : kCases) {
    EXPECT_EQ(pcfile::searchPath(oPCDirectory(c.directory).getName().getCompleteName(), "*.*"),
              c.path)
        << c.directory;
  }
  tree.file("top.txt");
  oFileList list;
  EXPECT_EQ(pcfile::fillFromDirectory(oPCDirectory("D:\\"), list, "*.*"), 1);
  EXPECT_EQ(list[0]->getName().getCompleteName(), "D:\\TOP.TXT");
}

TEST_F(FileList, SortsByName) {
  // Plain text comparison would put A-B.TXT before A.TXT, as '-' sorts below '.'. The expected
  // order compares the name first, where A is a prefix of A-B, and then the extension.
  static const struct {
    std::vector<const char*> given;
    std::vector<std::string> sorted;
  } kCases[] = {
      {{"README.TXT", "README"}, {"README.", "README.TXT"}},
      {{"A-B.TXT", "A.TXT"}, {"A.TXT", "A-B.TXT"}},
      {{"AB.C", "A.CD", "A.C"}, {"A.C", "A.CD", "AB.C"}},
      {{"Z", "_", "0", "A"}, {"0.", "A.", "Z.", "_."}},
  };
  for (const auto& c : kCases) {
    oFileList list;
    for (const char* n : c.given) list.insert(file(n));
    EXPECT_EQ(names(list.sortByName()), c.sorted) << c.given[0];
  }
}

TEST_F(FileList, SortsBySizeAndDate) {
  oFileList bySize;
  bySize.insert(file("BIG", 2500));
  bySize.insert(file("EMPTY", 0));
  bySize.insert(new oPCFile("D:\\WORK\\GONE"));  // never found: size -1
  bySize.insert(file("SMALL", 1000));
  EXPECT_EQ(names(bySize.sortBySize()),
            (std::vector<std::string>{"GONE.", "EMPTY.", "SMALL.", "BIG."}));

  oFileList byDate;
  // NEW and NEWER share 01/01/94, so the hour decides, 10 before 11. MARCH of 1980 comes third
  // because 03 follows 01.
  byDate.insert(file("NEW", 0, 1994, 1, 1, 10));
  byDate.insert(file("OLD", 0, 1993, 12, 31));
  byDate.insert(file("NEWER", 0, 1994, 1, 1, 11));
  byDate.insert(file("MARCH", 0, 1980, 3, 1));
  // Dates compare as MM/DD/YY text: 12/31/93 after 01/01/94.
  EXPECT_EQ(names(byDate.sortByDate()),
            (std::vector<std::string>{"NEW.", "NEWER.", "MARCH.", "OLD."}));
}

TEST_F(FileList, PrintsEntriesAndSummary) {
  oFileList empty;
  std::ostringstream none;
  empty.print(none);
  EXPECT_EQ(none.str(), "\n 0 files containing 0 bytes;\n\n");

  oFileList list;
  list.insert(file("A.TXT", 1000, 1995, 3, 7, 18));
  list.insert(file("B", 2500, 1995, 3, 7, 9));
  EXPECT_EQ(list.totalBytes(), 3500);
  EXPECT_EQ(list.fileCount(), 2);
  std::ostringstream out;
  list.print(out);
  // Hour 18 prints as 6:00p. A missing extension leaves its column blank, so the sizes still end
  // in the same column.
  EXPECT_EQ(out.str(),
            "A        TXT        1,000 03/07/95  6:00p A\n"
            "B                   2,500 03/07/95  9:00a A\n"
            "\n"
            " 2 files containing 3,500 bytes;\n\n");
}
