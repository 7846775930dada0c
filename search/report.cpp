// The search of one directory: each matching file is read line by line and
// reported with its header, its matching lines and their count.
#include <array>
#include <charconv>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VESK_WIDE_SCAN 1
#endif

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

constexpr std::size_t kNotFound = std::string_view::npos;

// Finds a fixed text, under -i (the text upper-cased) also in any mix of
// cases: sixteen places at a time where the vector unit allows, those where
// the first and the last character of the text stand compared in full, and
// Horspool's method (the skips worked out once) for the rest.
class Finder {
 public:
  Finder(std::string_view text, bool anyCase) : text_(text), anyCase_(anyCase) {
#ifdef VESK_WIDE_SCAN
    wide_ = __builtin_cpu_supports("avx2") != 0;
#endif
    const std::size_t m = text_.size();
    skip_.fill(m);
    for (std::size_t i = 0; i + 1 < m; ++i) {
      const auto c = static_cast<unsigned char>(text_[i]);
      skip_[c] = m - 1 - i;
      if (anyCase_ && isUpperLetter(c)) skip_[c | 0x20U] = m - 1 - i;
    }
    // The vector scans compare the first and the last character, a letter
    // under -i with its case bit set on both sides.
    if (m > 0) {
      firstBit_ = caseBit(text_[0]);
      first_ = static_cast<char>(text_[0] | firstBit_);
      lastBit_ = caseBit(text_[m - 1]);
      last_ = static_cast<char>(text_[m - 1] | lastBit_);
    }
  }

  [[nodiscard]] std::size_t find(std::string_view line) const {
    const std::size_t m = text_.size();
    if (m == 0) return 0;
    if (line.size() < m) return kNotFound;
    const char* const begin = line.data();
    if (m == 1 && !foldsCase(text_[0])) {
      const void* at = std::memchr(begin, text_[0], line.size());
      return at ? static_cast<std::size_t>(static_cast<const char*>(at) - begin) : kNotFound;
    }
    std::size_t at = 0;
#ifdef VESK_WIDE_SCAN
    if (wide_) {
      const std::size_t found = findWide(begin, line.size(), at);
      if (found != kNotFound) return found;
    }
#endif
#ifdef __SSE2__
    const __m128i firstBit = _mm_set1_epi8(firstBit_);
    const __m128i lastBit = _mm_set1_epi8(lastBit_);
    const __m128i first = _mm_set1_epi8(first_);
    const __m128i lastOne = _mm_set1_epi8(last_);
    for (; at + m - 1 + 16 <= line.size(); at += 16) {
      const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + at)), firstBit);
      const __m128i b =
          _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + at + m - 1)), lastBit);
      auto mask = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, lastOne))));
      for (; mask != 0; mask &= mask - 1) {
        const std::size_t candidate = at + static_cast<std::size_t>(__builtin_ctz(mask));
        if (m <= 2 || equal(begin + candidate + 1, 1, m - 1)) return candidate;
      }
    }
#endif
    while (at + m <= line.size()) {
      const char c = begin[at + m - 1];
      if (same(c, text_[m - 1]) && equal(begin + at, 0, m - 1)) return at;
      at += skip_[static_cast<unsigned char>(c)];
    }
    return kNotFound;
  }

 private:
  static constexpr bool isUpperLetter(unsigned char c) { return c >= 'A' && c <= 'Z'; }

  [[nodiscard]] char caseBit(char c) const { return static_cast<char>(foldsCase(c) ? 0x20 : 0); }

#ifdef VESK_WIDE_SCAN
  // The sixteen-place scan, thirty-two places at a time where the processor
  // has the wider vector unit; at tells where it stopped.
  __attribute__((target("avx2"))) std::size_t findWide(const char* begin, std::size_t size,
                                                       std::size_t& at) const {
    const std::size_t m = text_.size();
    const __m256i firstBit = _mm256_set1_epi8(firstBit_);
    const __m256i lastBit = _mm256_set1_epi8(lastBit_);
    const __m256i first = _mm256_set1_epi8(first_);
    const __m256i lastOne = _mm256_set1_epi8(last_);
    for (; at + m - 1 + 32 <= size; at += 32) {
      const __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + at)), firstBit);
      const __m256i b =
          _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + at + m - 1)), lastBit);
      auto mask = static_cast<unsigned>(
          _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, lastOne))));
      for (; mask != 0; mask &= mask - 1) {
        const std::size_t candidate = at + static_cast<std::size_t>(__builtin_ctz(mask));
        if (m <= 2 || equal(begin + candidate + 1, 1, m - 1)) return candidate;
      }
    }
    return kNotFound;
  }
