/*
 * Compares the text of a formatted number with worked examples for width, separators, fill and
 * decimals, then covers the conversions in and out. getWidth() and getDecimals() describe the text
 * produced rather than echo a -1 argument, which lets one number's width be handed to another.
 */
#include "foundation/fmtnum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

using namespace foundation;

TEST(FormattedNumber, TextOfWorkedValues) {
  static const struct {
    double number;
    int width, thousands;
    char fill;
    int decimals;
    const char* text;
  } kCases[] = {
      {12345, -1, 1, ' ', -1, "12,345"},
      {1234567, -1, 1, ' ', -1, "1,234,567"},
      {999, -1, 1, ' ', -1, "999"},
      {1000, -1, 1, ' ', -1, "1,000"},
      {12345, 13, 1, ' ', -1, "       12,345"},
      {5, 2, 0, '0', 0, "05"},
      {100, 2, 0, '0', 0, "00"},
      {1000, 5, 1, ' ', -1, "1,000"},
      {1234567890, -1, 1, ' ', -1, "1234,567,890"},  // at most two separators
      {-1234, -1, 1, ' ', -1, "-1234"},              // never on negatives
      {-1234567, 10, 1, ' ', -1, "  -1234567"},
      {-5, 4, 0, '0', -1, "00-5"},                   // padding goes before the sign
      {2001, 2, 1, ' ', -1, "01"},
      {0, -1, 1, ' ', -1, "0"},
      {2.5, -1, 1, ' ', 2, "2.50"},
      {1234.5678, -1, 1, ' ', 2, "1,234.57"},
      {1234567.5, 14, 1, '*', 1, "***1,234,567.5"},
      {2.7, -1, 0, ' ', 0, "3"},
      {123456, 0, 1, ' ', -1, "123,456"},            // width 0: no padding, no cut
      // Values just above a threshold that round below it get no separator.
      {999.4, -1, 1, ' ', -1, "999"},
      {999999.4, -1, 1, ' ', -1, "999,999"},
      {999.4, 6, 1, ' ', -1, "   999"},
  };
  // A positive width is exact: shorter text is filled on the left and longer text loses its
  // leading characters. 1234567.5 gives the 11 characters "1,234,567.5", so width 14 adds three
  // fills; 2001 becomes "2,001", of which width 2 keeps "01". A width of -1 leaves the length
  // alone.
  for (const auto& c : kCases) {
    const oFormattedNumber n(c.number, c.width, c.thousands, c.fill, c.decimals);
    EXPECT_EQ(n.getText(), c.text) << c.number << " width " << c.width;
    std::ostringstream out;
    out << n;
    EXPECT_EQ(out.str(), c.text) << c.number << " width " << c.width;
  }
}

TEST(FormattedNumber, ConstructorsAndConversions) {
  const oFormattedNumber byDefault;
  EXPECT_EQ(byDefault.getText(), "0");
  EXPECT_EQ(byDefault.getWidth(), 1);
  EXPECT_EQ(byDefault.getThousands(), 1);
  EXPECT_EQ(byDefault.getFill(), '0');
  EXPECT_EQ(byDefault.getDecimals(), 0);

  EXPECT_EQ(oFormattedNumber(std::int16_t{-300}, -1, 1, ' ', -1).getText(), "-300");
  EXPECT_EQ(oFormattedNumber(std::int32_t{2000000}, -1, 1, ' ', -1).getText(), "2,000,000");

  static const struct {
    const char* text;
    double number;
  } kTexts[] = {{"12abc", 12},  {"abc", 0},     {"  42", 42},     {"-3.5x", -3.5},
                {"", 0},        {"1e3", 1000},  {".5", 0.5},      {"+7", 7}};
  // Reading skips leading blanks and stops at the first character that cannot continue a number,
  // so "12abc" gives 12; text with no number at its start gives 0.
  for (const auto& c : kTexts)
    EXPECT_EQ(oFormattedNumber(c.text, -1, 1, ' ', -1).asDouble(), c.number) << c.text;
  // The 48 zeros and "12" use up the 50 characters, so "34" is dropped and the value is 12, not
  // 1234.
  const std::string longText = std::string(48, '0') + "12" + "34";  // only 50 are read
  EXPECT_EQ(oFormattedNumber(longText.c_str(), -1, 1, ' ', -1).asDouble(), 12);
  EXPECT_EQ(oFormattedNumber(static_cast<const char*>(nullptr), -1, 1, ' ', -1).asDouble(), 0);

  static const struct {
    double number;
    int asInt;
    long asLong;
  } kTruncations[] = {{2.9, 2, 2},        {-2.9, -2, -2},          {0, 0, 0},
                      {1e6, 32767, 1000000}, {-1e12, -32768, -2147483648L},
                      {std::nan(""), 0, 0}};
  // asInt() cuts the fraction towards zero and is held to the 16-bit range whatever the size of
  // int, so 1e6 gives 32767; asLong() stops at the 32-bit lower limit for -1e12. NaN has no
  // integer value and gives 0.
  for (const auto& c : kTruncations) {
    const oFormattedNumber n(c.number, -1, 1, ' ', -1);
    EXPECT_EQ(n.asInt(), c.asInt) << c.number;
    EXPECT_EQ(n.asLong(), c.asLong) << c.number;
  }
}

TEST(FormattedNumber, WidthAndDecimalsReflectTheText) {
  oFormattedNumber n(std::int32_t{1234}, -1, 1, ' ', -1);
  EXPECT_EQ(n.getWidth(), 5);
  EXPECT_EQ(n.getDecimals(), 0);
  EXPECT_EQ(n.setDecimals(2).getDecimals(), 2);
  EXPECT_EQ(n.getText(), "1,234.00");
  EXPECT_EQ(n.setDecimals(0).getDecimals(), 0);

  // Right-aligning one count to another's width, as the totals do.
  oFormattedNumber matched(std::int32_t{5}, -1, 1, ' ', -1);
  const oFormattedNumber searched(std::int32_t{1234}, -1, 1, ' ', -1);
  // The text "1,234" is 5 wide, so the single digit gets four blanks in front.
  matched.setWidth(searched.getWidth()).setFill(' ').setThousands(1);
  EXPECT_EQ(matched.getText(), "    5");
  EXPECT_EQ(matched.getWidth(), 5);
}
