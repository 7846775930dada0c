// Counting the lines of a piece of text and checking their lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "search/finder.h"
#include "vectors/vectors.h"

namespace search {

// A line longer than 1024 characters (what a read into a buffer of 1026
// bytes cannot hold whole with its line feed) ends the search of its file.
using vectors::kLongestLine;

// Counts the lines that start in [from, to) of a piece, where to is a line
// start or the piece's end, and checks that none is longer than 1024
// characters. Adds them to lineNumber; on a long line, lineNumber becomes
// its number and the result is false.
[[nodiscard]] bool skipLines(std::string_view piece, std::size_t from, std::size_t to,
                             std::int32_t& lineNumber, VectorPath path);

// The same check without the count, for when no line number is shown or
// used: true when no line that starts in [from, to) is longer than 1024
// characters.
[[nodiscard]] bool withinLineLimit(std::string_view piece, std::size_t from, std::size_t to,
                                   VectorPath path);

}  // namespace search