#endif

  [[nodiscard]] bool foldsCase(char c) const { return anyCase_ && isUpperLetter(static_cast<unsigned char>(c)); }

  // A byte of the file against one of the text.
  [[nodiscard]] bool same(char c, char t) const {
    return c == t || (foldsCase(t) && static_cast<unsigned char>(c) == (static_cast<unsigned char>(t) | 0x20U));
  }

  // The bytes at from against the text's characters [first, last).
  [[nodiscard]] bool equal(const char* from, std::size_t first, std::size_t last) const {
    if (!anyCase_) return std::memcmp(from, text_.data() + first, last - first) == 0;
    for (std::size_t i = first; i < last; ++i, ++from)
      if (!same(*from, text_[i])) return false;
    return true;
  }

  std::string_view text_;
  bool anyCase_;
  bool wide_ = false;
  char first_ = 0, firstBit_ = 0;  // for the vector scans
  char last_ = 0, lastBit_ = 0;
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
    if (state.reportDiscarded) return;
    if (!state.noTotals) std::cout << ' ' << endLine;
    printFileHeader(file.entry.getName().getCompleteName(), file.entry.getDescription(), std::cout);
  }
  if (state.fileNamesOnly) return;
  state.currentLine.assign(line);
  // The line is put together first and written in one piece: the stream's
  // formatting per item costs more than the line itself.
  static std::string text;
  text.assign("   ");
  if (state.lineNumbers) {
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, file.lineNumber);
    (void)error;
    text.append(digits, end);
    text.append(": ");
  }
  text.append(state.currentLine);
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
  endLine(std::cout);
}

// The number of bits set in a 16-bit mask, without a library call on
// processors that have no instruction for it.
constexpr int bitCount16(unsigned x) {
  x = x - ((x >> 1) & 0x5555U);
  x = (x & 0x3333U) + ((x >> 2) & 0x3333U);
  x = (x + (x >> 4)) & 0x0F0FU;
  return static_cast<int>((x + (x >> 8)) & 0x1FU);
}
static_assert(bitCount16(0xFFFF) == 16 && bitCount16(0x8001) == 2 && bitCount16(0) == 0);

// Counts the lines that start in [from, to) of a piece of size bytes, where
// to is a line start or the piece's end, and checks that none is longer than
// 1024 characters. Adds them to lineNumber; on a long line, lineNumber
// becomes its number and the result is false.
bool skipLines(const char* base, std::size_t from, std::size_t to, std::size_t size,
               std::int32_t& lineNumber) {
  std::size_t lineStart = from;
  std::int32_t lines = 0;
  const auto lineFeedAt = [&](std::size_t at) {
    if (at - lineStart > kLongestLine) return false;
    ++lines;
    lineStart = at + 1;
    return true;
  };
  std::size_t i = from;
#ifdef __SSE2__
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 16 <= to; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lf)));
    if (mask == 0) {
      if (i + 16 - lineStart > kLongestLine + 1) break;  // a long line: found below
      continue;
    }
    // Only the first line feed of a chunk can end a long line; the others
    // lie less than sixteen characters after one.
    if (!lineFeedAt(i + static_cast<std::size_t>(__builtin_ctz(mask)))) {
      lineNumber += lines + 1;
      return false;
    }
    lines += bitCount16(mask) - 1;
    lineStart = i + static_cast<std::size_t>(31 - __builtin_clz(mask)) + 1;
  }
#endif
  for (; i < to; ++i)
    if (base[i] == '\n' && !lineFeedAt(i)) {
      lineNumber += lines + 1;
      return false;
    }
  if (to == size && lineStart < size) {  // the file's last line, without a line feed
    if (size - lineStart > kLongestLine) {
      lineNumber += lines + 1;
      return false;
    }
    ++lines;
  }
  lineNumber += lines;
  return true;
}

// The same check without the count, for when no line number is shown or
// used: true when no line that starts in [from, to) is longer than 1024
// characters. A line feed among every 1025 bytes from a line's start is
// enough, and the last one of such a window is where the next one starts.
bool withinLineLimit(const char* base, std::size_t from, std::size_t to) {
  std::size_t lineStart = from;
  while (to - lineStart > kLongestLine + 1) {
    const void* lf = ::memrchr(base + lineStart, '\n', kLongestLine + 1);
    if (!lf) return false;
    lineStart = static_cast<std::size_t>(static_cast<const char*>(lf) - base) + 1;
  }
  // What is left holds whole lines, shorter than the limit, and perhaps a
  // last one without a line feed.
  const void* lf = to > lineStart ? ::memrchr(base + lineStart, '\n', to - lineStart) : nullptr;
  const std::size_t last = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) + 1 : lineStart;
  return to - last <= kLongestLine;
}

