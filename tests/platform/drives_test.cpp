// Drives, the current directory and DOS path resolution.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "mounted.h"

namespace {

std::string full(const std::string& name) {
  std::string result;
  return platform::fullpath(name, result) == 0 ? result : "FAILS";
}

TEST(Fullpath, ResolvesAgainstTheCurrentDirectory) {
  MountedTree tree;
  tree.dir("work/src");
  const support::WorkingDirectory cwd(tree.path("work"));
  support::freshSession();
  ASSERT_EQ(platform::getdisk(), 3);
  static const struct {
    const char* name;
    const char* complete;
  } kCases[] = {
      {"*.cpp", "D:\\WORK\\*.CPP"},
      {".", "D:\\WORK"},
      {"..", "D:\\"},
      {"D:\\SRC\\", "D:\\SRC"},
      {"src/Main.Cpp", "D:\\WORK\\SRC\\MAIN.CPP"},
      {"d:src\\.\\a\\..\\b", "D:\\WORK\\SRC\\B"},
      {"\\x", "D:\\X"},
      {"readme.", "D:\\WORK\\README."},
      {"Q:\\*.cpp", "Q:\\*.CPP"},
      {"C:\\", "C:\\"},
      {"", "D:\\WORK"},
      // Rejected: a relative name on an invalid drive, a climb above the
      // root, more than 79 characters.
      {"Q:*.cpp", "FAILS"},
      {"D:\\..", "FAILS"},
      {"..\\..", "FAILS"},
      {"1:\\x", "FAILS"},
      {"D:\\123456789\\123456789\\123456789\\123456789\\123456789\\123456789\\123456789\\1234567", "FAILS"},
  };
  for (const auto& c : kCases) EXPECT_EQ(full(c.name), c.complete) << c.name;
  EXPECT_EQ(full("D:\\123456789\\123456789\\123456789\\123456789\\123456789\\123456789\\123456789\\123456").size(), 79u);
}

// A name that looks complete may pass resolution unchanged; it must be one
// that the whole resolution would give back as it is. Names of every
// length, with dots, separators and lower case anywhere (around each
// sixteen-character step too), against the same names with the drive in
// lower case, which always take the whole way.
TEST(Fullpath, CompleteNamesAsTheWholeResolutionGivesThem) {
  MountedTree tree;
  static const char kBytes[] = "AB.\\\\/a:Z1";
  std::uint32_t seed = 12345;
  const auto next = [&] {
    seed = seed * 1103515245U + 12345U;
    return seed >> 16;
  };
  for (int n = 0; n < 20000; ++n) {
    std::string rest;
    const std::size_t length = next() % 80;
    for (std::size_t i = 0; i < length; ++i) rest += kBytes[next() % (sizeof kBytes - 1)];
    const std::string name = "D:\\" + rest;
    EXPECT_EQ(full(name), full("d:\\" + rest)) << name;
  }
}

TEST(Drives, StartDirectoryPicksTheCurrentDrive) {
  support::TempTree tree;
  tree.dir("a/b");
  // Nine levels: a DOS directory of 81 characters, beyond the limits.
  const std::string deep = "a/level001/level002/level003/level004/level005/level006/level007/level008/level009";
  tree.file(deep + "/here.txt");
  const std::string root = tree.root();
  static const struct {
    const char* label;
    std::string drives;  // DOSDRIVES, or "-" for unset
    std::string cwd;     // below the tree
    int disk;
    const char* current;  // fullpath(".")
  } kCases[] = {
      {"inside D", "D=" + root, "a/b", 3, "D:\\A\\B"},
      {"longest host path wins", "D=" + root + ";e=" + root + "/a", "a/b", 4, "E:\\B"},
      {"unset: C at its root", "-", "a", 2, "C:\\"},
      {"outside the named drives", "D=" + root + "/a", "", 2, "C:\\"},
      {"missing directory ignored", "D=" + root + "/none;E=" + root, "a", 4, "E:\\A"},
      // No drive can show the start directory within the limits: C: is
      // mounted there, even where DOSDRIVES names C.
      {"too deep inside D", "D=" + root, deep, 2, "C:\\"},
      {"too deep, C named", "D=" + root + ";C=" + root + "/a", deep, 2, "C:\\"},
      {"too deep below Z", "C=" + root + "/a/b", deep, 2, "C:\\"},
  };
  for (const auto& c : kCases) {
    support::setEnvironment("DOSDRIVES", c.drives == "-" ? nullptr : c.drives.c_str());
    const support::WorkingDirectory cwd(tree.path(c.cwd));
    support::freshSession();
    EXPECT_EQ(platform::getdisk(), c.disk) << c.label;
    EXPECT_EQ(full("."), c.current) << c.label;
    platform::ffblk blk{};
    EXPECT_EQ(findOne("C:\\HERE.TXT", blk), c.cwd == deep) << c.label;
  }
  // C named elsewhere: Z, the host root, is current with the full path.
  support::setEnvironment("DOSDRIVES", ("C=" + root + "/a").c_str());
  {
    const support::WorkingDirectory cwd(root);
    support::freshSession();
    EXPECT_EQ(platform::getdisk(), 25);
    const auto here = full(".");
    EXPECT_EQ(here.substr(0, 3), "Z:\\");
    EXPECT_GT(here.size(), 3u);
    EXPECT_EQ(full("C:\\"), "C:\\");
    platform::ffblk blk{};
    EXPECT_TRUE(findOne("C:\\B", blk)) << "C: is the named directory";
  }
  support::setEnvironment("DOSDRIVES", nullptr);
  support::freshSession();
}

// A directory below root whose host path has exactly length characters.
std::string pathOfLength(const std::string& root, std::size_t length) {
  std::string path = root;
  while (length - path.size() > 250) path += "/" + std::string(200, 'x');
  return path + "/" + std::string(length - path.size() - 1, 'y');
}

TEST(HostPath, DirectoriesOfAnyPathLengthAreListed) {
  support::TempTree tree;
  for (const std::size_t length : {std::size_t{PATH_MAX} - 1, std::size_t{PATH_MAX}, std::size_t{PATH_MAX} + 1,
                                   3 * std::size_t{PATH_MAX} + 7}) {
    const std::string dir = pathOfLength(tree.root(), length);
    ASSERT_EQ(dir.size(), length);
    tree.file(dir.substr(tree.root().size() + 1) + "/f.txt", "x");
    const platform::Listing* listing = platform::listDirectory(dir);
    ASSERT_NE(listing, nullptr) << length;
    EXPECT_NE(listing->findHost("f.txt"), nullptr) << length;
    EXPECT_EQ(platform::listDirectory(dir + "/none"), nullptr) << length;
  }
}

TEST(Drives, ValidOnlyWhenMounted) {
  MountedTree tree(";x=/nonexistent-dir");
  for (int d : {2, 3, 25}) EXPECT_TRUE(platform::isValidDrive(d)) << d;
  for (int d : {-1, 0, 1, 4, 23, 26}) EXPECT_FALSE(platform::isValidDrive(d)) << d;
}

TEST(Fnsplit, CutsEachPart) {
  static const struct {
    const char* path;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
  } kCases[] = {
      {"D:\\WORK\\*.CPP", "D:", "\\WORK\\", "*", ".CPP"},
      {"D:\\", "D:", "\\", "", ""},
      {"D:\\SRC", "D:", "\\", "SRC", ""},
      {"D:\\WORK\\LONGFILENAME.TEXT", "D:", "\\WORK\\", "LONGFILE", ".TEX"},
      {"D:\\WORK\\README.", "D:", "\\WORK\\", "README", "."},
      {"D:\\A.B\\C.D.E", "D:", "\\A.B\\", "C.D", ".E"},
      {"a/b/c", "", "a\\b\\", "c", ""},
      {"D:\\WORK\\..", "D:", "\\WORK\\", "..", ""},
  };
  for (const auto& c : kCases) {
    platform::PathParts parts;
    platform::fnsplit(c.path, parts);
    EXPECT_EQ(parts.drive, c.drive) << c.path;
    EXPECT_EQ(parts.directory, c.dir) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.extension, c.ext) << c.path;
  }
  platform::PathParts parts;
  platform::fnsplit("D:\\" + std::string(70, 'A') + "\\X", parts);
  EXPECT_EQ(parts.directory.size(), 65u);
}

TEST(ProgramName, IsTheDosNameOfTheExecutable) {
  // Started in the directory of the binary, which is then on C:.
  support::setEnvironment("DOSDRIVES", nullptr);
  const support::WorkingDirectory cwd(support::selfDirectory());
  support::freshSession();
  const auto name = platform::programName("/some/host/path=x");
  EXPECT_EQ(name.substr(0, 3), "C:\\") << name;
  EXPECT_EQ(name.find('/'), std::string::npos) << name;
  EXPECT_EQ(name.find('='), std::string::npos) << name;
  platform::ffblk blk{};
  EXPECT_TRUE(findOne(name, blk, 0x27)) << name;
}

}  // namespace
