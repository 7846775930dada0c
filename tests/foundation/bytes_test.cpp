/*
 * Pins down the string helpers for searching from a start offset, trimming, upper-casing and
 * checked indexing by comparing their results for small literal inputs.
 */
#include "foundation/bytes.h"

#include <gtest/gtest.h>

using namespace foundation;

TEST(Bytes, IndexExactAndIgnoringCase) {
  static const struct {
    const char* text;
    const char* what;
    std::size_t start;
    int exact;
    int noCase;
  } kCases[] = {
      {"abc", "", 0, 0, 0},        {"abc", "", 2, 2, 2},        {"xabc", "abc", 0, 1, 1},
      {"xABC", "abc", 0, -1, 1},   {"abcabc", "abc", 1, 3, 3},  {"ab", "abc", 0, -1, -1},
      {"abc", "c", 3, -1, -1},     {"abc", "a", 4, -1, -1},     {"", "", 0, 0, 0},
  };
  // An empty needle is found at the start offset itself ("abc" from 2 gives 2), while a non-empty
  // one gives -1 once the start is at or past the end.
  for (const auto& c : kCases) {
    EXPECT_EQ(indexOf(c.text, c.what, c.start), c.exact) << c.text << " / " << c.what;
    EXPECT_EQ(indexNoCase(c.text, c.what, c.start), c.noCase) << c.text << " / " << c.what;
  }
}

TEST(Bytes, StripRemovesBlanksOnly) {
  EXPECT_EQ(strip("  a b  "), "a b");
  EXPECT_EQ(strip("\ta\t"), "\ta\t");
  EXPECT_EQ(strip("   "), "");
  EXPECT_EQ(strip(""), "");
}

TEST(Bytes, UpperCasesAToZOnly) {
  // The characters { and @ sit just outside the letter ranges, and bytes above 127 must pass
  // through unchanged too.
  EXPECT_EQ(toUpper("az{}\xe4\xfc@AZ09"), "AZ{}\xe4\xfc@AZ09");
}

TEST(Bytes, CheckedAccessRaisesIndexError) {
  EXPECT_EQ(charAt("ab", 1), 'b');
  try {
    (void)charAt("", 0);
    FAIL() << "no exception";
  } catch (const StringIndexError& e) {
    EXPECT_STREQ(e.what(), "[INDEX] Index (0) out of range [0->0]");
  }
}
