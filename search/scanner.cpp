// The line scanner. For the fixed-text modes a piece is searched as a
// whole, and the lines in front of the first occurrence are only counted
// and measured, which gives the same result as testing each line: an
// occurrence that starts in a line lies in it, unless it runs past the
// line's end, and then no later one in that line can fit.
#include <algorithm>
#include <cstring>

#include "search/scanner.h"

namespace search {

namespace {

// The text every matching line holds: the search string, or for a regular
// expression its longest run of literal characters that every match must
// take in a row (none for a pattern that did not compile, which must fail
// at the first line it is tried on).
std::string fixedText(std::string_view searchString, const regex::Regexp* regex) {
  if (!regex) return std::string(searchString);
  return regex->requiredRun();
}

}  // namespace

LineScanner::LineScanner(std::string_view searchString, bool ignoreCase, const regex::Regexp* regex,
                         LineNumbers numbers, VectorPath path)
    : regex_(regex),
      ignoreCase_(ignoreCase && !regex),
      numbers_(numbers),
      path_(path),
      finder_(fixedText(searchString, regex), ignoreCase_, path) {}

// Behind the last occurrence in the file's last piece nothing can be
// reported, so the lines there are not even counted.
bool LineScanner::scan(std::string_view piece, bool last, MatchSink& sink) {
  std::size_t p = 0;
  while (p < piece.size()) {
    // Where the next occurrence starts; every line before its line fails.
    std::size_t next = p;
    if (!regex_ || !finder_.text().empty()) {
      const std::size_t at = finder_.find(piece.substr(p));
      if (at == kNotFound) return last || pass(piece, p, piece.size());
      next = p + at;
      const std::size_t lineStart = lineStartOf(piece, p, next);
      if (!pass(piece, p, lineStart)) return false;
      p = lineStart;
    }
    if (!testLine(piece, p, next, sink)) return false;
  }
  return true;
}

std::size_t LineScanner::lineStartOf(std::string_view piece, std::size_t from, std::size_t at) {
  const void* before = at > from ? ::memrchr(piece.data() + from, '\n', at - from) : nullptr;
  return before ? static_cast<std::size_t>(static_cast<const char*>(before) - piece.data()) + 1
                : from;
}

bool LineScanner::testLine(std::string_view piece, std::size_t& p, std::size_t next,
                           MatchSink& sink) {
  const std::size_t start = p;
  const std::size_t rest = piece.size() - start;
  const void* lf = std::memchr(piece.data() + start, '\n', std::min(rest, kLongestLine + 1));
  ++lineNumber_;
  if (!lf && rest > kLongestLine) return false;
  const std::size_t end =
      lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - piece.data()) : piece.size();
  p = lf ? end + 1 : end;
  if (next + finder_.text().size() > end) return true;  // the occurrence runs past the line's end
  const std::string_view line = piece.substr(start, end - start);
  const std::int32_t found = column(line, next - start);
  if (found < 0) return true;
  const std::int32_t number = counting_ ? lineNumber_ : 0;
  if (numbers_ == LineNumbers::kFirstMatch) counting_ = false;
  return sink.matched(number, line, found);
}

// The column value of a line that holds the fixed text at at, in the search
// mode in force; -1 when the line does not match.
std::int32_t LineScanner::column(std::string_view line, std::size_t at) const {
  if (regex_) return regex_->firstMatch(line).extent >= 1 ? 1 : -1;
  return ignoreCase_ ? static_cast<std::int32_t>(at) : 1;
}

// Passes over the lines that start in [from, to), counting them only while
// a number is still wanted; false at a line longer than 1024 characters.
bool LineScanner::pass(std::string_view piece, std::size_t from, std::size_t to) {
  if (counting_) return skipLines(piece, from, to, lineNumber_, path_);
  return withinLineLimit(piece, from, to, path_);
}

}  // namespace search
