// The line counting on every vector path this processor has, against a
// count a byte at a time: line feeds on each side of the 16- and 32-byte
// steps, lines of 1024 characters and of 1025, a last line without a line
// feed, a long line behind more than a kilobyte of short ones, lines about
// the bound of the quick check of 512-byte blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "search/lines.h"

using namespace search;

namespace {

struct Count {
  bool within;
  std::int32_t lineNumber;
};

// The lines that start in [from, to), one by one.
Count reference(const std::string& piece, std::size_t from, std::size_t to) {
  Count count{true, 0};
  std::size_t start = from;
  while (start < to) {
    const std::size_t lf = piece.find('\n', start);
    const std::size_t end = lf == std::string::npos ? piece.size() : lf;
    ++count.lineNumber;
    if (end - start > kLongestLine) return {false, count.lineNumber};
    start = end + 1;
  }
  return count;
}

// Lines of the given lengths, each ending in a line feed but the last when
// open is set.
std::string lines(std::initializer_list<std::size_t> lengths, bool open = false) {
  std::string text;
  char fill = 'a';
  for (const std::size_t n : lengths) {
    text += std::string(n, fill) + "\n";
    fill = fill == 'z' ? 'a' : static_cast<char>(fill + 1);
  }
  if (open && !text.empty()) text.pop_back();
  return text;
}

}  // namespace

TEST(LineCount, EveryPathAgreesWithACountByBytes) {
  std::string steps;  // line feeds at every place around 16 and 32
  for (std::size_t n = 0; n < 70; ++n) steps += lines({n % 37, 0, n % 5});
  std::vector<std::string> pieces = {
      "",
      "\n",
      "no line feed",
      steps,
      lines({1024, 3}),
      lines({1024, 1024, 1024}, true),
      lines({3, 1025, 2}),
      lines({15, 1025}),
      lines({1023, 0, 1026}),
      lines({5, 1025}, true),
      lines({40, 1024}, true),
      std::string(3000, 'x'),
      lines({31, 1024, 16, 1025, 3}),
      // Near the bound of a line feed in every 512 bytes, and a line of
      // 2046 between two line feeds in adjacent kilobytes.
      lines({511, 511, 511, 511, 511}),
      lines({512, 512, 512, 512, 512}, true),
      lines({1022, 1022, 1023, 1024}),
      lines({0, 2046, 3}),
      lines({1023, 2046, 3}),
  };
  // A line of 1024, 1025 or 1026 characters starting at every place
  // around a step, with more lines behind it.
  for (std::size_t before = 0; before < 70; ++before)
    for (const std::size_t n : {1024, 1025, 1026}) {
      pieces.push_back(lines({before, n, 2}) + steps);
      pieces.push_back(steps + lines({before, n, 2}));  // after a kilobyte of short lines
    }
  for (const VectorPath path : vectorPaths()) {
    for (const std::string& piece : pieces) {
      // From the start and from a few line starts, to the end and to a
      // line start.
      for (std::size_t from = 0; from < piece.size() && from < 200;
           from = piece.find('\n', from) + 1) {
        for (const std::size_t to : {piece.size(), piece.rfind('\n', piece.size()) + 1}) {
          if (to < from) continue;
          const std::string row = "path " + std::to_string(static_cast<int>(path)) + ", " +
                                  std::to_string(piece.size()) + " bytes [" + std::to_string(from) +
                                  ", " + std::to_string(to) + ")";
          const Count expected = reference(piece, from, to);
          std::int32_t lineNumber = 7;
          EXPECT_EQ(skipLines(piece, from, to, lineNumber, path), expected.within) << row;
          EXPECT_EQ(lineNumber, 7 + expected.lineNumber) << row;
          EXPECT_EQ(withinLineLimit(piece, from, to, path), expected.within) << row;
        }
        if (piece.find('\n', from) == std::string::npos) break;
      }
    }
  }
}
