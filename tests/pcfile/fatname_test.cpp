/*
 * Checks how a file name given as text is resolved into an upper-case DOS name and its parts.
 * Relative names are completed from the current directory, so the fixture's D:\WORK shows up in
 * many expected values, and some tests move elsewhere to show when resolving happens. Names that
 * cannot be resolved raise an exception during construction, copying or assignment. The last test
 * holds the constructor for names from a directory search to the results of the one that takes
 * plain text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "drive.h"
#include "foundation/exception.h"
#include "pcfile/internal.h"
#include "pcfile/pcfile.h"

using pcfile::oFATEntryName;
using FatEntryName = pcfile_test::DriveD;

namespace {

// The report of the exception that building the name raises, or "" when
// nothing is raised.
std::string failureOf(const std::string& given) {
  // Construction is the step that can fail; the object itself is not needed. The full report is
  // returned so that two failures can be compared as text.
  try {
    const oFATEntryName name(given);
  } catch (const foundation::oxException& e) {
    std::ostringstream out;
    e.report(out);
    return out.str();
  }
  return "";
}

}  // namespace

// Resolving applies the drive and current directory, removes dot steps and cuts the name to 8 and
// the extension to 3 characters. "sub\..\.\a.b" thus becomes D:\WORK\A.B. A directory given as "."
// splits like any other path, into the directory "\" and the name WORK. None of the names has to
// exist.
TEST_F(FatEntryName, ResolvesItsParts) {
  static const struct {
    const char* given;
    const char* complete;
    const char* directory;
    const char* fileName;
    const char* extension;
    const char* fileNameAndExt;
  } kCases[] = {
      {"*.cpp", "D:\\WORK\\*.CPP", "\\WORK\\", "*", "CPP", "*.CPP"},
      {"*", "D:\\WORK\\*", "\\WORK\\", "*", "", "*."},
      {"D:\\", "D:\\", "\\", "", "", "."},
      {"D:\\SRC\\", "D:\\SRC", "\\", "SRC", "", "SRC."},
      {"D:\\SRC", "D:\\SRC", "\\", "SRC", "", "SRC."},
      {".", "D:\\WORK", "\\", "WORK", "", "WORK."},
      {"..", "D:\\", "\\", "", "", "."},
      {"readme.", "D:\\WORK\\README.", "\\WORK\\", "README", "", "README."},
      {"longfilename.text", "D:\\WORK\\LONGFILE.TEX", "\\WORK\\", "LONGFILE", "TEX",
       "LONGFILE.TEX"},
      {"a.text", "D:\\WORK\\A.TEX", "\\WORK\\", "A", "TEX", "A.TEX"},  // the extension alone is cut
      {"src\\Main.Cpp", "D:\\WORK\\SRC\\MAIN.CPP", "\\WORK\\SRC\\", "MAIN", "CPP", "MAIN.CPP"},
      {"sub\\..\\.\\a.b", "D:\\WORK\\A.B", "\\WORK\\", "A", "B", "A.B"},
      {"\\x\\y.z", "D:\\X\\Y.Z", "\\X\\", "Y", "Z", "Y.Z"},
      {"d:a?.c", "D:\\WORK\\A?.C", "\\WORK\\", "A?", "C", "A?.C"},
      {"Q:\\*.cpp", "Q:\\*.CPP", "\\", "*", "CPP", "*.CPP"},
      // A directory deeper than DOS allows is kept whole, not cut.
      {"\\abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\ab\\x.c",
       "D:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\AB\\X.C",
       "\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\AB\\", "X", "C", "X.C"},
  };
  for (const auto& c : kCases) {
    const oFATEntryName name(c.given);
    const std::string complete = c.complete;
    const std::string dir = c.directory;
    EXPECT_EQ(name.getGivenName(), c.given) << c.given;
    EXPECT_EQ(name.getCompleteName(), complete) << c.given;
    EXPECT_EQ(name.getDirectory(), dir) << c.given;
    EXPECT_EQ(name.getFileName(), c.fileName) << c.given;
    EXPECT_EQ(name.getExtension(), c.extension) << c.given;
    // The dot is present even without an extension, so the root gives just "." here while its
    // complete name has no such dot.
    EXPECT_EQ(name.getFileNameAndExt(), c.fileNameAndExt) << c.given;
    // These three parts follow from the columns above. For D:\WORK\*.CPP the drive is "D", the
    // drive and directory are "D:" plus "\WORK\", and the rest is what remains after the first two
    // characters.
    EXPECT_EQ(name.getDrive(), complete.substr(0, 1)) << c.given;
    EXPECT_EQ(name.getDriveAndDir(), complete.substr(0, 2) + dir) << c.given;
    EXPECT_EQ(name.getDirFileAndExt(), complete.substr(2)) << c.given;
  }
}

TEST_F(FatEntryName, RejectsUnusableNames) {
  static const char* const kRejected[] = {
      "Q:*.cpp",  // relative, on a drive that does not exist
      "D:\\..",   // climbs above the root
      "..\\..",
      "D:\\WORK\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDE\\ABCDEFGH.TXT",  // 80
  };
  for (const char* given : kRejected) {
    const std::string report = failureOf(given);
    // The report is searched and not compared whole, because the text after the module name
    // includes a line number.
    EXPECT_NE(report.find("Where     : oFATEntryName::expandFileName()\n"
                          "Why       : Invalid File Name Found: " +
                          std::string(given) + "\n\nFile Name : PCFILE\n"),
              std::string::npos)
        << given << "\n" << report;
  }
  // 79 characters still fit, with the longest directory part.
  const oFATEntryName longest(
      "D:\\WORK\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCD\\ABCDEFGH.TXT");
  EXPECT_EQ(longest.getCompleteName(), longest.getGivenName());
  // The limit of 79 splits into 2 characters for the drive, 65 for the directory and 12 for the
  // name with its extension. One more letter in the directory gives the 80 that are rejected
  // above.
  EXPECT_EQ(longest.getCompleteName().size(), 79u);
  EXPECT_EQ(longest.getDirectory().size(), 65u);
}

TEST_F(FatEntryName, CopyResolvesAgain) {
  tree.dir("work/sub");
  const oFATEntryName relative("x.c");
  const oFATEntryName absolute("D:\\WORK\\Z.C");
  // The name can be resolved only from the deeper directory, so its construction has to wait until
  // the move below.
  std::optional<oFATEntryName> climbing;
  {
    moveTo("work/sub");
    climbing.emplace("..\\..\\y.c");
    // From D:\WORK\SUB, two steps up reach the root.
    EXPECT_EQ(climbing->getCompleteName(), "D:\\Y.C");
    // A copy starts again from the given text, so "x.c" now lands in SUB while the original keeps
    // the directory it was resolved in. Code that copies names after a directory change may get a
    // different file.
    const oFATEntryName copy(relative);
    EXPECT_EQ(copy.getCompleteName(), "D:\\WORK\\SUB\\X.C");
    EXPECT_EQ(relative.getCompleteName(), "D:\\WORK\\X.C");

    oFATEntryName assigned(absolute);
    // Assignment resolves again in the same way. Starting from an absolute name makes it plain
    // that every trace of the old value is replaced.
    assigned = relative;
    EXPECT_EQ(assigned.getCompleteName(), "D:\\WORK\\SUB\\X.C");
    EXPECT_EQ(assigned.getGivenName(), "x.c");
  }
  moveTo("work");
  // Back in D:\WORK the climbing name no longer resolves: a copy raises, an
  // assignment raises having taken over only the given name.
  EXPECT_THROW(oFATEntryName{*climbing}, foundation::oxException);
  oFATEntryName target(absolute);
  // After a failed assignment the target is a mixture: the new given name beside the complete name
  // and parts of the old value. Such an object should not be used for its given name.
  EXPECT_THROW(target = *climbing, foundation::oxException);
  EXPECT_EQ(target.getGivenName(), "..\\..\\y.c");
  EXPECT_EQ(target.getCompleteName(), "D:\\WORK\\Z.C");
  EXPECT_EQ(target.getFileName(), "Z");
}

TEST_F(FatEntryName, ComparesCompleteNames) {
  // Comparison works on the resolved names, so a relative and an absolute spelling of one file are
  // equal.
  EXPECT_TRUE(oFATEntryName("x.c") == oFATEntryName("D:\\WORK\\X.C"));
  EXPECT_FALSE(oFATEntryName("x.c") == oFATEntryName("x.cc"));
  EXPECT_TRUE(oFATEntryName("x.c") < oFATEntryName("x.cc"));   // a prefix first
  EXPECT_TRUE(oFATEntryName("x.c") < oFATEntryName("x_.c"));   // '.' below '_'
  EXPECT_FALSE(oFATEntryName("x.c") < oFATEntryName("x.c"));
}

// The first line shows the name as given and the others the resolved parts. The complete name is
// expected twice, before and after the parts.
TEST_F(FatEntryName, Dump) {
  std::ostringstream out;
  oFATEntryName("*.cpp").dump(out);
  EXPECT_EQ(out.str(),
            "The original file name was ->*.cpp<-\n\n"
            "    Complete file name is D:\\WORK\\*.CPP\n"
            "    Dir, File and Ext  is \\WORK\\*.CPP\n"
            "    File name is          *\n"
            "    Directory name is     \\WORK\\\n"
            "    Drive is              D\n"
            "    Drive and Dir is      D:\\WORK\\\n"
            "    Extension is          CPP\n"
            "    Filename and Ext is   *.CPP\n"
            "    Complete file name is D:\\WORK\\*.CPP\n"
            "\n");
}

// A name the find service gave has the parts and the failures that
// resolving the whole name as text gives it.
TEST_F(FatEntryName, FoundNamesAsTheirWholeTextWould) {
  // The prefix is 67 characters long. With ABCDEFGH.TXT it reaches exactly the allowed 79, and
  // with "E\" added it is 81 and fails.
  const std::string deep = "D:\\WORK\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCD\\";
  static const struct {
    std::string dir;
    const char* found;
  } kCases[] = {
      {"D:\\", "A.CPP"},       {"D:\\WORK\\", "MAIN.CPP"}, {"D:\\WORK\\", "NOEXT"},
      {"D:\\WORK\\", "12345678.123"}, {"D:\\WORK\\", "X."},   {"D:\\WORK\\", "."},
      {"D:\\WORK\\", ".."},   {"D:\\", "."},                 {"D:\\WORK\\", "LONGERNAME.TEXT"},
      {"D:\\WORK\\", "a.cpp"}, {deep, "ABCDEFGH.TXT"},       {deep + "E\\", "ABCDEFGH.TXT"},
      {deep, "ABCDEFGH.TX"},      {"D:\\WORK\\", "AB.CDEFGHIJK"},
      {"D:\\WORK\\", "A.B.C"},     {"D:\\WORK\\", "A:B"},          {"D:\\WORK\\", "SUB/B.C"},
      {"D:\\WORK\\", "SUB\\B.C"}, {"D:\\WORK\\SUB\\", "."},  {"D:\\WORK\\SUB\\", ".."},
      {"D:\\", ".."},          {deep, "."},                 {deep, ".."},
      {"D:\\WORK\\", "..."},
  };
  for (const auto& c : kCases) {
    const std::string whole = c.dir + c.found;
    // For a name that resolves, this is empty, and so is the failure text below when nothing is
    // raised. One comparison at the end therefore covers both accepted and rejected names.
    const std::string expected = failureOf(whole);
    std::string failure;
    try {
      // The directory and the found name are passed separately here, while the next object gets
      // the same characters as one string.
      const oFATEntryName found(c.dir, c.found);
      const oFATEntryName text(whole);
      EXPECT_EQ(found.getGivenName(), text.getGivenName()) << whole;
      EXPECT_EQ(found.getCompleteName(), text.getCompleteName()) << whole;
      EXPECT_EQ(found.getDriveAndDir(), text.getDriveAndDir()) << whole;
      EXPECT_EQ(found.getDirectory(), text.getDirectory()) << whole;
      EXPECT_EQ(found.getFileName(), text.getFileName()) << whole;
      EXPECT_EQ(found.getExtension(), text.getExtension()) << whole;
      EXPECT_EQ(found.getFileNameAndExt(), text.getFileNameAndExt()) << whole;
      // Told the split that the name has as it stands, the same name.
      std::string_view name;
      std::string_view extension;
      // The split succeeds only for names that can be taken over as they stand; for others the
      // short way below is skipped.
      if (pcfile::splitFoundName(c.dir, c.found, name, extension)) {
        // The object first holds an unrelated name, so a part that assignFound failed to replace
        // would show up as a difference.
        oFATEntryName told("D:\\OTHER\\PLACE.TXT");
        // The length of the name tells assignFound where the extension begins.
        told.assignFound(c.dir, c.found, name.size());
        EXPECT_EQ(told.getCompleteName(), found.getCompleteName()) << whole;
        EXPECT_EQ(told.getDriveAndDir(), found.getDriveAndDir()) << whole;
        EXPECT_EQ(told.getFileName(), found.getFileName()) << whole;
        EXPECT_EQ(told.getExtension(), found.getExtension()) << whole;
        EXPECT_EQ(told.getGivenName(), found.getGivenName()) << whole;
      }
    } catch (const foundation::oxException& e) {
      std::ostringstream out;
      e.report(out);
      failure = out.str();
    }
    EXPECT_EQ(failure, expected) << whole;
  }
}
