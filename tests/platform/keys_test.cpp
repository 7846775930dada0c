// Console keys from a terminal and from a pipe, and the abnormal end.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iostream>
#include <string>

#include "mounted.h"

namespace {

int readKey() { return platform::getch(); }

TEST(Keys, TerminalGivesRawKeysWithoutEcho) {
  static const struct {
    const char* label;
    const char* typed;
    int key;
  } kCases[] = {{"letter", "y", 'y'}, {"Enter", "\r", 13}, {"Control-C", "\x03", 3}, {"first of two", "n\r", 'n'}};
  for (const auto& c : kCases) {
    const auto result = support::runOnPty(readKey, c.typed);
    EXPECT_EQ(result.status, c.key) << c.label;
    EXPECT_FALSE(result.echoed) << c.label;
    EXPECT_TRUE(result.restored) << c.label;
  }
}

TEST(Keys, SignalWhileRawRestoresTheTerminal) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    const auto result = support::runOnPty(readKey, "", sig);
    EXPECT_EQ(result.status, 128 + sig) << sig;
    EXPECT_TRUE(result.restored) << sig;
  }
}

TEST(Keys, PipeGivesBytesThenControlC) {
  const support::StandardInput input("a\rZ");
  for (const int key : {int{'a'}, 13, int{'Z'}, 3, 3}) EXPECT_EQ(platform::getch(), key) << key;
}

TEST(AbnormalTermination, FlushesReportsAndExitsWithThree) {
  // Standard output into a file buffer that only a flush empties, and
  // standard error untied from it, so that no write to it flushes on the
  // way: what the report had pending must be in the file after the end.
  const support::TempTree tree;
  const std::string out = tree.path("out");
  EXPECT_EXIT(
      {
        std::filebuf file;
        file.open(out, std::ios::out | std::ios::binary);
        std::cout.rdbuf(&file);
        std::cerr.tie(nullptr);
        std::cout << "pending report";
        platform::abnormalTermination();
      },
      testing::ExitedWithCode(3), "^Abnormal program termination\n$");
  EXPECT_EQ(tree.read("out"), "pending report");
}

}  // namespace