// Tests the lines of a file in the search mode in force: exact, -i or -x.
// The text arrives in pieces of whole lines. For the fixed-text modes the
// piece is searched as a whole, and the lines in front of the first
// occurrence are only counted and measured, which gives the same result as
// testing each line: an occurrence that starts in a line lies in it, unless
// it runs past the line's end, and then no later one in that line can fit.
class LineScanner {
 public:
  LineScanner() : needle_(fixedText()), finder_(needle_, state.ignoreCase && !state.regex) {}

  // Scans one piece; false when the rest of the file need not be read: a
  // line longer than 1024 characters ends the file there, or the report is
  // discarded and the first match is all that counts. Behind the last occurrence in the file's last piece nothing
  // can be reported, so the lines there are not even counted.
  [[nodiscard]] bool scan(std::string_view text, bool last, FileReport& file) {
    const char* base = text.data();
    const std::size_t size = text.size();
    const std::size_t m = needle_.size();
    std::size_t p = 0;
    while (p < size) {
      // Where the next occurrence starts; every line before its line fails.
      std::size_t next = p;
      if (!state.regex || m > 0) {
        const std::size_t at = finder_.find(std::string_view(base + p, size - p));
        if (at == kNotFound) return last || pass(base, p, size, size, file);
        next = p + at;
        const void* before = next > p ? ::memrchr(base + p, '\n', next - p) : nullptr;
        const std::size_t lineStart =
            before ? static_cast<std::size_t>(static_cast<const char*>(before) - base) + 1 : p;
        if (!pass(base, p, lineStart, size, file)) return false;
        p = lineStart;
      }
      const std::size_t room = std::min(size - p, kLongestLine + 1);
      const void* lf = std::memchr(base + p, '\n', room);
      ++file.lineNumber;
      if (!lf && size - p > kLongestLine) return false;
      const std::size_t lineEnd = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : size;
      const std::string_view line(text.data() + p, lineEnd - p);
      int column = -1;
      if (state.regex) {
        if (m == 0 || next + m <= lineEnd) column = state.regex->firstMatch(line).extent >= 1 ? 1 : -1;
      } else if (next + m <= lineEnd) {
        column = state.ignoreCase ? static_cast<int>(next - p) : 1;
      }
      if (column >= 0) {
        reportLine(file, line, column);
        if (state.reportDiscarded) return false;
      }
      p = lf ? lineEnd + 1 : size;
    }
    return true;
  }

 private:
  // Passes over the lines that start in [from, to), counting them only when
  // their numbers are wanted; false at a line longer than 1024 characters.
  static bool pass(const char* base, std::size_t from, std::size_t to, std::size_t size, FileReport& file) {
    if (state.countLines) return skipLines(base, from, to, size, file.lineNumber);
    return withinLineLimit(base, from, to);
  }

  // The text every matching line holds: the search string, or for a
  // regular expression its longest run of literal characters that every
  // match must take in a row (none for a pattern that did not compile, which
  // must fail at the first line it is tried on).
  static std::string fixedText() {
    if (!state.regex) return state.searchString;
    const std::uint16_t* words = state.regex->words();
    if (state.regex->getStatus() != regex::Regexp::kCompiled || !words) return {};
    std::string longest, run;
    for (int i = 0; i < regex::Regexp::kWords && words[i] != regex::PAT_END;) {
      const std::uint16_t word = words[i];
      if (word < 0x100) {
        run += static_cast<char>(word);
        ++i;
        continue;
      }
      if (run.size() > longest.size()) longest = run;
      run.clear();
      const bool repeats = word == regex::PAT_STAR || word == regex::PAT_PLUS || word == regex::PAT_OPTIONAL;
      if (repeats) ++i;  // the repeated item is not taken in a row with its neighbours
      i += (i < regex::Regexp::kWords && words[i] == regex::PAT_CLASS) ? 17 : 1;
    }
    return run.size() > longest.size() ? run : longest;
  }

  std::string needle_;
  Finder finder_;
};

// One reader for the whole run, so that its block buffer is made once.
platform::TextFile& reader() {
  static platform::TextFile file;
  // A discarded report ends each file at its first match.
  file.setEarlyStops(state.reportDiscarded);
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
  while (text.readText(piece) && scanner.scan(piece, text.atEnd(), file)) {
  }
  if (file.matchedLines > 0) {
    if (!state.noTotals && !state.reportDiscarded)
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
