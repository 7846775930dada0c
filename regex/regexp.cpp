// Regular expressions: the pattern compiler and the backtracking matcher.
#include "regex/regexp.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "foundation/bytes.h"

namespace regex {

namespace {

constexpr int kClassWords = 16;
constexpr int kClassItem = 1 + kClassWords;
// One bit per item for every position from 0 to kMaxLine inclusive.
constexpr int kMemoPositions = Regexp::kMaxLine + 1;
constexpr int kMemoRowBytes = Regexp::kWords / 8;
constexpr int kMemoBytes = kMemoPositions * kMemoRowBytes;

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

bool isMember(const std::uint16_t* set, unsigned char c) {
  return (set[c >> 4] >> (c & 15)) & 1u;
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

bool isRepeat(std::uint16_t w) { return w == PAT_STAR || w == PAT_PLUS || w == PAT_OPTIONAL; }

int compilePattern(std::string_view pattern, std::uint16_t* array, int limit = Regexp::kWords) {
  if (pattern.empty() || pattern[0] == '*' || pattern[0] == '+' || pattern[0] == '?')
    return Regexp::kEmptyOrLeadingRepeat;
  if (array == nullptr) return Regexp::kNoArray;
  int out = 0;
  int last = 0;
  std::size_t i = 0;
  while (i < pattern.size()) {
    if (out >= limit - 1) return Regexp::kBadPattern;
    const char c = pattern[i];
    switch (c) {
      case '.':
        ++i;
        array[out] = PAT_ANY;
        last = out++;
        break;
      case '^':
        ++i;
        array[out] = out == 0 ? PAT_BOL : std::uint16_t{'^'};
        last = out++;
        break;
      case '$':
        ++i;
        array[out] = i == pattern.size() ? PAT_EOL : std::uint16_t{'$'};
        last = out++;
        break;
      case '[':
        if (out + kClassItem + 1 > limit) return Regexp::kBadPattern;
        ++i;
        array[out] = PAT_CLASS;
        if (!compileClass(pattern, i, array + out + 1)) return Regexp::kBadPattern;
        last = out;
        out += kClassItem;
        break;
      case '*':
      case '+':
      case '?': {
        const std::uint16_t item = array[last];
        if (item == PAT_EOL || item == PAT_BOL || isRepeat(item)) return Regexp::kBadPattern;
        ++i;
        std::memmove(array + last + 1, array + last,
                     static_cast<std::size_t>(out - last) * sizeof *array);
        array[last] = c == '*' ? PAT_STAR : c == '+' ? PAT_PLUS : PAT_OPTIONAL;
        ++out;
        break;
      }
      default:
        array[out] = readEscape(pattern, i);
        last = out++;
        break;
    }
  }
  array[out] = PAT_END;
  return Regexp::kCompiled;
}

int itemWords(const std::uint16_t* w) { return *w == PAT_CLASS ? kClassItem : 1; }

// Patterns with two or more backtracking repetitions can take exponential
// time without a memory of failed attempts.
bool needsMemo(const std::uint16_t* w) {
  int repeats = 0;
  for (; *w != PAT_END; w += itemWords(w))
    if (*w == PAT_STAR || *w == PAT_PLUS) ++repeats;
  return repeats >= 2;
}

// The last literal that every match must consume (one not under "*" or
// "?"), or -1. A match can only start at or before its last occurrence.
int requiredLiteral(const std::uint16_t* w) {
  int required = -1;
  bool optional = false;
  for (; *w != PAT_END; w += itemWords(w)) {
    if (*w < 0x100 && !optional) required = *w;
    optional = *w == PAT_STAR || *w == PAT_OPTIONAL;
  }
  return required;
}

// One search of one text. The rest of the pattern from a given item and
// position either matches with a fixed end or fails, whatever led there:
// the only other input, the line start, is fixed for the search. So a
// failure, once seen, is remembered in the memo and not tried again, even
// from a later start position.
class Matcher {
 public:
  Matcher(const std::uint16_t* words, const unsigned char* begin, const unsigned char* end,
          int required, std::uint8_t* memo)
      : words_(words), begin_(begin), end_(end), required_(required), memo_(memo) {}

  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  // Leaves the memo empty for the next search.
  ~Matcher() {
    if (touchedLow_ <= touchedHigh_)
      std::memset(memo_ + touchedLow_ * kMemoRowBytes, 0,
                  static_cast<std::size_t>(touchedHigh_ - touchedLow_ + 1) * kMemoRowBytes);
  }

  // The leftmost match: its start and end, or false.
  bool searchPattern(const unsigned char*& matchStart, const unsigned char*& matchEnd) {
    const std::uint16_t first = words_[0];
    if (begin_ == end_) {
      // An empty remainder matches only "$", "^" and "^$".
      if (first == PAT_EOL || (first == PAT_BOL && (words_[1] == PAT_END || words_[1] == PAT_EOL))) {
        matchStart = matchEnd = begin_;
        return true;
      }
      return false;
    }
    // The first item decides where a match may start; positions where it
    // cannot match are skipped, which changes no result.
    const std::uint16_t* lead = isRepeat(first) ? words_ + 1 : words_;
    const bool leadNeeded = first != PAT_STAR && first != PAT_OPTIONAL;
    const unsigned char* last = first == PAT_BOL ? begin_ + 1 : end_;
    // A required literal bounds the starts, unless it is the lead, which the
    // search below jumps to anyway.
    if (required_ >= 0 && first != PAT_BOL && !(leadNeeded && *lead == required_)) {
      const void* r = memrchr(begin_, required_, static_cast<std::size_t>(end_ - begin_));
      if (r == nullptr) return false;
      last = static_cast<const unsigned char*>(r) + 1;
    }
    for (const unsigned char* p = begin_; p < last; ++p) {
      if (leadNeeded && *lead < 0x100) {
        p = static_cast<const unsigned char*>(
            std::memchr(p, *lead, static_cast<std::size_t>(end_ - p)));
        if (p == nullptr) return false;
      } else if (leadNeeded && *lead == PAT_CLASS) {
        while (p < end_ && !isMember(lead + 1, *p)) ++p;
        if (p == end_) return false;
      }
      if (const unsigned char* e = matchAt(p, 0)) {
        matchStart = p;
        matchEnd = e;
        return true;
      }
    }
    return false;
  }

 private:
  // The end of the match of the pattern from item at p, or null.
  const unsigned char* matchAt(const unsigned char* p, int item) {
    const std::uint16_t* w = words_ + item;
    for (;;) {
      const std::uint16_t word = *w;
      if (word == PAT_END) return p;
      if (word == PAT_OPTIONAL) {
        // Taken whenever it can be, and never given back.
        if (matchToken(w + 1, p)) ++p;
        w += 1 + itemWords(w + 1);
      } else if (word == PAT_STAR || word == PAT_PLUS) {
        const std::uint16_t* token = w + 1;
        if (word == PAT_PLUS) {
          if (!matchToken(token, p)) return nullptr;
          ++p;
        }
        const unsigned char* least = p;
        if (*token == PAT_ANY) {
          p = end_;
        } else {
          while (matchToken(token, p)) ++p;
        }
        const std::uint16_t* rest = token + itemWords(token);
        if (*rest == PAT_END) return p;
        return backtrack(least, p, static_cast<int>(rest - words_));
      } else {
        if (!matchToken(w, p)) return nullptr;
        if (word != PAT_BOL && word != PAT_EOL) ++p;
        w += itemWords(w);
      }
    }
  }

  // After a greedy repetition that reached most: the rest of the pattern
  // from rest at most, then one character less each time down to least.
  const unsigned char* backtrack(const unsigned char* least, const unsigned char* most, int rest) {
    const std::uint16_t next = words_[rest];
    for (const unsigned char* p = most;; --p) {
      // A literal next cannot match where the text differs or has ended.
      if (next >= 0x100 || (p < end_ && *p == next)) {
        if (const unsigned char* e = tryRest(p, rest)) return e;
      }
      if (p == least) return nullptr;
    }
  }

  const unsigned char* tryRest(const unsigned char* p, int rest) {
    const long at = p - begin_;
    if (memo_ == nullptr || at >= kMemoPositions) return matchAt(p, rest);
    std::uint8_t& cell = memo_[at * kMemoRowBytes + (rest >> 3)];
    const auto bit = static_cast<std::uint8_t>(1u << (rest & 7));
    if (cell & bit) return nullptr;
    const unsigned char* e = matchAt(p, rest);
    if (e == nullptr) {
      cell = static_cast<std::uint8_t>(cell | bit);
      touchedLow_ = std::min(touchedLow_, at);
      touchedHigh_ = std::max(touchedHigh_, at);
    }
    return e;
  }

  // Whether the item at w matches at p; all but the anchors consume one
  // character when they do.
  bool matchToken(const std::uint16_t* w, const unsigned char* p) const {
    switch (*w) {
      case PAT_EOL: return p == end_;
      case PAT_BOL: return p == begin_;
      case PAT_ANY: return p < end_;
      case PAT_CLASS: return p < end_ && isMember(w + 1, *p);
      default: return p < end_ && *p == *w;
    }
  }

  const std::uint16_t* words_;
  const unsigned char* begin_;
  const unsigned char* end_;
  int required_;
  std::uint8_t* memo_;
  long touchedLow_ = kMemoPositions;
  long touchedHigh_ = -1;
};

}  // namespace

RegexpError::RegexpError()
    : std::runtime_error("[BADRE] Attempt to use invalid regular expression") {}

namespace {

// Null when the memory cannot be had; the array comes zeroed.
template <typename T>
std::unique_ptr<T[]> tryAllocate(std::size_t count) {
  try {
    return std::make_unique<T[]>(count);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

Regexp::Regexp(std::string_view pattern) : compiled_(tryAllocate<std::uint16_t>(kWords)) {
  // A missing array is reported through the status at the first use.
  status_ = compilePattern(pattern, compiled_.get());
  prepareMatcher();
}

Regexp::Regexp(const Regexp& other)
    : compiled_(tryAllocate<std::uint16_t>(kWords)),
      status_(compiled_ ? other.status_ : kNoArray) {
  if (compiled_ && other.compiled_)
    std::copy(other.compiled_.get(), other.compiled_.get() + kWords, compiled_.get());
  prepareMatcher();
}

Regexp::Regexp(Regexp&& other) noexcept
    : compiled_(std::move(other.compiled_)),
      status_(std::exchange(other.status_, kNoArray)),
      required_(std::exchange(other.required_, -1)),
      memo_(std::move(other.memo_)) {}

Regexp& Regexp::operator=(Regexp&& other) noexcept {
  compiled_ = std::move(other.compiled_);
  status_ = std::exchange(other.status_, kNoArray);
  required_ = std::exchange(other.required_, -1);
  memo_ = std::move(other.memo_);
  return *this;
}

Regexp& Regexp::operator=(const Regexp& other) {
  if (this != &other) {
    Regexp copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Regexp::~Regexp() = default;

void Regexp::prepareMatcher() {
  if (status_ != kCompiled) return;
  required_ = requiredLiteral(compiled_.get());
  if (!needsMemo(compiled_.get())) return;
  // Without it matching is only slower on some patterns, never wrong.
  memo_ = tryAllocate<std::uint8_t>(kMemoBytes);
}

int Regexp::index(std::string_view text, int& length, int start) const {
  if (status_ != kCompiled) throw RegexpError();
  length = 0;
  if (start < 0 || static_cast<std::size_t>(start) > text.size()) return -1;
  const auto* base = reinterpret_cast<const unsigned char*>(text.data());
  Matcher matcher(compiled_.get(), base + start, base + text.size(), required_, memo_.get());
  const unsigned char* matchStart = nullptr;
  const unsigned char* matchEnd = nullptr;
  if (!matcher.searchPattern(matchStart, matchEnd)) return -1;
  length = static_cast<int>(matchEnd - matchStart);
  return static_cast<int>(matchStart - base);
}

Match Regexp::firstMatch(std::string_view text) const {
  int length = 0;
  const int start = index(text, length);
  return {start, length};
}

}  // namespace regex
