// Running command lines: the length limit, host paths, and XCOPY.
#include <gtest/gtest.h>

#include <string>

#include "mounted.h"

namespace {

struct Output {
  int result;
  std::string out;
  std::string err;
};

Output run(const std::string& line) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int result = platform::system(line);
  return {result, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
}

TEST(Command, LongerThan123CharactersIsNotRun) {
  MountedTree tree;
  const std::string head = "echo run > D:\\OUT.TXT #";
  const std::string exact = head + std::string(123 - head.size(), 'x');
  EXPECT_EQ(run(exact + "x").result, -1);
  EXPECT_FALSE(tree.exists("out.txt"));
  EXPECT_EQ(run(exact).result, 0);
  EXPECT_EQ(tree.read("out.txt"), "run\n");
}

TEST(Command, RunsTheInterpreterOfComspec) {
  MountedTree tree;
  tree.file("script", "#!/bin/sh\necho \"$0 $1 $2\" > '" + tree.path("out.txt") + "'\n");
  tree.mode("script", 0755);
  support::setEnvironment("COMSPEC", tree.path("script").c_str());
  EXPECT_EQ(run("ignored D:\\DIR\\NAME").result, 0);
  EXPECT_EQ(tree.read("out.txt"), tree.path("script") + " -c ignored '" + tree.path("dir/name") + "'\n");
  support::setEnvironment("COMSPEC", tree.path("missing").c_str());
  EXPECT_EQ(run("echo x").result, -1);
  support::setEnvironment("COMSPEC", nullptr);
}

TEST(Command, FileNamesNeverBecomeShellText) {
  MountedTree tree;
  const support::WorkingDirectory cwd(tree.root());
  const std::string evil = "it's a;b&c$(touch pwned)`touch pwned2`.txt";
  tree.file("dir/" + evil, "content\n");
  tree.file("dir/$(TOUCH)", "direct\n");
  platform::ffblk blk{};
  ASSERT_TRUE(findOne("D:\\DIR\\IT*.TXT", blk));
  const std::string alias = std::string("D:\\DIR\\") + blk.ff_name;
  static const struct {
    const char* label;
    std::string line;
    const char* copy;
    const char* content;
  } kCases[] = {
      {"plain", "cp " + alias + " D:\\COPY1.TXT", "copy1.txt", "content\n"},
      {"single quotes", "cp '" + alias + "' 'D:\\COPY2.TXT'", "copy2.txt", "content\n"},
      {"double quotes", "cp \"" + alias + "\" \"D:\\COPY3.TXT\"", "copy3.txt", "content\n"},
      {"escaped", "cp \\" + alias + " D:\\COPY4.TXT", "copy4.txt", "content\n"},
      {"direct name", "cp D:\\DIR\\$(TOUCH) D:\\copy5.txt", "copy5.txt", "direct\n"},
      {"lower-case drive", "cp d:\\dir\\$(touch) d:\\copy6.txt", "copy6.txt", "direct\n"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(run(c.line).result, 0) << c.label;
    EXPECT_EQ(tree.read(c.copy), c.content) << c.label;
  }
  EXPECT_FALSE(tree.exists("pwned")) << tree.listing();
  EXPECT_FALSE(tree.exists("pwned2")) << tree.listing();
}

TEST(Xcopy, MirrorsTheSourceDirectories) {
  MountedTree tree;
  tree.file("src/Sub/Parser_Utils.cpp", "int x;\n");
  const auto when = support::localTime(2001, 2, 3, 4, 5, 6);
  tree.mtime("src/Sub/Parser_Utils.cpp", when);
  const auto r = run("XCOPY D:\\SRC\\SUB\\PARSER~1.CPP D:\\BACKUP\\SUB\\");
  EXPECT_EQ(r.out, "D:\\SRC\\SUB\\PARSER~1.CPP\n1 File(s) copied\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(tree.read("backup/Sub/Parser_Utils.cpp"), "int x;\n") << tree.listing();
  platform::ffblk copy{}, original{};
  ASSERT_TRUE(findOne("D:\\BACKUP\\SUB\\PARSER~1.CPP", copy));
  ASSERT_TRUE(findOne("D:\\SRC\\SUB\\PARSER~1.CPP", original));
  EXPECT_EQ(+copy.ff_fdate, +original.ff_fdate);
  EXPECT_EQ(+copy.ff_ftime, +original.ff_ftime);

  // A deeper destination: only the components that repeat the source's
  // directories take their host names.
  EXPECT_EQ(run("xcopy D:\\SRC\\SUB\\PARSER~1.CPP D:\\NEW\\SRC\\SUB").out,
            "D:\\SRC\\SUB\\PARSER~1.CPP\n1 File(s) copied\n");
  EXPECT_TRUE(tree.exists("new/src/Sub/Parser_Utils.cpp")) << tree.listing();
  EXPECT_EQ(run("XCOPY D:\\SRC\\SUB\\PARSER~1.CPP D:\\OTHER\\X\\").out, "D:\\SRC\\SUB\\PARSER~1.CPP\n1 File(s) copied\n");
  EXPECT_TRUE(tree.exists("other/x/Parser_Utils.cpp")) << tree.listing();
  for (const char* left : {"backup", "backup/Sub", "new/src/Sub", "other/x"})
    EXPECT_EQ(findNames(std::string("D:\\") + left + "\\.VESK*.*", 0x27), std::vector<std::string>{}) << left;
}

TEST(Xcopy, RefusesWhatItCannotCopy) {
  MountedTree tree;
  tree.file("src/a.txt", "keep\n");
  tree.file("plain", "");
  static const struct {
    const char* line;
    const char* out;
    const char* err;
  } kCases[] = {
      {"XCOPY D:\\SRC\\A.TXT D:\\SRC\\", "D:\\SRC\\A.TXT\n0 File(s) copied\n", "File cannot be copied onto itself\n"},
      {"XCOPY D:\\SRC\\A.TXT D:\\SRC\\..\\SRC", "D:\\SRC\\A.TXT\n0 File(s) copied\n",
       "File cannot be copied onto itself\n"},
      {"XCOPY D:\\SRC\\NONE.TXT D:\\DEST\\", "D:\\SRC\\NONE.TXT\n0 File(s) copied\n", "File not found - D:\\SRC\\NONE.TXT\n"},
      {"XCOPY D:\\SRC D:\\DEST\\", "D:\\SRC\n0 File(s) copied\n", "File not found - D:\\SRC\n"},
      {"XCOPY D:\\SRC\\A.TXT", "D:\\SRC\\A.TXT\n0 File(s) copied\n", "Invalid number of parameters\n"},
      {"XCOPY D:\\SRC\\A.TXT D:\\PLAIN\\", "D:\\SRC\\A.TXT\n0 File(s) copied\n", "Not a directory - D:\\PLAIN\\\n"},
      {"XCOPY D:\\SRC\\A.TXT D:\\B*D\\", "D:\\SRC\\A.TXT\n0 File(s) copied\n", "Invalid path - D:\\B*D\\\n"},
  };
  for (const auto& c : kCases) {
    const auto r = run(c.line);
    EXPECT_EQ(r.out, c.out) << c.line;
    EXPECT_EQ(r.err, c.err) << c.line;
  }
  EXPECT_EQ(tree.read("src/a.txt"), "keep\n");
  EXPECT_FALSE(tree.exists("dest"));
}

}  // namespace
