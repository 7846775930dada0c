/*
 * Checks the iterator over the matches of a pattern: its status, the one-time handover of the
 * current entry, and the kinds of entries a mask lets through. A status of 0 means that a current
 * entry exists, and a loop handles it before calling advance. Misuse raises exceptions that
 * raised() turns into text. Results are gathered in sets, because the order of the matches is not
 * part of what is tested.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "drive.h"
#include "foundation/exception.h"
#include "pcfile/pcfile.h"

using pcfile::oPCFATEntry;
using pcfile::oPCFATEntryList;
using EntryList = pcfile_test::DriveD;

namespace {

// "where: why" of the exception that action raises, or "" when none.
std::string raised(const std::function<void()>& action) {
  // An action that raises nothing gives an empty string, so comparing with the expected text also
  // catches a missing exception.
  try {
    action();
  } catch (const foundation::oxException& e) {
    EXPECT_EQ(e.getModule(), "PCFILE");
    return e.getWhere() + ": " + e.getWhy();
  }
  return "";
}

// Every match of the pattern as "D " or "F " and its complete name.
std::set<std::string> matches(const std::string& pattern, int mask) {
  std::set<std::string> found;
  for (oPCFATEntryList list(pattern, mask); list.getStatus() == 0; list.advance()) {
    // Ownership moves to this pointer, once for each position; the list can still advance
    // afterwards.
    const std::unique_ptr<oPCFATEntry> entry = list.returnItem();
    const bool isDir = dynamic_cast<pcfile::oPCDirectory*>(entry.get()) != nullptr;
    // The class chosen for the entry has to agree with its directory attribute.
    EXPECT_EQ(isDir, entry->isDirectory() != 0) << entry->getName().getCompleteName();
    found.insert((isDir ? "D " : "F ") + entry->getName().getCompleteName());
  }
  return found;
}

}  // namespace

// The patterns cover no match, a missing directory, a missing drive and a name ending in a
// backslash. In each case construction succeeds and the problem shows in the status.
TEST_F(EntryList, WithoutMatchesIsExhausted) {
  for (const char* pattern : {"*.none", "nodir\\*.*", "Q:\\*.*", "D:\\WORK\\"}) {
    oPCFATEntryList list(pattern, pcfile::kEveryEntry);
    EXPECT_NE(list.getStatus(), 0) << pattern;
    EXPECT_EQ(raised([&] { (void)list.getItem(); }),
              "oPCFATEntryList::getItem(): Pointing before first entry")
        << pattern;
    EXPECT_EQ(raised([&] { (void)list.returnItem(); }),
              "oPCFATEntryList::returnItem(): Pointing before first entry")
        << pattern;
    EXPECT_EQ(raised([&] { (void)list.getFFBLK(); }),
              "oPCFATEntryList::getFFBLK(): Pointing before first entry")
        << pattern;
    // Advancing an exhausted list is harmless: it returns 0 and the status stays non-zero.
    EXPECT_EQ(list.advance(), 0) << pattern;
    EXPECT_NE(list.getStatus(), 0) << pattern;
  }
}

TEST_F(EntryList, HandsItsEntryOverOnce) {
  tree.file("work/a.txt", "a");
  tree.file("work/b.txt", "bb");
  std::unique_ptr<oPCFATEntry> kept;
  {
    oPCFATEntryList list("*.txt", pcfile::kEveryFile);
    // The rest of the block needs a current entry, so the test stops here if there is none.
    ASSERT_EQ(list.getStatus(), 0);
    const std::string first = list.getItem()->getName().getCompleteName();
    kept = list.returnItem();
    EXPECT_EQ(kept->getName().getCompleteName(), first);
    EXPECT_EQ(raised([&] { (void)list.getItem(); }),
              "oPCFATEntryList::getItem(): Pointer already returned");
    EXPECT_EQ(raised([&] { (void)list.returnItem(); }),
              "oPCFATEntryList::returnItem(): Pointer already returned");
    // The find record remains readable after the entry was handed over. Its size is copied first
    // because the comparison takes its arguments by reference, which a packed field does not
    // allow.
    const std::int32_t recordSize = list.getFFBLK().ff_fsize;  // a packed field
    EXPECT_EQ(recordSize, kept->getSize());
    // The result is 1 when another match was reached and 0 at the end, the reverse of the status
    // convention.
    EXPECT_EQ(list.advance(), 1);
    EXPECT_NE(list.getItem()->getName().getCompleteName(), first);
    EXPECT_EQ(list.advance(), 0);
  }
  // The entry handed over outlives the list.
  EXPECT_EQ(kept->getSize(), kept->getName().getFileName() == "A" ? 1 : 2);
}

// The "." and ".." entries of a directory appear under the names they resolve to, so listing
// D:\WORK also yields D:\WORK and D:\. The root has no such entries, and a mask for files drops
// all directories.
TEST_F(EntryList, WrapsFilesAndDirectories) {
  tree.file("work/f.txt");
  tree.file("work/sub/g.txt");
  tree.dir("work/sub/inner");
  EXPECT_EQ(matches("*.*", pcfile::kEveryEntry),
            (std::set<std::string>{"D D:\\WORK\\SUB", "D D:\\WORK", "D D:\\", "F D:\\WORK\\F.TXT"}));
  EXPECT_EQ(matches("D:\\WORK\\*.*", pcfile::kEveryFile),
            (std::set<std::string>{"F D:\\WORK\\F.TXT"}));
  EXPECT_EQ(matches("sub\\*.*", pcfile::kEveryEntry),
            (std::set<std::string>{"D D:\\WORK\\SUB\\INNER", "D D:\\WORK\\SUB", "D D:\\WORK",
                                   "F D:\\WORK\\SUB\\G.TXT"}));
  EXPECT_EQ(matches("D:\\*.*", pcfile::kEveryEntry), (std::set<std::string>{"D D:\\WORK"}));
}

TEST_F(EntryList, NamesDotEntriesByThePattern) {
  std::set<std::string> given;
  // The given name keeps the dots that the complete name resolves away. An empty directory still
  // yields these two entries.
  for (oPCFATEntryList list("*.*", pcfile::kEveryEntry); list.getStatus() == 0; list.advance())
    given.insert(list.getItem()->getName().getGivenName());
  EXPECT_EQ(given, (std::set<std::string>{"D:\\WORK\\.", "D:\\WORK\\.."}));
}

// A name must denote an existing directory. An empty name, a missing drive and a trailing
// backslash all give false rather than an exception.
TEST_F(EntryList, ChecksDirectoryNames) {
  tree.file("work/f.txt");
  tree.dir("work/dest");
  static const struct {
    const char* name;
    bool isDirectory;
  } kCases[] = {
      {"dest", true},       {"D:\\WORK\\DEST", true}, {"D:\\WORK", true},
      {"f.txt", false},     {"nothing", false},        {"", false},
      {"Q:\\DEST", false},  {"dest\\", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(pcfile::isDirectoryName(c.name), c.isDirectory) << c.name;
}
