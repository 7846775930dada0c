// Console keys from a terminal and from a pipe, and the abnormal end.
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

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
  EXPECT_EXIT(
      {
        std::cout << "pending";
        platform::abnormalTermination();
      },
      testing::ExitedWithCode(3), "^Abnormal program termination\n$");
}

}  // namespace
