// The vector loops of the search, written once over the vector width: a
// file that includes this one instantiates them for the operations it is
// compiled for (16 bytes with SSE2 in every build for x86-64, 32 with AVX2
// in a file of its own built for that unit). The functions below have
// internal linkage, so that no copy built for the wider unit can stand in
// for another file's copy at link time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace search {

constexpr std::size_t kNoPair = static_cast<std::size_t>(-1);

// What the first-and-last-byte loop compares: the text, and its first and
// last bytes with the bit that is set on both sides of the comparison (the
// case bit of a letter under -i, else none).
struct PairNeedle {
  const char* text;
  std::size_t size;  // at least 1
  bool anyCase;
  char first, firstBit;
  char last, lastBit;
};

// Where a count of lines stands: the lines counted so far and where the
// current one starts.
struct LineCount {
  std::size_t lineStart;
  std::int32_t lines;
};

// The loops built for AVX2 and for AVX-512, for processors that have them
// (the files exist in builds for x86-64 only). Of the line loops, AVX-512
// has only the count in blocks; its path takes the others of AVX2.
std::size_t findPairAvx2(const PairNeedle& needle, const char* begin, std::size_t size,
                         std::size_t& at);
void countLineFeedsAvx2(const char* base, std::size_t& at, std::size_t to, std::size_t longest,
                        LineCount& count);
std::int32_t tallyLineFeedsAvx2(const char* base, std::size_t& at, std::size_t to);
bool stepLineWindowsAvx2(const char* base, std::size_t& lineStart, std::size_t to,
                         std::size_t longest);
bool blocksHoldLineFeedsAvx2(const char* base, std::size_t from, std::size_t to,
                             std::size_t longest);
bool tallyLineFeedsInBlocksAvx2(const char* base, std::size_t& at, std::size_t to,
                                std::size_t longest, std::int32_t& lines);
std::size_t findPairAvx512(const PairNeedle& needle, const char* begin, std::size_t size,
                           std::size_t& at);
bool tallyLineFeedsInBlocksAvx512(const char* base, std::size_t& at, std::size_t to,
                                  std::size_t longest, std::int32_t& lines);

namespace {

constexpr bool isUpperLetter(unsigned char c) { return c >= 'A' && c <= 'Z'; }

// The bytes at from against n bytes of the text; under -i an upper-case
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

// The number of bits set in a 64-bit mask, without a library call on
// processors that have no instruction for it.
constexpr unsigned bitCount(std::uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555U);
  x = (x & 0x3333333333333333U) + ((x >> 2) & 0x3333333333333333U);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FU;
  return static_cast<unsigned>((x * 0x0101010101010101U) >> 56);
}
static_assert(bitCount(~std::uint64_t{0}) == 64 && bitCount(0x8000000000000001U) == 2 &&
              bitCount(0) == 0);

// The first of the places from + k, for each bit k set in mask, where the
// first and the last byte of the needle stand, that holds the whole needle;
// kNoPair for none.
inline std::size_t comparePlaces(const PairNeedle& needle, const char* begin, std::size_t from,
                                 std::uint64_t mask) {
  const std::size_t m = needle.size;
  for (; mask != 0; mask &= mask - 1) {
    const std::size_t candidate = from + static_cast<std::size_t>(__builtin_ctzll(mask));
    if (m <= 2 || sameBytes(begin + candidate + 1, needle.text + 1, m - 2, needle.anyCase))
      return candidate;
  }
  return kNoPair;
}

// Ops: a vector type and kWidth, load (unaligned), splat, cmpeq, bitAnd,
// bitOr, movemask (one bit a byte, in a std::uint32_t), bitCount (of a
// std::uint64_t), subBytes (lane by lane) and sumOfBytes (of all lanes).

// Looks for the needle from at, Ops::kWidth places at a time, as long as a
// whole vector of places fits before size: those where the first and the
// last byte stand are compared in full. Returns the first place found, or
// kNoPair with at where the scan stopped. kFold: a case bit is set on the
// bytes before they are compared (-i with a letter at either end).
template <class Ops, bool kFold>
std::size_t findPairOf(const PairNeedle& needle, const char* begin, std::size_t size,
                       std::size_t& at) {
  using Vector = typename Ops::Vector;
  const std::size_t m = needle.size;
  const Vector firstBit = Ops::splat(needle.firstBit);
  const Vector lastBit = Ops::splat(needle.lastBit);
  const Vector first = Ops::splat(needle.first);
  const Vector last = Ops::splat(needle.last);
  const auto hits = [&](std::size_t from) {
    Vector a = Ops::load(begin + from);
    Vector b = Ops::load(begin + from + m - 1);
    if constexpr (kFold) {
      a = Ops::bitOr(a, firstBit);
      b = Ops::bitOr(b, lastBit);
    }
    return Ops::bitAnd(Ops::cmpeq(a, first), Ops::cmpeq(b, last));
  };
  const auto compare = [&](std::size_t from, std::uint64_t mask) {
    return comparePlaces(needle, begin, from, mask);
  };
  // Two vectors a step, tested together with one mask. The loop makes no
  // call, so that its vectors stay in registers: a place found is compared
  // after it.
  std::size_t i = at;
  for (;;) {
    std::uint64_t mask = 0;
    for (; i + m - 1 + 2 * Ops::kWidth <= size; i += 2 * Ops::kWidth) {
      const Vector x = hits(i);
      const Vector y = hits(i + Ops::kWidth);
      if (Ops::movemask(Ops::bitOr(x, y)) != 0) {
        mask = Ops::movemask(x) | std::uint64_t{Ops::movemask(y)} << Ops::kWidth;
        break;
      }
    }
    if (mask == 0) break;
    const std::size_t found = compare(i, mask);
    if (found != kNoPair) return found;
    i += 2 * Ops::kWidth;
  }
  for (; i + m - 1 + Ops::kWidth <= size; i += Ops::kWidth) {
    const std::size_t found = compare(i, Ops::movemask(hits(i)));
    if (found != kNoPair) return found;
  }
  at = i;
  return kNoPair;
}

