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

// One read takes at most 1025 characters (a buffer of 1026 with its NUL);
// a line longer than 1024 ends the search of its file.
constexpr std::size_t kLineBuffer = 1026;
constexpr std::size_t kMaxRead = kLineBuffer - 1;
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

// Tests lines in the search mode in force: exact, -i or -x.
class LineTester {
 public:
  LineTester() : finder_(state.searchString) {}

  // The column of the first match (the position under -i, else 1), or -1
  // when the line does not match.
  [[nodiscard]] int test(std::string_view line) {
    if (state.regex) return state.regex->firstMatch(line).extent >= 1 ? 1 : -1;
    if (state.ignoreCase) {
      upperCopy(line, upper_.data());
      const std::size_t at = finder_.find(std::string_view(upper_.data(), line.size()));
      return at == kNotFound ? -1 : static_cast<int>(at);
    }
    return finder_.find(line) == kNotFound ? -1 : 1;
  }

 private:
  Finder finder_;
  std::array<char, kLineBuffer> upper_{};
};

// One reader for the whole run, so that its block buffer is made once.
platform::TextFile& reader() {
  static platform::TextFile file;
  return file;
}

// Reads and reports one file; its actions run while it is still open.
void searchFile(pcfile::oPCFile& entry, LineTester& tester) {
  const std::string& name = entry.getName().getCompleteName();
  std::int32_t lineNumber = 0;
  std::int32_t matchedLines = 0;
  bool firstMatch = true;
  std::int32_t firstMatchLine = 1;
  std::int32_t firstMatchColumn = 1;

  ++state.filesSearched;
  if (state.debug) std::cout << "Processing " << name << endLine;
  state.activity.tick();

  platform::TextFile& file = reader();
  if (!file.open(name)) return;
  std::string_view line;
  while (file.readLine(line, kMaxRead)) {
    ++lineNumber;
    if (line.size() > kLongestLine) break;
    const int column = tester.test(line);
    if (column < 0) continue;
    ++matchedLines;
    if (firstMatch) {
      firstMatch = false;
      firstMatchLine = lineNumber;
      firstMatchColumn = column;
      ++state.filesMatched;
      if (!state.noTotals) std::cout << ' ' << endLine;
      printFileHeader(name, entry.getDescription(), std::cout);
    }
    if (!state.fileNamesOnly) {
      state.currentLine.assign(line);
      if (state.lineNumbers)
        std::cout << "   " << lineNumber << ": " << state.currentLine << endLine;
      else
        std::cout << "   " << state.currentLine << endLine;
    }
  }
  if (matchedLines > 0) {
    if (!state.noTotals)
      std::cout << "   < " << matchedLines << " lines matched your selection >" << endLine;
    runActions(ActionInputs{entry.getName(), firstMatchLine, firstMatchColumn});
  }
  file.close();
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
  LineTester tester;
  for (int i = 0; i < files.getCount(); ++i) {
    pcfile::oPCFile* entry = files[i];
    if (state.skipBinary && isBinaryExtension(entry->getName().getExtension())) continue;
    searchFile(*entry, tester);
  }
}

}  // namespace search
