// The pattern compiler: the text of a pattern into the compiled words.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "foundation/bytes.h"
#include "regex/internal.h"

namespace regex {

namespace {

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isOctal(unsigned char c) { return c >= '0' && c <= '7'; }

// Reads one pattern character or escape sequence at i and moves past it;
// never reads beyond the end of the pattern.
unsigned char readEscape(std::string_view pattern, std::size_t& i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(pattern[k]); };
  const unsigned char c = at(i++);
  if (c != '\\') return c;
  if (i == pattern.size()) return '\\';
  const unsigned char e = at(i++);
  switch (foundation::upperByte(e)) {
    case 'B': return 8;
    case 'E': return 27;
    case 'F': return 12;
    case 'N': return 10;
    case 'R': return 13;
    case 'S': return 32;
    case 'T': return 9;
    case 'X': {
      int value = 0;
      for (int n = 0; n < 2 && i < pattern.size() && hexValue(at(i)) >= 0; ++n)
        value = value * 16 + hexValue(at(i++));
      return static_cast<unsigned char>(value);
    }
    case '^':
      // A caret at the very end names no character: it stands for itself.
      if (i == pattern.size()) return '^';
      return static_cast<unsigned char>(foundation::upperByte(at(i++)) - 64);
    default:
      if (isOctal(e)) {
        int value = e - '0';
        for (int n = 1; n < 3 && i < pattern.size() && isOctal(at(i)); ++n)
          value = value * 8 + (at(i++) - '0');
        return static_cast<unsigned char>(value & 0xFF);
      }
      return e;
  }
}

void addMember(std::uint16_t* set, int c) {
  set[c >> 4] = static_cast<std::uint16_t>(set[c >> 4] | (1u << (c & 15)));
}

// Builds the set of the class whose text starts at i (just after "[") into
// the 16 words of set; moves past the closing "]". False when it is missing.
bool compileClass(std::string_view pattern, std::size_t& i, std::uint16_t* set) {
  std::fill(set, set + kClassWords, std::uint16_t{0});
  bool negated = false;
  if (i < pattern.size() && pattern[i] == '^') {
    negated = true;
    ++i;
  }
  const std::size_t body = i;
  int prev = 0;
  while (i < pattern.size() && pattern[i] != ']') {
    if (pattern[i] != '-') {
      prev = readEscape(pattern, i);
      addMember(set, prev);
    } else if (i == body || i + 1 == pattern.size() || pattern[i + 1] == ']') {
      ++i;
      prev = '-';
      addMember(set, prev);
    } else {
      ++i;
      const int hi = readEscape(pattern, i);
      // In order: the characters after prev up to hi. Reversed: the same
      // characters as the range written in order, both ends included.
      const int from = hi >= prev ? prev + 1 : hi;
      const int to = std::max(prev, hi);
      for (int c = from; c <= to; ++c) addMember(set, c);
      prev = (to + 1) & 0xFF;
    }
  }
  if (negated)
    for (int k = 0; k < kClassWords; ++k) set[k] = static_cast<std::uint16_t>(~set[k]);
  if (i == pattern.size()) return false;
  ++i;
  return true;
}

// The compiled words as they are written: the next free word, and the word
// of the item written last, before which a repetition goes.
class WordWriter {
 public:
  WordWriter(std::uint16_t* array, int limit) : array_(array), limit_(limit) {}

  // Whether another item may start: one word and the end word still fit.
  [[nodiscard]] bool hasRoom() const { return out_ < limit_ - 1; }
  [[nodiscard]] bool atStart() const { return out_ == 0; }

  void put(std::uint16_t word) {
    array_[out_] = word;
    last_ = out_++;
  }

  // The class whose text starts at i (just after "["), moving past its
  // "]"; false when it does not fit with the end word or has no "]".
  bool putClass(std::string_view pattern, std::size_t& i) {
    if (out_ + kClassItem + 1 > limit_) return false;
    array_[out_] = PAT_CLASS;
    if (!compileClass(pattern, i, array_ + out_ + 1)) return false;
    last_ = out_;
    out_ += kClassItem;
    return true;
  }

  // Puts repeat before the last item; false when that is an anchor or a
  // repetition already. The last item stays the repetition word.
  bool repeatLast(std::uint16_t repeat) {
    const std::uint16_t item = array_[last_];
    if (item == PAT_EOL || item == PAT_BOL || isRepeat(item)) return false;
    std::memmove(array_ + last_ + 1, array_ + last_,
                 static_cast<std::size_t>(out_ - last_) * sizeof *array_);
    array_[last_] = repeat;
    ++out_;
    return true;
  }

  void end() { array_[out_] = PAT_END; }

 private:
  std::uint16_t* array_;
  int limit_;
  int out_ = 0;
  int last_ = 0;
};

// Compiles the pattern character at i, with what belongs to it, and moves
// past them; false when the pattern is bad there.
bool compileItem(std::string_view pattern, std::size_t& i, WordWriter& out) {
  switch (pattern[i]) {
    case '.':
      ++i;
      out.put(PAT_ANY);
      return true;
    case '^':
      ++i;
      out.put(out.atStart() ? PAT_BOL : std::uint16_t{'^'});
      return true;
    case '$':
      ++i;
      out.put(i == pattern.size() ? PAT_EOL : std::uint16_t{'$'});
      return true;
    case '[': ++i; return out.putClass(pattern, i);
    case '*': ++i; return out.repeatLast(PAT_STAR);
    case '+': ++i; return out.repeatLast(PAT_PLUS);
    case '?': ++i; return out.repeatLast(PAT_OPTIONAL);
    default: out.put(readEscape(pattern, i)); return true;
  }
}

}  // namespace

int compilePattern(std::string_view pattern, std::uint16_t* array, int limit) {
  if (pattern.empty() || pattern[0] == '*' || pattern[0] == '+' || pattern[0] == '?')
    return Regexp::kEmptyOrLeadingRepeat;
  if (array == nullptr) return Regexp::kNoArray;
  WordWriter out(array, limit);
  std::size_t i = 0;
  while (i < pattern.size())
    if (!out.hasRoom() || !compileItem(pattern, i, out)) return Regexp::kBadPattern;
  out.end();
  return Regexp::kCompiled;
}

}  // namespace regex
