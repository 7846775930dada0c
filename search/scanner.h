// The line scanner: the lines of a file tested in the search mode in
// force, the matching ones handed to a sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "regex/regexp.h"
#include "search/finder.h"
#include "search/lines.h"

namespace search {

// Takes the matching lines of a file from the scanner.
class MatchSink {
 public:
  virtual ~MatchSink() = default;

  // A matching line: its number (from 1; 0 when lines are not counted),
  // its text and the column value of the search mode. False when the rest
  // of the file is not wanted.
  [[nodiscard]] virtual bool matched(std::int32_t line, std::string_view text,
                                     std::int32_t column) = 0;
};

// Which matching lines need their numbers: those shown (-n without -f),
// only a file's first (its number goes into a command as %l), or none; the
// lines in front of the others are only measured, not counted.
enum class LineNumbers { kNone, kFirstMatch, kEveryMatch };

// Tests the lines of a file in the search mode in force: exact, -i or -x.
// Built once for a run; the text of each file arrives in pieces of whole
// lines (platform::TextFile::readText).
class LineScanner {
 public:
  // regex: the compiled pattern under -x (stays owned by the caller), else
  // null; numbers: the matching lines whose numbers are wanted; path: one
  // of vectorPaths().
  LineScanner(std::string_view searchString, bool ignoreCase, const regex::Regexp* regex,
              LineNumbers numbers, VectorPath path = widestVectorPath());

  // Before the first piece of each file.
  void startFile() {
    lineNumber_ = 0;
    counting_ = numbers_ != LineNumbers::kNone;
  }

  // Scans one piece, the file's last when last is set, and hands each
  // matching line to the sink. False when the rest of the file need not be
  // read: a line longer than 1024 characters ends the file there, or the
  // sink wants no more.
  [[nodiscard]] bool scan(std::string_view piece, bool last, MatchSink& sink);

 private:
  // Where the line that holds at starts; from is a line start before it.
  [[nodiscard]] static std::size_t lineStartOf(std::string_view piece, std::size_t from,
                                               std::size_t at);
  // Tests the line that starts at p, where the fixed text occurs at next
  // (for a pattern without one, next is p), and moves p to the next line;
  // false when the line is too long or the sink wants no more.
  [[nodiscard]] bool testLine(std::string_view piece, std::size_t& p, std::size_t next,
                              MatchSink& sink);
  [[nodiscard]] bool pass(std::string_view piece, std::size_t from, std::size_t to);
  [[nodiscard]] std::int32_t column(std::string_view line, std::size_t at) const;

  const regex::Regexp* regex_;
  bool ignoreCase_;
  LineNumbers numbers_;
  bool counting_ = false;  // the lines of the current file are being counted
  VectorPath path_;
  Finder finder_;
  std::int32_t lineNumber_ = 0;
};

}  // namespace search
