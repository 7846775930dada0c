/*
 * Checks what a file or directory entry reports about itself: its listing line, size, date, time,
 * attributes and display name. Some entries are built with a ready find record, which fixes every
 * value without touching the tree, while others are built from a name and fetch their data when
 * asked. The tests also pin down the fallback values of an entry that is not found, and when
 * fetched data is kept or read again.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "drive.h"
#include "pcfile/pcfile.h"
#include "platform/internal.h"

using pcfile::oPCDirectory;
using pcfile::oPCFile;
using PcDirectory = pcfile_test::DriveD;
using PcFatEntry = pcfile_test::DriveD;
using pcfile_test::record;

namespace {

// Both flags default to on, which matches what the stream operator prints.
std::string printed(pcfile::oPCFATEntry& entry, int endLine = 1, int withAttributes = 1) {
  std::ostringstream out;
  entry.print(out, endLine, withAttributes);
  return out.str();
}

// One character with the value 0xFF stands in for a date or time that could not be read.
const std::string kUnknown(1, '\xFF');

}  // namespace

TEST_F(PcFatEntry, PrintsItsListingLine) {
  oPCFile readme("D:\\WORK\\README.TXT", record(0x20, 1234, 1995, 3, 7, 9, 5, 42));
  EXPECT_EQ(printed(readme), "README   TXT        1,234 03/07/95 09:05:42 A\n");
  // With both flags off, the line break and the letters go, but the blank before the letters
  // stays.
  EXPECT_EQ(printed(readme, 0, 0), "README   TXT        1,234 03/07/95 09:05:42 ");
  std::ostringstream viaOperator;
  viaOperator << readme;
  EXPECT_EQ(viaOperator.str(), printed(readme));

  oPCFile empty("D:\\WORK\\EMPTY", record(0, 0, 1995, 3, 7, 9, 5, 42));
  EXPECT_EQ(printed(empty), "EMPTY                   0 03/07/95 09:05:42 \n");

  oPCDirectory dir("D:\\WORK\\SRC.OLD", record(0x10, 0, 1995, 3, 7, 9, 5, 42));
  EXPECT_EQ(printed(dir), "SRC      OLD <DIR>        03/07/95 09:05:42 D\n");
}

TEST_F(PcFatEntry, DescribesSizeDateAndTime) {
  static const struct {
    int year, month, day, hour, minute, second;
    const char* date;
    const char* time;
    // The description uses a 12-hour clock with a padded hour. Midnight stays at 0, as in "0:05a",
    // while noon is "12:00p".
    const char* description;  // behind the 13-column size and a blank
  } kCases[] = {
      {1995, 3, 7, 18, 5, 0, "03/07/95", "18:05:00", "03/07/95  6:05p"},
      {1995, 3, 7, 0, 5, 0, "03/07/95", "00:05:00", "03/07/95  0:05a"},
      {1995, 3, 7, 12, 0, 0, "03/07/95", "12:00:00", "03/07/95 12:00p"},
      {1995, 3, 7, 13, 30, 0, "03/07/95", "13:30:00", "03/07/95  1:30p"},
      {1995, 3, 7, 11, 59, 58, "03/07/95", "11:59:58", "03/07/95 11:59a"},
      {1994, 12, 31, 23, 0, 12, "12/31/94", "23:00:12", "12/31/94 11:00p"},
      {2000, 1, 1, 1, 2, 4, "01/01/00", "01:02:04", "01/01/00  1:02a"},
      {2005, 10, 9, 9, 9, 9, "10/09/05", "09:09:08", "10/09/05  9:09a"},
  };
  // The record packs seconds in units of two, so an odd second is rounded down: 9 is stored as 4
  // and read back as 8, which gives "09:09:08" in the last row.
  for (const auto& c : kCases) {
    oPCFile file("D:\\WORK\\F.TXT",
                 record(0x20, 12345, c.year, c.month, c.day, c.hour, c.minute, c.second));
    EXPECT_EQ(file.getDate(), c.date) << c.date << " " << c.time;
    EXPECT_EQ(file.getTime(), c.time) << c.date << " " << c.time;
    EXPECT_EQ(file.getDescription(), std::string("       12,345 ") + c.description)
        << c.date << " " << c.time;
  }
}

// The letters come in the fixed order D, R, H, A, S, not in the order of the bits. For example,
// 0x16 is 0x10 + 0x04 + 0x02 and gives "DHS".
TEST_F(PcFatEntry, AttributeLetters) {
  static const struct {
    int attrib;
    const char* letters;
  } kCases[] = {{0x00, ""}, {0x20, "A"}, {0x21, "RA"}, {0x16, "DHS"}, {0x37, "DRHAS"}};
  for (const auto& c : kCases) {
    oPCFile file("D:\\WORK\\F.TXT", record(c.attrib, 1, 1995, 1, 1, 0, 0, 0));
    EXPECT_EQ(file.getAttributes(), c.letters) << c.attrib;
    // The query returns the masked bit, so a directory gives 16 and not 1. Callers should test for
    // non-zero.
    EXPECT_EQ(file.isDirectory(), c.attrib & 0x10) << c.attrib;
    EXPECT_EQ(file.isReadOnly(), c.attrib & 0x01) << c.attrib;
  }
}

TEST_F(PcFatEntry, ThatIsNotFoundGivesFallbacks) {
  // The name resolves although no such file exists; the failed lookup shows in the values instead
  // of raising an exception.
  oPCFile gone("gone.txt");
  EXPECT_EQ(printed(gone), "GONE     TXT ( D:\\WORK\\GONE.TXT not found\n");
  EXPECT_EQ(printed(gone, 0, 1), "GONE     TXT ( D:\\WORK\\GONE.TXT not found");
  EXPECT_EQ(gone.getSize(), -1);
  EXPECT_EQ(gone.getDate(), kUnknown);
  EXPECT_EQ(gone.getTime(), kUnknown);
  // An unknown attribute is -1, which counts as true in a plain condition. In the same state
  // getAttributes lists all five letters.
  EXPECT_EQ(gone.isArchive(), -1);
  EXPECT_EQ(gone.getAttributes(), "DRHAS");
  // The size column, and the fallback texts in place of date and time.
  EXPECT_EQ(gone.getDescription(), "           -1 " + kUnknown + " " + kUnknown);

  // Once the file exists, the next operation fetches its data.
  tree.file("work/gone.txt", "12345");
  // A failed lookup is not remembered as final: the same object now finds the five bytes just
  // written.
  EXPECT_EQ(gone.getSize(), 5);
  EXPECT_EQ(gone.isDirectory(), 0);
}

TEST_F(PcFatEntry, BuiltFromANameLooksItselfUp) {
  tree.file("work/hello.txt", "hello\n");
  tree.mtime("work/hello.txt", support::localTime(1995, 3, 7, 18, 5, 42));
  oPCFile hello("hello.txt");
  EXPECT_EQ(hello.lookUp(), 0);
  EXPECT_EQ(hello.getSize(), 6);
  EXPECT_EQ(hello.getDate(), "03/07/95");
  EXPECT_EQ(hello.getTime(), "18:05:42");

  // The copy is taken after the data was fetched, so it carries the size of 6 with it. Making it
  // earlier would leave it to look the file up for itself.
  const oPCFile copy(hello);
  tree.file("work/hello.txt", "changed\n");
  oPCFile copied(copy);
  EXPECT_EQ(copied.getSize(), 6) << "fetched data is kept";
  EXPECT_EQ(copied.getName().getCompleteName(), "D:\\WORK\\HELLO.TXT");

  // The host layer reads a directory again only when the directory itself
  // changed, or after a command it ran; a file rewritten in place by another
  // program is seen once the layer forgets what it read.
  platform::invalidateListings();
  oPCFile fromName(pcfile::oFATEntryName("hello.txt"));
  // The new content "changed" and its line break take 8 bytes. This entry had no data yet, so it
  // sees the present state of the file.
  EXPECT_EQ(fromName.getSize(), 8);
  // Assignment brings over the fetched data too, and the size goes back to the older 6.
  fromName = hello;
  EXPECT_EQ(fromName.getSize(), 6);
}

// The dot entries are recognised by the name as given, since "." and ".." themselves resolve to
// other directory names. Text that merely ends in dots, such as "X..", is an ordinary name.
TEST_F(PcDirectory, ShowsItsOwnAndParentEntries) {
  static const struct {
    const char* given;
    bool current, parent;
    const char* display;
  } kCases[] = {
      {"D:\\WORK\\.", true, false, ".        "},
      {"D:\\WORK\\..", false, true, "..       "},
      {".", true, false, ".        "},
      {"..", false, true, "..       "},
      {"D:\\SRC.OLD\\.", true, false, ".        OLD"},
      {"D:\\WORK\\SUB", false, false, "SUB      "},
      {"D:\\WORK\\V1.0", false, false, "V1       0  "},
      {"D:\\WORK\\X..", false, false, "X.       "},
      {"D:\\WORK\\SUB\\", false, false, "SUB      "},
  };
  for (const auto& c : kCases) {
    const oPCDirectory dir(c.given);
    EXPECT_EQ(dir.isCurrentDir(), c.current) << c.given;
    EXPECT_EQ(dir.isParentDir(), c.parent) << c.given;
    // The table leaves out trailing blanks beyond what it needs, and the padding here brings each
    // row to the 12 columns of a display name.
    EXPECT_EQ(dir.getDisplayName(), std::string(c.display).append(12 - std::string(c.display).size(), ' '))
        << c.given;
  }
}

TEST_F(PcDirectory, SizeIsTheTotalOfItsFiles) {
  tree.file("work/sub/a.txt", "1234");
  tree.file("work/sub/b.txt", "123456");
  tree.file("work/sub/deeper/c.txt", "abc");
  oPCDirectory sub("sub");
  // The files directly inside count, 4 + 6 = 10, and the three bytes in DEEPER do not.
  EXPECT_EQ(sub.getSize(), 10);
  EXPECT_EQ(sub.getDescription().substr(0, 14), "           10 ");
  // The listing line starts with the 12-column name, and from there the printed form shows <DIR>
  // where the description gives the total.
  EXPECT_EQ(printed(sub, 1, 0).substr(12, 14), " <DIR>        ");
  tree.file("work/sub/d.txt", "1");
  EXPECT_EQ(sub.getSize(), 11) << "read anew at every call";
  EXPECT_EQ(oPCDirectory("sub\\deeper").getSize(), 3);
  // A directory that does not exist has a total of 0, unlike a missing file, whose size is -1.
  EXPECT_EQ(oPCDirectory("nowhere").getSize(), 0);
}
