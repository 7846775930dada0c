// The search of one directory: each matching file is read line by line and
// reported with its header, its matching lines and their count.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "foundation/bytes.h"
#include "foundation/console.h"
#include "pcfile/pcfile.h"
#include "platform/platform.h"
#include "regex/regexp.h"
#include "search/internal.h"

namespace search {

using foundation::endLine;

namespace {

// A line longer than 1024 characters (what a read into a buffer of 1026
// bytes cannot hold whole with its line feed) ends the search of its file.
constexpr std::size_t kLongestLine = 1024;

// Header layout: the description starts after column 47; a name of 80 or
// more wraps on an 80-column screen and is padded up to 127.
constexpr std::size_t kDescriptionColumn = 47;
constexpr std::size_t kScreenWidth = 80;
constexpr std::size_t kWrappedWidth = 127;

constexpr std::array<unsigned char, 256> kUpper = [] {
  std::array<unsigned char, 256> table{};
  for (std::size_t c = 0; c < table.size(); ++c)
    table[c] = foundation::upperByte(static_cast<unsigned char>(c));
  return table;
}();

constexpr std::size_t kNotFound = std::string_view::npos;

// Copies text to `to` with a to z upper-cased: eight bytes at a time, each
// byte below 128 that lies in a to z losing its 0x20 bit; the rest through
// the table.
void upperCopy(std::string_view text, char* to) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x80 * kOnes;
  const char* from = text.data();
  std::size_t n = text.size();
  for (; n >= 8; n -= 8, from += 8, to += 8) {
    std::uint64_t word;
    std::memcpy(&word, from, 8);
    const std::uint64_t low7 = word & ~kHigh;
    const std::uint64_t fromA = low7 + (0x80 - 'a') * kOnes;      // high bit: at least a
    const std::uint64_t pastZ = low7 + (0x80 - 'z' - 1) * kOnes;  // high bit: above z
    const std::uint64_t lower = (fromA ^ pastZ) & ~word & kHigh;
    word ^= lower >> 2;
    std::memcpy(to, &word, 8);
  }
  for (; n > 0; --n) *to++ = static_cast<char>(kUpper[static_cast<unsigned char>(*from++)]);
}

// Finds a fixed text in lines: memchr for a single byte; otherwise
// Horspool's method, the skips worked out once.
class Finder {
 public:
  explicit Finder(std::string_view text) : text_(text) {
    const std::size_t m = text_.size();
    skip_.fill(m);
    for (std::size_t i = 0; i + 1 < m; ++i) skip_[static_cast<unsigned char>(text_[i])] = m - 1 - i;
  }

  [[nodiscard]] std::size_t find(std::string_view line) const {
    const std::size_t m = text_.size();
    if (m == 0) return 0;
    if (line.size() < m) return kNotFound;
    const char* const begin = line.data();
    if (m == 1) {
      const void* at = std::memchr(begin, text_[0], line.size());
      return at ? static_cast<std::size_t>(static_cast<const char*>(at) - begin) : kNotFound;
    }
    const char last = text_[m - 1];
    for (std::size_t at = 0; at + m <= line.size();) {
      const char c = begin[at + m - 1];
      if (c == last && std::memcmp(begin + at, text_.data(), m - 1) == 0) return at;
      at += skip_[static_cast<unsigned char>(c)];
    }
    return kNotFound;
  }

 private:
  std::string_view text_;
  std::array<std::size_t, 256> skip_{};
};

// The reading of one file: its counters and whether a report has begun.
struct FileReport {
  pcfile::oPCFile& entry;
  std::int32_t lineNumber = 0;
  std::int32_t matchedLines = 0;
  bool firstMatch = true;
  std::int32_t firstMatchLine = 1;
  std::int32_t firstMatchColumn = 1;
};

// Writes one matching line, with the header first at the file's first match.
void reportLine(FileReport& file, std::string_view line, int column) {
  ++file.matchedLines;
  if (file.firstMatch) {
    file.firstMatch = false;
    file.firstMatchLine = file.lineNumber;
    file.firstMatchColumn = column;
    ++state.filesMatched;
    if (!state.noTotals) std::cout << ' ' << endLine;
    printFileHeader(file.entry.getName().getCompleteName(), file.entry.getDescription(), std::cout);
  }
  if (state.fileNamesOnly) return;
  state.currentLine.assign(line);
  if (state.lineNumbers)
    std::cout << "   " << file.lineNumber << ": " << state.currentLine << endLine;
  else
    std::cout << "   " << state.currentLine << endLine;
}

// Tests the lines of a file in the search mode in force: exact, -i or -x.
// The text arrives in pieces of whole lines. For the fixed-text modes the
// piece is searched as a whole, and the lines in front of the first
// occurrence are only counted and measured, which gives the same result as
// testing each line: an occurrence that starts in a line lies in it, unless
// it runs past the line's end, and then no later one in that line can fit.
class LineScanner {
 public:
  LineScanner() : finder_(state.searchString) {}

