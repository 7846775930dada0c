// The regular expressions of -x: a small dialect compiled once into 128
// 16-bit words and matched in time proportional to the pattern's items
// times the text's length, with the results of plain backtracking.
//
// Dialect: literal characters with backslash escapes, ".", classes in square
// brackets, the prefix repetitions "*", "+" and "?" on a single item, "^" as
// the very first and "$" as the very last pattern character. No grouping, no
// alternation, no case folding.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace regex {

// The compiled words. A word below 0x100 is a literal byte; the others are
// 0x8000 plus the pattern character that produces them. A repetition word
// stands before the item it repeats; a class word is followed by 16 words
// holding one bit per byte value (bit c & 15 of word c >> 4).
inline constexpr std::uint16_t PAT_END = 0x8000;
inline constexpr std::uint16_t PAT_EOL = 0x8024;
inline constexpr std::uint16_t PAT_STAR = 0x802A;
inline constexpr std::uint16_t PAT_PLUS = 0x802B;
inline constexpr std::uint16_t PAT_ANY = 0x802E;
inline constexpr std::uint16_t PAT_OPTIONAL = 0x803F;
inline constexpr std::uint16_t PAT_CLASS = 0x805B;
inline constexpr std::uint16_t PAT_BOL = 0x805E;

// Raised by the first use of a pattern that did not compile. Not an
// oxException: the top level reports it as an exception of another kind.
class RegexpError : public std::runtime_error {
 public:
  RegexpError();
};

// A match: where it starts and how many characters it covers. No match is
// start -1 with extent 0.
struct Match {
  int start;
  int extent;
};

class Regexp {
 public:
  static constexpr int kWords = 128;
  // The longest line the search reads; texts up to this length are matched
  // without allocating.
  static constexpr int kMaxLine = 1025;

  // Status values.
  static constexpr int kCompiled = 0;
  static constexpr int kEmptyOrLeadingRepeat = 1;
  static constexpr int kNoArray = 2;
  static constexpr int kBadPattern = 3;

  // Compiles pattern; never raises. A bad pattern leaves a non-zero status
  // that the first index() or firstMatch() reports.
  explicit Regexp(std::string_view pattern);
  Regexp(const Regexp& other);
  Regexp& operator=(const Regexp& other);
  // A moved-from Regexp has no array and reports so at its next use.
  Regexp(Regexp&& other) noexcept;
  Regexp& operator=(Regexp&& other) noexcept;
  virtual ~Regexp();

  // Position in text of the first match at or after start, with its length
  // in length; -1 and length 0 when there is none or start lies beyond the
  // text. "^" matches at start. Raises RegexpError when the status is not 0.
  // The text may hold NUL bytes.
  [[nodiscard]] int index(std::string_view text, int& length, int start = 0) const;
  // The first match from position 0.
  [[nodiscard]] Match firstMatch(std::string_view text) const;

  // The longest run of literal characters that every match takes in a
  // row, so that a text without it cannot match; empty when there is none
  // or the pattern did not compile.
  [[nodiscard]] std::string requiredRun() const;

  // The compiled words (null when no array could be had) and the status.
  [[nodiscard]] const std::uint16_t* words() const { return compiled_.get(); }
  [[nodiscard]] int getStatus() const { return status_; }

 private:
  // Works out what speeds up matching: the required literal.
  void prepareMatcher();

  std::unique_ptr<std::uint16_t[]> compiled_;
  int status_ = kNoArray;
  // A byte every match consumes, or -1.
  int required_ = -1;
};

}  // namespace regex
