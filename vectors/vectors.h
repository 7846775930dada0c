// The vector loops of the program: the finder's search for the first and
// the last byte of a text, the counts and checks of line feeds, the search
// for either of two bytes and the check of a complete DOS name. They are
// written once over the vector width and built for each width this build
// can run (a byte at a time, 16 bytes with SSE2, 32 with AVX2, 64 with
// AVX-512); the widths this processor has are found out once, and each has
// one table of its loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace vectors {

// The ways the loops can run, narrowest first: a byte at a time (where the
// loops of the table do nothing and leave it all to the caller's own loop
// a byte at a time, but for findEither), or 16, 32 or 64 bytes at a time.
enum class VectorPath { kBytes, kSse2, kAvx2, kAvx512 };

// The paths this processor can take, narrowest first; a run takes the last.
[[nodiscard]] std::span<const VectorPath> vectorPaths();
[[nodiscard]] VectorPath widestVectorPath();

constexpr std::size_t kNoPair = static_cast<std::size_t>(-1);

// What findPair compares: the text, and its first and last bytes with the
// bit that is set on both sides of the comparison (the case bit of a letter
// when any case goes, else none).
struct PairNeedle {
  const char* text;
  std::size_t size;  // at least 1
  bool anyCase;
  char first, firstBit;
  char last, lastBit;
};

// The longest line the line loops let pass: 1024 characters, what a read
// into a buffer of 1026 bytes holds whole with its line feed. Fixed, so
// that the loops are built for it.
constexpr std::size_t kLongestLine = 1024;

// Where a count of lines stands: the lines counted so far and where the
// current one starts.
struct LineCount {
  std::size_t lineStart;
  std::int32_t lines;
};

// With internal linkage, as the loops use them: no copy built for a wider
// unit may stand in for another file's copy at link time.
namespace {

constexpr bool isUpperLetter(unsigned char c) { return c >= 'A' && c <= 'Z'; }

// The bytes at from against n bytes of the text; with anyCase an upper-case
// letter of the text also takes its lower-case form.
inline bool sameBytes(const char* from, const char* text, std::size_t n, bool anyCase) {
  if (!anyCase) return std::memcmp(from, text, n) == 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(from[i]);
    const auto t = static_cast<unsigned char>(text[i]);
    if (c != t && !(isUpperLetter(t) && c == (t | 0x20U))) return false;
  }
  return true;
}

}  // namespace

// The loops of one path. Each runs as long as whole vectors fit and leaves
// the rest, where it says so, to a loop of the caller a byte at a time.
struct Loops {
  const char* name;  // "bytes", "sse2", "avx2" or "avx512"

  // Looks for the needle in [begin, begin + size) from at: the places
  // where its first and last bytes stand are compared in full. Returns the
  // first place found, or kNoPair with at where the look stopped (no place
  // before it holds the needle).
  std::size_t (*findPair)(const PairNeedle& needle, const char* begin, std::size_t size,
                          std::size_t& at);

  // Counts the line feeds of [at, to) into count while no line is longer
  // than kLongestLine, and leaves at where it stopped: at a line too long,
  // or one that may be, or where no step fits. The last step ends at to
  // and may read bytes before at (from base on).
  void (*countLineFeeds)(const char* base, std::size_t& at, std::size_t to, LineCount& count);

  // The line feeds of [at, to) with no check of line lengths; at is left
  // where the count stopped.
  std::int32_t (*tallyLineFeeds)(const char* base, std::size_t& at, std::size_t to);

  // Steps over the lines of [lineStart, to) a window of kLongestLine + 1
  // bytes at a time, while more than a window is left: the last line feed of
  // each window is where the next one starts. False when a window holds
  // none: a line there is too long. lineStart is left where the last
  // window ended.
  bool (*stepLineWindows)(const char* base, std::size_t& lineStart, std::size_t to);

  // Whether each block of [from, to) holds a line feed, blocks of half
  // kLongestLine rounded down to a step of two vectors, as many as fit:
  // then no line there is longer than two blocks less two bytes. False also
  // where a block is found without one.
  bool (*blocksHoldLineFeeds)(const char* base, std::size_t from, std::size_t to);

  // The line feeds of [at, to) added to lines a block at a time, blocks as
  // in blocksHoldLineFeeds, as long as a whole block is left: at is left
  // where the count stopped. False, with nothing counted, at a block
  // without one.
  bool (*tallyLineFeedsInBlocks)(const char* base, std::size_t& at, std::size_t to,
                                 std::int32_t& lines);

  // The first byte of [from, stop) that is a or b, or stop; on every path.
  const char* (*findEither)(const char* from, const char* stop, char a, char b);

  // Whether the characters of text from from to size can stand in a
  // complete name as they are: no slash, no lower-case letter, and no
  // backslash before a backslash or a dot, which might start an empty, "."
  // or ".." component (text[from - 1] is read too). True when all of them
  // are; otherwise false with from where a check a character at a time
  // must go on.
  bool (*completeName)(const char* text, std::size_t& from, std::size_t size);
};

// The loops of one of vectorPaths(), and those of the widest.
[[nodiscard]] const Loops& loops(VectorPath path);
[[nodiscard]] const Loops& widestLoops();

// All the loops of the width of one of vectorPaths(), even those that its
// path leaves to another width, where they do not pay: for the tests and
// the benches that weigh the widths.
[[nodiscard]] const Loops& widthLoops(VectorPath path);

}  // namespace vectors
