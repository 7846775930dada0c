// A number with the rules for writing it as text: field width, padding
// character, decimals and thousands separators. Every number the program
// shows in a column or inside text goes through it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace foundation {

class oFormattedNumber {
 public:
  // 0, width -1, separators on, fill '0', decimals -1.
  oFormattedNumber() = default;
  // The formatting arguments always come as width, thousands, fill, decimals.
  oFormattedNumber(std::int16_t number, int width, int thousands, char fill, int decimals);
  oFormattedNumber(std::int32_t number, int width, int thousands, char fill, int decimals);
  oFormattedNumber(double number, int width, int thousands, char fill, int decimals);
  // Reads a decimal number from the first 50 characters of text the way an
  // input stream reads a double; 0 when none can be read.
  oFormattedNumber(const char* text, int width, int thousands, char fill, int decimals);
  virtual ~oFormattedNumber() = default;

  virtual oFormattedNumber& setThousands(int on);
  [[nodiscard]] virtual int getThousands() const;
  virtual oFormattedNumber& setFill(char fill);
  [[nodiscard]] virtual char getFill() const;
  // A width of 0 or less means no padding and no cutting.
  virtual oFormattedNumber& setWidth(int width);
  // The width when above 0, else the length of getText().
  [[nodiscard]] virtual int getWidth() const;
  virtual oFormattedNumber& setDecimals(int decimals);
  // The decimals when 0 or more, else the length of getText() from its
  // first point on (0 when it has none).
  [[nodiscard]] virtual int getDecimals() const;

  // Fixed-point text, padded on the left to width, with at most two
  // thousands separators, cut to its last width characters.
  [[nodiscard]] std::string getText() const;

  // Truncated toward zero (and held to the range of the type).
  [[nodiscard]] std::int16_t asInt() const;
  [[nodiscard]] std::int32_t asLong() const;
  [[nodiscard]] double asDouble() const { return number; }

 private:
  double number = 0;
  int thousands = 1;
  char fillChar = '0';
  int width = -1;
  int decimals = -1;
};

// Writes getText().
std::ostream& operator<<(std::ostream& out, const oFormattedNumber& n);

}  // namespace foundation
