// The sinks of a run's files: the report of each matching file, or only
// its first match where no one sees the report.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "pcfile/pcfile.h"
#include "search/scanner.h"
#include "search/state.h"

namespace search {

// What the search of one file found, for its count line and its actions;
// firstMatchLine is 0 where no line number is wanted (LineNumbers).
struct FileMatches {
  std::int32_t matchedLines = 0;
  std::int32_t firstMatchLine = 1;
  std::int32_t firstMatchColumn = 1;
};

// A sink for the files of a run: told where each file begins and ends, it
// keeps what the file's search found.
class FileSink : public MatchSink {
 public:
  virtual void beginFile(pcfile::oPCFile& entry) = 0;
  // After the file's last line was read, before its actions.
  virtual void endFile() = 0;
  [[nodiscard]] const FileMatches& found() const { return found_; }

 protected:
  FileMatches found_;
};

// Writes the report of each matching file: the blank line and the header
// at its first match, its matching lines and its count line, in the forms
// the switches ask for.
class ReportSink final : public FileSink {
 public:
  ReportSink(State& settings, std::ostream& out) : settings_(settings), out_(out) {}
  void beginFile(pcfile::oPCFile& entry) override;
  [[nodiscard]] bool matched(std::int32_t line, std::string_view text,
                             std::int32_t column) override;
  void endFile() override;

 private:
  State& settings_;
  std::ostream& out_;
  pcfile::oPCFile* entry_ = nullptr;
  std::string text_;  // a line as written, kept to spare its allocation
};

// For a report no one sees (standard output is the null device, no action
// asks anything): keeps the first match only, which ends the file.
class FirstMatchSink final : public FileSink {
 public:
  void beginFile(pcfile::oPCFile&) override { found_ = {}; }
  [[nodiscard]] bool matched(std::int32_t line, std::string_view text,
                             std::int32_t column) override;
  void endFile() override {}
};

// The header of a matching file: the name, dots up to column 47 (or a line
// break and 47 dots for a name of 48 to 79), the description, an end of line.
void printFileHeader(const std::string& name, const std::string& description, std::ostream& out);

// Which matching lines of a run need their numbers.
[[nodiscard]] LineNumbers wantedNumbers(const State& state, bool reportDiscarded);

// The sink of a run's files: the report written to out, or only the first
// match of each file when the report is discarded.
[[nodiscard]] std::unique_ptr<FileSink> makeFileSink(State& state, bool reportDiscarded,
                                                     std::ostream& out);

}  // namespace search
