// Formatted numbers.
#include "foundation/fmtnum.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <sstream>
#include <string_view>

namespace foundation {

namespace {

// The text constructor looks no further than this.
constexpr std::size_t kMaxNumberText = 50;

// Length from the first point to the end, the point included; 0 without one.
std::size_t pointTail(const std::string& text) {
  // For "12.50" the point is at 2 and the length is 5, so the result is 3.
  const auto point = text.find('.');
  return point == std::string::npos ? 0 : text.size() - point;
}

// Inserts a separator at pos when a digit stands before it, so that a value
// just above a threshold that rounds below it gets none in front.
void insertSeparator(std::string& text, std::ptrdiff_t pos) {
  // Keeps text[at - 1] inside the text: 999.4 without decimals becomes "999", which gives position
  // 0 and no separator.
  if (pos <= 0 || pos > static_cast<std::ptrdiff_t>(text.size())) return;
  const auto at = static_cast<std::size_t>(pos);
  // With a blank fill and width 6 the same number is "   999"; position 3 follows a blank, so
  // nothing is inserted. A '0' used as fill counts as a digit.
  if (!std::isdigit(static_cast<unsigned char>(text[at - 1]))) return;
  text.insert(at, 1, ',');
}

template <typename Int>
Int truncated(double number) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(number)) return 0;
  // The limits are applied before the cast because converting a double outside the range of Int is
  // undefined. As a std::int16_t, 40000 becomes 32767.
  if (number <= static_cast<double>(std::numeric_limits<Int>::min()))
    return std::numeric_limits<Int>::min();
  if (number >= static_cast<double>(std::numeric_limits<Int>::max()))
    return std::numeric_limits<Int>::max();
  return static_cast<Int>(number);
}

double readNumber(const char* text) {
  if (text == nullptr) return 0;
  std::size_t n = 0;
  while (n < kMaxNumberText && text[n] != '\0') ++n;
  std::istringstream in(std::string(text, n));
  double value = 0;
  // Reading stops where the number ends, so "12 kg" gives 12. A failed read, as for an empty text,
  // gives 0.
  return (in >> value) ? value : 0;
}

}  // namespace

oFormattedNumber::oFormattedNumber(std::int16_t number, int width, int thousands, char fill,
                                   int decimals)
    : oFormattedNumber(static_cast<double>(number), width, thousands, fill, decimals) {}

// A double holds every std::int32_t exactly, so the conversion loses nothing.
oFormattedNumber::oFormattedNumber(std::int32_t number, int width, int thousands, char fill,
                                   int decimals)
    : oFormattedNumber(static_cast<double>(number), width, thousands, fill, decimals) {}

oFormattedNumber::oFormattedNumber(double number, int width, int thousands, char fill,
                                   int decimals)
    : number(number), thousands(thousands), fillChar(fill), width(width), decimals(decimals) {}

oFormattedNumber::oFormattedNumber(const char* text, int width, int thousands, char fill,
                                   int decimals)
    : oFormattedNumber(readNumber(text), width, thousands, fill, decimals) {}

oFormattedNumber& oFormattedNumber::setThousands(int on) {
  thousands = on;
  return *this;
}

int oFormattedNumber::getThousands() const { return thousands; }

oFormattedNumber& oFormattedNumber::setFill(char fill) {
  fillChar = fill;
  return *this;
}

char oFormattedNumber::getFill() const { return fillChar; }

oFormattedNumber& oFormattedNumber::setWidth(int w) {
  width = w;
  return *this;
}

int oFormattedNumber::getWidth() const {
  // Without a fixed width the text is built anew on each call, so the result follows the current
  // number and settings.
  return width > 0 ? width : static_cast<int>(getText().size());
}

oFormattedNumber& oFormattedNumber::setDecimals(int d) {
  decimals = d;
  return *this;
}

int oFormattedNumber::getDecimals() const {
  return decimals >= 0 ? decimals : static_cast<int>(pointTail(getText()));
}

std::string oFormattedNumber::getText() const {
  // A negative count is written like 0, without a point or places.
  const int places = decimals > 0 ? decimals : 0;
  std::string text;
  // Below 1e15 the cast to long long fits and is exact. Negative zero is kept out because printf
  // writes "-0" where to_chars would write "0"; NaN and infinity fail these tests and take the
  // printf form too.
  if (places == 0 && number == std::trunc(number) && std::fabs(number) < 1e15 &&
      !(number == 0 && std::signbit(number))) {
    // Whole numbers, the common case (sizes, dates, counts): the same digits
    // as the printf form, without its cost.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(number)).ptr;
    text.assign(digits, end);
  } else {
    // The first call only measures; its result leaves out the terminating null, which the second
    // call writes over the string's own, hence the size + 1 there.
    const int size = std::snprintf(nullptr, 0, "%.*f", places, number);
    text.assign(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, "%.*f", places, number);
  }
  // Padding comes before the separators, so the text can outgrow width until the cut at the end.
  // With width 6 and fill '0', 1234 goes from "001234" to "001,234" and is cut to "01,234".
  if (width > 0 && text.size() < static_cast<std::size_t>(width))
    text.insert(0, static_cast<std::size_t>(width) - text.size(), fillChar);

  if (thousands != 0) {
    const auto tail = static_cast<std::ptrdiff_t>(pointTail(text));
    // The size is read again for each separator. For 1234567.89 the tail is 3, so the first goes
    // in at 10 - 3 - 3 = 4, giving "1234,567.89".
    if (number > 999) insertSeparator(text, static_cast<std::ptrdiff_t>(text.size()) - 3 - tail);
    // The 7 counts six digits and the separator just inserted, so the order of the two steps
    // matters: 11 - 7 - 3 = 1 gives "1,234,567.89".
    if (number > 999999)
      insertSeparator(text, static_cast<std::ptrdiff_t>(text.size()) - 7 - tail);
  }

  if (width > 0 && text.size() > static_cast<std::size_t>(width))
    text.erase(0, text.size() - static_cast<std::size_t>(width));
  return text;
}

std::int16_t oFormattedNumber::asInt() const { return truncated<std::int16_t>(number); }

std::int32_t oFormattedNumber::asLong() const { return truncated<std::int32_t>(number); }

// The text goes out as a std::string, so a width set on the stream still applies to it.
std::ostream& operator<<(std::ostream& out, const oFormattedNumber& n) {
  return out << n.getText();
}

}  // namespace foundation