template <class Ops>
std::size_t findPair(const PairNeedle& needle, const char* begin, std::size_t size,
                     std::size_t& at) {
  if (needle.firstBit != 0 || needle.lastBit != 0)
    return findPairOf<Ops, true>(needle, begin, size, at);
  return findPairOf<Ops, false>(needle, begin, size, at);
}

// Counts the line feeds of [at, to), two vectors at a time, the last few
// bytes in a step that ends at to (when the text before at holds one),
// while no line is longer than longest. Stops early, leaving at on the
// step that holds the end of a line that is too long, or on the first that
// would run past it without a line feed; the caller finds the line there
// byte by byte, and the last few bytes when no step fits.
//
// A step that holds a line feed and follows one that did is only counted:
// the line that ends in it started in the step before, less than
// 2 * kStep <= longest characters earlier. Where the current line starts
// is worked out only behind a step without one.
template <class Ops>
void countLineFeeds(const char* base, std::size_t& at, std::size_t to, std::size_t longest,
                    LineCount& count) {
  constexpr std::size_t kStep = 2 * Ops::kWidth;
  static_assert(kStep <= 64 && 2 * kStep <= 1024);
  const typename Ops::Vector lf = Ops::splat('\n');
  const auto lineFeeds = [&](std::size_t from) {
    return Ops::movemask(Ops::cmpeq(Ops::load(base + from), lf)) |
           std::uint64_t{Ops::movemask(Ops::cmpeq(Ops::load(base + from + Ops::kWidth), lf))}
               << Ops::kWidth;
  };
  // Kept in locals, so that they stay in registers.
  std::size_t i = at;
  std::int32_t lines = count.lines;
  std::size_t lastAt = 0;      // the last step with a line feed
  std::uint64_t lastMask = 0;  // its line feeds; none yet: count.lineStart holds
  bool open = true;            // the step before held no line feed (or there was none)
  const auto lineStart = [&] {
    return lastMask == 0 ? count.lineStart
                         : lastAt + static_cast<std::size_t>(63 - __builtin_clzll(lastMask)) + 1;
  };
  // Takes the line feeds of the step of width bytes at i (bit k for i + k);
  // false where a line is too long or may be.
  const auto take = [&](std::uint64_t mask, std::size_t width) {
    if (mask == 0) {
      open = true;
      return i + width - lineStart() <= longest + 1;
    }
    if (open && i + static_cast<std::size_t>(__builtin_ctzll(mask)) - lineStart() > longest)
      return false;
    open = false;
    lines += static_cast<std::int32_t>(Ops::bitCount(mask));
    lastAt = i;
    lastMask = mask;
    return true;
  };
  for (; i + kStep <= to; i += kStep)
    if (!take(lineFeeds(i), kStep)) break;
  if (i + kStep > to && i < to && to >= kStep) {
    const std::size_t back = to - kStep;  // the bytes before i are counted already
    if (take(lineFeeds(back) >> (i - back), to - i)) i = to;
  }
  count.lineStart = lineStart();
  count.lines = lines;
  at = i;
}

// The line feeds of [at, to), two vectors at a time while they fit, with no
// check of line lengths; at is left where the count stopped.
template <class Ops>
std::int32_t tallyLineFeeds(const char* base, std::size_t& at, std::size_t to) {
  constexpr std::size_t kStep = 2 * Ops::kWidth;
  const typename Ops::Vector lf = Ops::splat('\n');
  std::int32_t lines = 0;
  std::size_t i = at;
  for (; i + kStep <= to; i += kStep) {
    const std::uint64_t mask =
        Ops::movemask(Ops::cmpeq(Ops::load(base + i), lf)) |
        std::uint64_t{Ops::movemask(Ops::cmpeq(Ops::load(base + i + Ops::kWidth), lf))}
            << Ops::kWidth;
    lines += static_cast<std::int32_t>(Ops::bitCount(mask));
  }
  at = i;
  return lines;
}