  // Scans one piece; false when a line longer than 1024 characters ends the
  // file there.
  [[nodiscard]] bool scan(std::string_view text, FileReport& file) {
    const char* base = text.data();
    if (state.ignoreCase && !state.regex) {
      if (upper_.size() < text.size()) upper_.resize(text.size());
      upperCopy(text, upper_.data());
      base = upper_.data();
    }
    const std::size_t size = text.size();
    const std::size_t m = state.searchString.size();
    std::size_t p = 0;
    while (p < size) {
      // Where the next occurrence starts; every line before it fails.
      std::size_t next = p;
      if (!state.regex) {
        const std::size_t at = finder_.find(std::string_view(base + p, size - p));
        next = at == kNotFound ? size : p + at;
      }
      for (;;) {
        const std::size_t room = std::min(size - p, kLongestLine + 1);
        const void* lf = std::memchr(base + p, '\n', room);
        ++file.lineNumber;
        std::size_t lineEnd;
        if (lf) {
          lineEnd = static_cast<std::size_t>(static_cast<const char*>(lf) - base);
        } else if (size - p > kLongestLine) {
          return false;
        } else {
          lineEnd = size;  // the last line of the file
        }
        const std::size_t lineStart = p;
        p = lf ? lineEnd + 1 : size;
        if (lineEnd < next || (next == size && !state.regex)) {
          if (p >= size) return true;
          continue;
        }
        const std::string_view line(text.data() + lineStart, lineEnd - lineStart);
        int column = -1;
        if (state.regex)
          column = state.regex->firstMatch(line).extent >= 1 ? 1 : -1;
        else if (next + m <= lineEnd)
          column = state.ignoreCase ? static_cast<int>(next - lineStart) : 1;
        if (column >= 0) reportLine(file, line, column);
        break;
      }
    }
    return true;
  }

 private:
  Finder finder_;
  std::string upper_;
};

// One reader for the whole run, so that its block buffer is made once.
platform::TextFile& reader() {
  static platform::TextFile file;
  return file;
}

// Reads and reports one file; its actions run while it is still open.
void searchFile(pcfile::oPCFile& entry, LineScanner& scanner) {
  FileReport file{entry};
  ++state.filesSearched;
  if (state.debug) std::cout << "Processing " << entry.getName().getCompleteName() << endLine;
  state.activity.tick();

  platform::TextFile& text = reader();
  if (!text.open(entry.getName().getCompleteName())) return;
  std::string_view piece;
  while (text.readText(piece) && scanner.scan(piece, file)) {
  }
  if (file.matchedLines > 0) {
    if (!state.noTotals)
      std::cout << "   < " << file.matchedLines << " lines matched your selection >" << endLine;
    runActions(ActionInputs{entry.getName(), file.firstMatchLine, file.firstMatchColumn});
  }
  text.close();
}

}  // namespace

int isBinaryExtension(const std::string& extension) {
  const std::string upper = foundation::toUpper(extension);
  return upper == "OBJ" || upper == "EXE" || upper == "LIB" || upper == "DLL" ? 1 : 0;
}

void printFileHeader(const std::string& name, const std::string& description,
                     std::ostream& out) {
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

void searchDirectory(pcfile::oPCDirectory* directory) {
  pcfile::oFileList files;
  pcfile::fillFromDirectory(*directory, files, state.wildcard->getFileNameAndExt());
  files.sortByName();
  if (state.debug) std::cout << "Searching for " << state.searchString << endLine;
  LineScanner scanner;
  for (int i = 0; i < files.getCount(); ++i) {
    pcfile::oPCFile* entry = files[i];
    if (state.skipBinary && isBinaryExtension(entry->getName().getExtension())) continue;
    searchFile(*entry, scanner);
  }
}

}  // namespace search
