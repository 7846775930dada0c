// Standard error's progress output on a terminal.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>

#include "platform/platform.h"
#include "support.h"

namespace {

constexpr int kTicks = 40;

// The write calls the process has made so far.
long writeCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long count = -1;
  while (io >> key >> count)
    if (key == "syscw:") return count;
  return -1;
}

// Writes kTicks pieces of progress, each flushed, on a terminal; returns
// the write calls they took.
int tickOnTerminal() {
  platform::startUp();
  std::ostream& progress = platform::progressOutput();
  const long before = writeCalls();
  for (int i = 0; i < kTicks; ++i) progress.write("|\b", 2).flush();
  return static_cast<int>(writeCalls() - before);
}

// Someone watches a terminal: each piece goes out as it is written. (A
// sanitizer's or checker's own writes count too.)
TEST(ProgressOutput, OneWriteForEachPieceOnATerminal) {
  EXPECT_GE(support::runOnPty(tickOnTerminal, "").status, kTicks);
}

}  // namespace