// Steps over the lines of [lineStart, to) a window of longest + 1 bytes at
// a time, while more than a window is left: the last line feed of each
// window, looked for backwards a vector at a time, is where the next one
// starts. False when a window holds none: a line there is too long.
// lineStart is left where the last window ended.
template <class Ops>
bool stepLineWindows(const char* base, std::size_t& lineStart, std::size_t to,
                     std::size_t longest) {
  const typename Ops::Vector lf = Ops::splat('\n');
  const std::size_t window = longest + 1;
  while (to - lineStart > window) {
    std::size_t end = lineStart + window;
    for (;;) {
      if (end - lineStart < Ops::kWidth) {
        while (end > lineStart && base[end - 1] != '\n') --end;
        if (end == lineStart) return false;
        break;
      }
      const std::uint32_t mask = Ops::movemask(Ops::cmpeq(Ops::load(base + end - Ops::kWidth), lf));
      if (mask != 0) {
        end -= static_cast<std::size_t>(__builtin_clz(mask)) - (32 - Ops::kWidth);
        break;
      }
      end -= Ops::kWidth;
    }
    lineStart = end;
  }
  return true;
}

// Whether each block of [from, to) holds a line feed, blocks of half the
// longest line rounded down to a step of two vectors, as many as fit: then
// no line there is longer than two blocks less two bytes, so none is too
// long. A block is looked at backwards from its end, where a line feed
// usually stands; unlike the windows above, no block waits for the one
// before it, so the loads overlap. False also where a block is found
// without one: only the windows can tell then.
template <class Ops>
bool blocksHoldLineFeeds(const char* base, std::size_t from, std::size_t to, std::size_t longest) {
  constexpr std::size_t kStep = 2 * Ops::kWidth;
  const std::size_t block = longest / 2 / kStep * kStep;
  if (block == 0) return false;
  const typename Ops::Vector lf = Ops::splat('\n');
  for (std::size_t start = from; to - start >= block; start += block) {
    std::size_t end = start + block;
    while (Ops::movemask(Ops::bitOr(Ops::cmpeq(Ops::load(base + end - Ops::kWidth), lf),
                                    Ops::cmpeq(Ops::load(base + end - kStep), lf))) == 0) {
      end -= kStep;
      if (end == start) return false;
    }
  }
  return true;
}

// The line feeds of [at, to) counted a block at a time, blocks as in
// blocksHoldLineFeeds, as long as a whole block is left: at is left where
// the count stopped. False, with nothing counted, at a block without one.
// Each byte lane counts its line feeds (a compare gives -1), in two sums
// that do not wait for each other, and a block's lanes are added up at its
// end; a lane counts at most block / kWidth of them.
template <class Ops>
bool tallyLineFeedsInBlocks(const char* base, std::size_t& at, std::size_t to, std::size_t longest,
                            std::int32_t& lines) {
  constexpr std::size_t kStep = 2 * Ops::kWidth;
  const std::size_t block = longest / 2 / kStep * kStep;
  if (block == 0 || block / Ops::kWidth >= 256) return false;
  using Vector = typename Ops::Vector;
  const Vector lf = Ops::splat('\n');
  std::size_t i = at;
  std::int32_t counted = 0;
  for (; to - i >= block; i += block) {
    Vector even = Ops::splat(0);
    Vector odd = Ops::splat(0);
    for (std::size_t k = i; k < i + block; k += kStep) {
      even = Ops::subBytes(even, Ops::cmpeq(Ops::load(base + k), lf));
      odd = Ops::subBytes(odd, Ops::cmpeq(Ops::load(base + k + Ops::kWidth), lf));
    }
    const std::uint64_t inBlock = Ops::sumOfBytes(even) + Ops::sumOfBytes(odd);
    if (inBlock == 0) return false;
    counted += static_cast<std::int32_t>(inBlock);
  }
  lines += counted;
  at = i;
  return true;
}

#ifdef __SSE2__
struct Sse2Ops {
  using Vector = __m128i;
  static constexpr std::size_t kWidth = 16;
  static Vector load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static Vector splat(char c) { return _mm_set1_epi8(c); }
  static Vector cmpeq(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
  static Vector bitAnd(Vector a, Vector b) { return _mm_and_si128(a, b); }
  static Vector bitOr(Vector a, Vector b) { return _mm_or_si128(a, b); }
  static std::uint32_t movemask(Vector v) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(v));
  }
  static unsigned bitCount(std::uint64_t mask) { return search::bitCount(mask); }
  static Vector subBytes(Vector a, Vector b) { return _mm_sub_epi8(a, b); }
  static std::uint64_t sumOfBytes(Vector v) {
    const Vector sums = _mm_sad_epu8(v, _mm_setzero_si128());
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
};
#endif

}  // namespace
}  // namespace search
