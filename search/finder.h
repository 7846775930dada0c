// The finder of a fixed text, exactly or in any mix of cases.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "vectors/vectors.h"

namespace search {

constexpr std::size_t kNotFound = std::string_view::npos;

// The ways the vector loops of the finder and the line counting can run,
// narrowest first, and those this processor has (vectors/vectors.h).
using vectors::VectorPath;
using vectors::vectorPaths;
using vectors::widestVectorPath;

// Finds a fixed text, under -i (the text upper-cased) also in any mix of
// cases: a vector of places at a time where the path allows, those where
// the first and the last character of the text stand compared in full, and
// Horspool's method (the skips worked out once) for the rest.
class Finder {
 public:
  // path: one of vectorPaths().
  Finder(std::string text, bool anyCase, VectorPath path);

  // Where the text first occurs in line: 0 for an empty text, kNotFound
  // when it does not occur.
  [[nodiscard]] std::size_t find(std::string_view line) const;
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  [[nodiscard]] std::size_t findVector(const char* begin, std::size_t size, std::size_t& at) const;
  [[nodiscard]] bool foldsCase(char c) const;
  [[nodiscard]] char caseBit(char c) const { return static_cast<char>(foldsCase(c) ? 0x20 : 0); }

  std::string text_;
  bool anyCase_;
  const vectors::Loops* loops_;
  char first_ = 0, firstBit_ = 0;  // for the vector loops
  char last_ = 0, lastBit_ = 0;
  std::array<std::size_t, 256> skip_{};
};

}  // namespace search
