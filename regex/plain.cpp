// The plain backtracking matcher, step by step as the dialect defines it.
#include "regex/internal.h"

#include <cstddef>

namespace regex {

namespace {

class PlainMatcher {
 public:
  PlainMatcher(const std::uint16_t* w, std::string_view text, std::size_t start, long steps)
      : w_(w), text_(text), lineStart_(start), steps_(steps) {}

  std::optional<Match> search() {
    const std::size_t n = text_.size();
    if (lineStart_ == n) {
      const bool empty =
          w_[0] == PAT_EOL || (w_[0] == PAT_BOL && (w_[1] == PAT_END || w_[1] == PAT_EOL));
      return empty ? Match{static_cast<int>(n), 0} : Match{-1, 0};
    }
    for (std::size_t p = lineStart_; p < n; ++p) {
      const long end = at(p, 0);
      if (steps_ < 0) return std::nullopt;
      if (end >= 0) return Match{static_cast<int>(p), static_cast<int>(end - static_cast<long>(p))};
    }
    return Match{-1, 0};
  }

 private:
  static std::size_t width(std::uint16_t word) { return word == PAT_CLASS ? 17 : 1; }

  // Characters consumed by the item at k from p (0 or 1), or -1.
  int token(std::size_t k, std::size_t p) const {
    const std::uint16_t word = w_[k];
    const bool more = p < text_.size();
    const unsigned char c = more ? static_cast<unsigned char>(text_[p]) : 0;
    // The anchors are tested before the end-of-text check because "$" has to succeed there,
    // consuming nothing.
    if (word == PAT_EOL) return more ? -1 : 0;
    if (word == PAT_BOL) return p == lineStart_ ? 0 : -1;
    if (!more) return -1;
    if (word == PAT_ANY) return 1;
    // The set is 16 words of 16 bits: 'a' (97) is bit 1 of word 6, at w_[k + 7].
    if (word == PAT_CLASS) return (w_[k + 1 + c / 16] >> (c % 16)) & 1 ? 1 : -1;
    return word == c ? 1 : -1;
  }

  // The end of the match of the items from k at p, or -1.
  long at(std::size_t p, std::size_t k) {
    if (--steps_ < 0) return -1;
    while (w_[k] != PAT_END) {
      const std::uint16_t word = w_[k];
      if (word == PAT_STAR || word == PAT_PLUS) return repeatAt(p, k);
      if (word == PAT_OPTIONAL) {
        if (token(k + 1, p) == 1) ++p;
        k += 1 + width(w_[k + 1]);
        continue;
      }
      const int used = token(k, p);
      if (used < 0) return -1;
      p += static_cast<std::size_t>(used);
      k += width(word);
    }
    return static_cast<long>(p);
  }

  // The same for the "*" or "+" at k: the longest run of its item, then
  // one character less at a time, down to none for "*" or one for "+".
  long repeatAt(std::size_t p, std::size_t k) {
    if (w_[k] == PAT_PLUS) {
      if (token(k + 1, p) != 1) return -1;
      ++p;
    }
    const std::size_t least = p;
    while (p < text_.size() && token(k + 1, p) == 1) ++p;
    k += 1 + width(w_[k + 1]);
    if (w_[k] == PAT_END) return static_cast<long>(p);
    for (std::size_t q = p + 1; q-- > least;) {
      const long end = at(q, k);
      if (end >= 0 || steps_ < 0) return end;
    }
    return -1;
  }

  const std::uint16_t* w_;
  std::string_view text_;
  std::size_t lineStart_;
  long steps_;
};

}  // namespace

std::optional<Match> plainIndex(const std::uint16_t* words, std::string_view text, int start,
                                long steps) {
  // A start equal to the size passes, reaching the empty case in search().
  if (start < 0 || static_cast<std::size_t>(start) > text.size()) return Match{-1, 0};
  return PlainMatcher(words, text, static_cast<std::size_t>(start), steps).search();
}

}  // namespace regex
