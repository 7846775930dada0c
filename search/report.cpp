// The report of a matching file: its header, its matching lines and its
// count; and the sink that keeps only the first match.
#include <charconv>
#include <cstddef>
#include <iostream>
#include <string>
#include <string_view>

#include "foundation/console.h"
#include "search/actions.h"
#include "search/report.h"

namespace search {

using foundation::endLine;

namespace {

// Header layout: the description starts after column 47; a name of 80 or
// more wraps on an 80-column screen and is padded up to 127.
constexpr std::size_t kDescriptionColumn = 47;
constexpr std::size_t kScreenWidth = 80;
constexpr std::size_t kWrappedWidth = 127;

}  // namespace

void printFileHeader(const std::string& name, const std::string& description, std::ostream& out) {
  const std::size_t length = name.size();
  out << name;
  if (length <= kDescriptionColumn)
    out << std::string(kDescriptionColumn - length, '.');
  else if (length < kScreenWidth)
    out << '\n' << std::string(kDescriptionColumn, '.');
  else if (length < kWrappedWidth)
    out << std::string(kWrappedWidth - length, '.');
  out << description << endLine;
}

void ReportSink::beginFile(pcfile::oPCFile& entry) {
  entry_ = &entry;
  found_ = {};
}

// Writes one matching line, with the header first at the file's first match.
bool ReportSink::matched(std::int32_t line, std::string_view text, std::int32_t column) {
  if (++found_.matchedLines == 1) {
    found_.firstMatchLine = line;
    found_.firstMatchColumn = column;
    if (!settings_.noTotals) out_ << ' ' << endLine;
    printFileHeader(entry_->getName().getCompleteName(), entry_->getDescription(), out_);
  }
  if (settings_.fileNamesOnly) return true;
  // The line is put together first and written in one piece: the stream's
  // formatting per item costs more than the line itself.
  text_.assign("   ");
  if (settings_.lineNumbers) {
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, line);
    static_cast<void>(error);
    text_.append(digits, end);
    text_.append(": ");
  }
  text_.append(text);
  out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
  endLine(out_);
  return true;
}

void ReportSink::endFile() {
  if (found_.matchedLines > 0 && !settings_.noTotals)
    out_ << "   < " << found_.matchedLines << " lines matched your selection >" << endLine;
}

// Line numbers are wanted where they are shown (-n, unless -f leaves the
// lines out) and for a command that takes the first match's (%l); a report
// no one sees has no action and needs none.
LineNumbers wantedNumbers(const State& state, bool reportDiscarded) {
  if (reportDiscarded) return LineNumbers::kNone;
  if (state.lineNumbers != 0 && state.fileNamesOnly == 0) return LineNumbers::kEveryMatch;
  return usesFirstMatchLine(state) ? LineNumbers::kFirstMatch : LineNumbers::kNone;
}

std::unique_ptr<FileSink> makeFileSink(State& state, bool reportDiscarded, std::ostream& out) {
  if (reportDiscarded) return std::make_unique<FirstMatchSink>();
  return std::make_unique<ReportSink>(state, out);
}

bool FirstMatchSink::matched(std::int32_t line, std::string_view, std::int32_t column) {
  found_ = {1, line, column};
  return false;
}

}  // namespace search
