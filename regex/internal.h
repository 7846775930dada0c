// What the files of the regular expressions share, among themselves and
// with their tests: the compiler, the matcher's two ways, each on its own,
// the trace of a search, and the plain matcher they are checked against.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "regex/regexp.h"

namespace regex {

// The set words of a class, and the words of a class item.
inline constexpr int kClassWords = 16;
inline constexpr int kClassItem = 1 + kClassWords;

[[nodiscard]] inline bool isRepeat(std::uint16_t w) {
  return w == PAT_STAR || w == PAT_PLUS || w == PAT_OPTIONAL;
}

// Compiles pattern into array, at most limit words with the end word, and
// returns the status: Regexp::kCompiled or the reason it did not compile.
[[nodiscard]] int compilePattern(std::string_view pattern, std::uint16_t* array,
                                 int limit = Regexp::kWords);

// The first match at or after start of the compiled words in text, found
// by the rows alone, without trying backtracking first: what index() gives,
// by the way it takes when the backtracking's steps run out.
[[nodiscard]] Match rowsIndex(const std::uint16_t* words, std::string_view text, int start);

// The steps that backtracking may take on a text of n characters before
// the rows decide instead: one for each time it tries the rest of the
// pattern at a position, one for each character a repetition takes.
[[nodiscard]] constexpr long stepBudget(int n) { return n + 64L; }

// How a search went: the steps that backtracking took (the run of a
// repetition may take it past the budget by the run's length), and whether
// the budget ran out, so that the rows decided.
struct SearchTrace {
  long steps = 0;
  bool byRows = false;
};

// What index() finds from start in text with the compiled words, and in
// trace how it found it: all zero when no position could start a match.
[[nodiscard]] Match tracedIndex(const std::uint16_t* words, std::string_view text, int start,
                                SearchTrace& trace);

// The first match at or after start of the compiled words in text, found by
// plain backtracking exactly as the dialect defines it: every start from the
// left, every repetition greedy and giving back one character at a time,
// nothing remembered and nothing skipped. Its time can grow with a power of
// the text's length, so it gives up, with no result, after about steps
// steps. The reference for the matcher's results, not for use in a search.
[[nodiscard]] std::optional<Match> plainIndex(const std::uint16_t* words, std::string_view text,
                                              int start, long steps);

}  // namespace regex
