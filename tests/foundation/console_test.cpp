/*
 * Exercises line ending, the progress spinner and the single-key prompt by swapping the buffer
 * behind std::cout and feeding in scripted keys. Output is compared byte for byte, backspaces and
 * bells included, and the paths that end the process run as death tests.
 */
#include "foundation/console.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <sstream>
#include <vector>

using namespace foundation;

namespace {

// A string buffer that counts its flushes.
struct CountingBuf : std::stringbuf {
  int syncs = 0;
  int sync() override {
    ++syncs;
    return 0;
  }
};

// Redirects std::cout into a CountingBuf for its lifetime.
struct CaptureCout {
  CountingBuf buf;
  // Needs buf to be constructed already, so buf must stay declared first; rdbuf() installs the new
  // buffer and returns the old one.
  std::streambuf* saved = std::cout.rdbuf(&buf);
  ~CaptureCout() { std::cout.rdbuf(saved); }
};

// Hands out the scripted keys, then -1.
KeyReader script(std::vector<int> keys) {
  return [keys, next = std::size_t{0}]() mutable {
    return next < keys.size() ? keys[next++] : -1;
  };
}

}  // namespace

TEST(Console, EndLineFlushesAndCoutFlushCanBeSwitchedOff) {
  CountingBuf other;
  std::ostream stream(&other);
  {
    CaptureCout cout;
    std::cout << "a" << endLine;
    EXPECT_EQ(cout.buf.str(), "a\n");
    EXPECT_EQ(cout.buf.syncs, 1);
    setLineFlush(false);
    std::cout << "b" << endLine;
    stream << "c" << endLine;  // other streams still flush
    // The switch outlives this test, so it goes back on here; left off, it would carry over into
    // later tests.
    setLineFlush(true);
    EXPECT_EQ(cout.buf.str(), "a\nb\n");
    EXPECT_EQ(cout.buf.syncs, 1);
  }
  EXPECT_EQ(other.str(), "c\n");
  EXPECT_EQ(other.syncs, 1);
  EXPECT_TRUE(getLineFlush());
}

TEST(Console, SpinnerCyclesThroughItsFrames) {
  std::ostringstream out;
  oActivityIndicator spinner("|/-\\", &out);
  for (int i = 0; i < 5; ++i) spinner.tick();
  // A backspace follows each frame so that the next one overwrites it; with four frames the fifth
  // tick shows the first again.
  EXPECT_EQ(out.str(), "|\b/\b-\b\\\b|\b");

  std::ostringstream none;
  oActivityIndicator empty("", &none);
  empty.tick();
  oActivityIndicator nowhere("|", nullptr);
  nowhere.tick();
  EXPECT_EQ(none.str(), "");
}

TEST(Console, AskKeyWaitsForAnAcceptedKey) {
  static const struct {
    const char* keys;
    std::optional<char> defaultKey;
    std::vector<int> typed;
    char chosen;
    const char* output;
  } kCases[] = {
      {"YN", 'Y', {'y'}, 'Y', "Go? Y\n"},
      {"YN", 'Y', {kEnter}, 'Y', "Go? Y\n"},
      {"YN", 'Y', {'x', 'n'}, 'N', "Go? \aN\n"},
      {"YN", std::nullopt, {kEnter, 'n'}, 'N', "Go? \aN\n"},
      {"yn", 'n', {kEnter}, 'N', "Go? N\n"},
      {"YN", std::nullopt, {0, 59, 'Y'}, 'Y', "Go? \a\aY\n"},  // a function key: two bytes
      {"AB", 'A', {'b' + 256, 'B'}, 'B', "Go? \aB\n"},  // not a byte
  };
  for (const auto& c : kCases) {
    CaptureCout cout;
    // A refused key rings the bell (\a) and the wait goes on. The choice comes back in upper case
    // even where the accepted keys are lower case. 'b' + 256 would pass for 'b' if cut down to a
    // char, so the whole int has to be compared.
    const char chosen = c.defaultKey ? askKey(script(c.typed), "Go? ", c.keys, *c.defaultKey)
                                     : askKey(script(c.typed), "Go? ", c.keys);
    EXPECT_EQ(chosen, c.chosen) << c.output;
    EXPECT_EQ(cout.buf.str(), c.output) << c.output;
  }
}

TEST(ConsoleDeathTest, ControlCOrNoMoreKeysEndTheProgram) {
  // The prompt goes to standard output, so the anchored pattern can demand that standard error
  // holds the message alone.
  EXPECT_EXIT(askKey(script({'x', kControlC}), "Go? ", "YN", 'Y'), testing::ExitedWithCode(3),
              "^Abnormal program termination\n$");
  EXPECT_EXIT(askKey(script({kControlC}), "Go? ", "YN"), testing::ExitedWithCode(3),
              "^Abnormal program termination\n$");
  EXPECT_EXIT(askKey(script({}), "Go? ", "YN"), testing::ExitedWithCode(3),
              "^Abnormal program termination\n$");
}
