// The number of search threads a run takes from its setting and the
// processors it may use.
#include <gtest/gtest.h>

#include "search/internal.h"
#include "search/parallel.h"

using namespace search;

namespace {

TEST(SearchThreads, FromSettingOrProcessors) {
  static const struct {
    const char* setting;
    int processors;
    int threads;
  } kCases[] = {
      {"", 1, 1},
      {"", 2, 1},
      {"", 3, 3},
      {"", 8, 8},
      {"", 64, kDefaultThreads},
      {"", 0, 1},
      {"1", 16, 1},
      {"2", 16, 2},
      {"3", 1, 3},
      {"64", 2, 64},
      // Not a whole number from 1 to the most: the processors decide.
      {"0", 4, 4},
      {"-2", 4, 4},
      {"65", 4, 4},
      {"8x", 4, 4},
      {" 8", 4, 4},
      {"+8", 4, 4},
      {"4.5", 2, 1},
      {"99999999999", 5, 5},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(searchThreads(c.setting, c.processors), c.threads)
        << '"' << c.setting << "\" " << c.processors;
}

}  // namespace
