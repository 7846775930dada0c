// The counting of lines between matches, and the check of their lengths.
#include <cstring>

#include "search/lines.h"

namespace search {

namespace {

// The lines that start in [from, to), for a stretch known to hold no line
// that is too long: its line feeds from i on, and the file's last line when
// it has none.
std::int32_t tallyLines(std::string_view piece, std::size_t from, std::size_t i, std::size_t to,
                        const vectors::Loops& loops) {
  const char* const base = piece.data();
  std::int32_t lines = loops.tallyLineFeeds(base, i, to);
  for (; i < to; ++i) lines += base[i] == '\n' ? 1 : 0;
  if (to == piece.size() && to > from && base[to - 1] != '\n') ++lines;
  return lines;
}

// Counts the lines that start in [from, to) while it checks that a line
// feed stands in every block of 512 bytes, which proves them short enough;
// false where one does not.
bool tallyShortLines(std::string_view piece, std::size_t from, std::size_t to,
                     std::int32_t& lineNumber, const vectors::Loops& loops) {
  std::size_t i = from;
  std::int32_t lines = 0;
  if (!loops.tallyLineFeedsInBlocks(piece.data(), i, to, lines)) return false;
  lineNumber += lines + tallyLines(piece, from, i, to, loops);
  return true;
}

// The check of withinLineLimit a window at a time: a line feed among every
// 1025 bytes from a line's start is enough, and the last one of such a
// window is where the next one starts.
bool withinLineLimitByWindows(std::string_view piece, std::size_t from, std::size_t to,
                              const vectors::Loops& loops) {
  const char* const base = piece.data();
  std::size_t lineStart = from;
  if (!loops.stepLineWindows(base, lineStart, to)) return false;
  while (to - lineStart > kLongestLine + 1) {
    const void* lf = ::memrchr(base + lineStart, '\n', kLongestLine + 1);
    if (!lf) return false;
    lineStart = static_cast<std::size_t>(static_cast<const char*>(lf) - base) + 1;
  }
  // What is left holds whole lines, shorter than the limit, and perhaps a
  // last one without a line feed.
  const void* lf = to > lineStart ? ::memrchr(base + lineStart, '\n', to - lineStart) : nullptr;
  const std::size_t last =
      lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) + 1 : lineStart;
  return to - last <= kLongestLine;
}

}  // namespace

// Stretches without a line that is too long, by far the common case, are
// counted a block at a time, which checks them too; where a block holds no
// line feed they are checked a window at a time and then only tallied, and
// the count that stops at a line too long is made only where there is one.
bool skipLines(std::string_view piece, std::size_t from, std::size_t to, std::int32_t& lineNumber,
               VectorPath path) {
  const vectors::Loops& loops = vectors::loops(path);
  if (tallyShortLines(piece, from, to, lineNumber, loops)) return true;
  // A block without a line feed was met there: the blocks need not be
  // looked at again.
  if (withinLineLimitByWindows(piece, from, to, loops)) {
    lineNumber += tallyLines(piece, from, from, to, loops);
    return true;
  }
  const char* const base = piece.data();
  vectors::LineCount count{from, 0};
  std::size_t i = from;
  loops.countLineFeeds(base, i, to, count);
  const auto tooLong = [&](std::size_t end) {
    if (end - count.lineStart <= kLongestLine) return false;
    lineNumber += count.lines + 1;
    return true;
  };
  for (; i < to; ++i) {
    if (base[i] != '\n') continue;
    if (tooLong(i)) return false;
    ++count.lines;
    count.lineStart = i + 1;
  }
  if (to == piece.size() &&
      count.lineStart < piece.size()) {  // the file's last line, without a line feed
    if (tooLong(piece.size())) return false;
    ++count.lines;
  }
  lineNumber += count.lines;
  return true;
}

// A line feed in every block of 512 bytes proves it at once, in the common
// case; otherwise the windows tell.
bool withinLineLimit(std::string_view piece, std::size_t from, std::size_t to, VectorPath path) {
  const vectors::Loops& loops = vectors::loops(path);
  if (loops.blocksHoldLineFeeds(piece.data(), from, to)) return true;
  return withinLineLimitByWindows(piece, from, to, loops);
}

}  // namespace search
