// The loops of vectors.h, written once over the operations of a vector
// width: a file built for a width instantiates them with its operations
// (loopsOf). Everything here has internal linkage, so that no copy built
// for a wider unit can stand in for another file's copy at link time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "vectors/vectors.h"

namespace vectors {

// The table of each width, from the file built for it, every loop of that
// width (a path may take some of another's).
[[nodiscard]] const Loops& byteLoops();
[[nodiscard]] const Loops& sse2Loops();
[[nodiscard]] const Loops& avx2Loops();
[[nodiscard]] const Loops& avx512Loops();

namespace {

// The operations of a width, Ops:
//   Vector, kWidth   kWidth bytes (at most 64), lane k the byte at k
//   Mask             a lane for each of a vector: what a compare gives, as a
//                    vector of bytes 0 and -1 or as a mask register
//   load(p)          the kWidth bytes from p, unaligned
//   splat(c)         c in every lane
//   bitOr(a, b)      lane by lane; addBytes(a, b) too, wrapping
//   equal(a, b)      the lanes where a and b are the same byte
//   greater(a, b)    where a is greater than b, as signed bytes
//   either(m, n)     the lanes of m and those of n; both(m, n) those of both
//   any(m)           whether m holds a lane
//   bits(m)          m as bits, bit k for lane k
//   countIn(v, m)    v with one added to each lane that m holds
//   sumOfBytes(v)    the sum of the lanes of v, as unsigned bytes
//   bitCount(x)      the bits set in a std::uint64_t
// and, where it has one, Narrower: the operations of the next width down,
// which take over where a whole vector no longer fits.
template <class Ops>
concept HasNarrower = requires {
  typename Ops::Narrower;
};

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

constexpr std::size_t lowestBit(std::uint64_t mask) {
  return static_cast<std::size_t>(__builtin_ctzll(mask));
}
constexpr std::size_t highestBit(std::uint64_t mask) {
  return static_cast<std::size_t>(63 - __builtin_clzll(mask));
}

// The first of the places from + k, for each bit k set in mask, where the
// first and the last byte of the needle stand, that holds the whole needle;
// kNoPair for none.
inline std::size_t comparePlaces(const PairNeedle& needle, const char* begin, std::size_t from,
                                 std::uint64_t mask) {
  const std::size_t m = needle.size;
  for (; mask != 0; mask &= mask - 1) {
    const std::size_t candidate = from + lowestBit(mask);
    if (m <= 2 || sameBytes(begin + candidate + 1, needle.text + 1, m - 2, needle.anyCase))
      return candidate;
  }
  return kNoPair;
}

template <class Ops>
std::size_t findPair(const PairNeedle& needle, const char* begin, std::size_t size,
                     std::size_t& at);

// findPair, kWidth places at a time. kFold: a case bit is set on the bytes
// before they are compared (any case, with a letter at either end).
template <class Ops, bool kFold>
std::size_t findPairOf(const PairNeedle& needle, const char* begin, std::size_t size,
                       std::size_t& at) {
  using Vector = typename Ops::Vector;
  using Mask = typename Ops::Mask;
  constexpr std::size_t kWidth = Ops::kWidth;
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
    return Ops::both(Ops::equal(a, first), Ops::equal(b, last));
  };
  // Two vectors a step, tested together. The loop makes no call, so that
  // its vectors stay in registers: a place found is compared after it.
  std::size_t i = at;
  for (;;) {
    Mask x{};
    Mask y{};
    bool hit = false;
    for (; i + m - 1 + 2 * kWidth <= size; i += 2 * kWidth) {
      x = hits(i);
      y = hits(i + kWidth);
      if (Ops::any(Ops::either(x, y))) {
        hit = true;
        break;
      }
    }
    if (!hit) break;
    // The places of both vectors in one mask, where it holds them.
    std::size_t found = kNoPair;
    if constexpr (2 * kWidth <= 64) {
      found = comparePlaces(needle, begin, i, Ops::bits(x) | Ops::bits(y) << kWidth);
    } else {
      found = comparePlaces(needle, begin, i, Ops::bits(x));
      if (found == kNoPair) found = comparePlaces(needle, begin, i + kWidth, Ops::bits(y));
    }
    if (found != kNoPair) return found;
    i += 2 * kWidth;
  }
  for (; i + m - 1 + kWidth <= size; i += kWidth) {
    const std::size_t found = comparePlaces(needle, begin, i, Ops::bits(hits(i)));
    if (found != kNoPair) return found;
  }
  at = i;
  if constexpr (HasNarrower<Ops>) return findPair<typename Ops::Narrower>(needle, begin, size, at);
  return kNoPair;
}

template <class Ops>
std::size_t findPair(const PairNeedle& needle, const char* begin, std::size_t size,
                     std::size_t& at) {
  if (needle.firstBit != 0 || needle.lastBit != 0)
    return findPairOf<Ops, true>(needle, begin, size, at);
  return findPairOf<Ops, false>(needle, begin, size, at);
}

// The line feeds of a step of the line counts: as many vectors as a 64-bit
// mask holds, two at most. Bit k for the byte at from + k.
template <class Ops>
constexpr std::size_t kLineStep = std::min<std::size_t>(2 * Ops::kWidth, 64);

template <class Ops>
std::uint64_t lineFeedsOfStep(const char* base, std::size_t from, typename Ops::Vector lf) {
  std::uint64_t mask = 0;
  for (std::size_t k = 0; k < kLineStep<Ops>; k += Ops::kWidth)
    mask |= Ops::bits(Ops::equal(Ops::load(base + from + k), lf)) << k;
  return mask;
}

// countLineFeeds a step at a time, the last few bytes in a step that ends
// at to (when the text before at holds one). It stops on the step that
// holds the end of a line that is too long, or on the first that would run
// past it without a line feed; the caller finds the line there byte by
// byte, and the last few bytes when no step fits.
//
// A step that holds a line feed and follows one that did is only counted:
// the line that ends in it started in the step before, less than
// 2 * kStep <= kLongest characters earlier. Where the current line starts
// is worked out only behind a step without one.
template <class Ops, std::size_t kLongest>
void countLineFeeds(const char* base, std::size_t& at, std::size_t to, LineCount& count) {
  constexpr std::size_t kStep = kLineStep<Ops>;
  static_assert(2 * kStep <= kLongest);
  const typename Ops::Vector lf = Ops::splat('\n');
  // Kept in locals, so that they stay in registers.
  std::size_t i = at;
  std::int32_t lines = count.lines;
  std::size_t lastAt = 0;      // the last step with a line feed
  std::uint64_t lastMask = 0;  // its line feeds; none yet: count.lineStart holds
  bool open = true;            // the step before held no line feed (or there was none)
  const auto lineStart = [&] {
    return lastMask == 0 ? count.lineStart : lastAt + highestBit(lastMask) + 1;
  };
  // Takes the line feeds of the step of width bytes at i (bit k for i + k);
  // false where a line is too long or may be.
  const auto take = [&](std::uint64_t mask, std::size_t width) {
    if (mask == 0) {
      open = true;
      return i + width - lineStart() <= kLongest + 1;
    }
    if (open && i + lowestBit(mask) - lineStart() > kLongest) return false;
    open = false;
    lines += static_cast<std::int32_t>(Ops::bitCount(mask));
    lastAt = i;
    lastMask = mask;
    return true;
  };
  for (; i + kStep <= to; i += kStep)
    if (!take(lineFeedsOfStep<Ops>(base, i, lf), kStep)) break;
  if (i + kStep > to && i < to && to >= kStep) {
    const std::size_t back = to - kStep;  // the bytes before i are counted already
    if (take(lineFeedsOfStep<Ops>(base, back, lf) >> (i - back), to - i)) i = to;
  }
  count.lineStart = lineStart();
  count.lines = lines;
  at = i;
  if constexpr (HasNarrower<Ops>) {
    if (i < to) countLineFeeds<typename Ops::Narrower, kLongest>(base, at, to, count);
  }
}

template <class Ops>
std::int32_t tallyLineFeeds(const char* base, std::size_t& at, std::size_t to) {
  constexpr std::size_t kStep = kLineStep<Ops>;
  const typename Ops::Vector lf = Ops::splat('\n');
  std::int32_t lines = 0;
  std::size_t i = at;
  for (; i + kStep <= to; i += kStep)
    lines += static_cast<std::int32_t>(Ops::bitCount(lineFeedsOfStep<Ops>(base, i, lf)));
  at = i;
  if constexpr (HasNarrower<Ops>) lines += tallyLineFeeds<typename Ops::Narrower>(base, at, to);
  return lines;
}

// stepLineWindows: the last line feed of a window is looked for backwards
// a vector at a time.
template <class Ops, std::size_t kLongest>
bool stepLineWindows(const char* base, std::size_t& lineStart, std::size_t to) {
  constexpr std::size_t kWidth = Ops::kWidth;
  constexpr std::size_t window = kLongest + 1;
  const typename Ops::Vector lf = Ops::splat('\n');
  while (to - lineStart > window) {
    std::size_t end = lineStart + window;
    for (;;) {
      if (end - lineStart < kWidth) {
        while (end > lineStart && base[end - 1] != '\n') --end;
        if (end == lineStart) return false;
        break;
      }
      const std::uint64_t mask = Ops::bits(Ops::equal(Ops::load(base + end - kWidth), lf));
      if (mask != 0) {
        end -= kWidth - 1 - highestBit(mask);
        break;
      }
      end -= kWidth;
    }
    lineStart = end;
  }
  return true;
}

// The blocks of blocksHoldLineFeeds and tallyLineFeedsInBlocks.
template <class Ops, std::size_t kLongest>
constexpr std::size_t kLineBlock = kLongest / 2 / (2 * Ops::kWidth) * (2 * Ops::kWidth);

// blocksHoldLineFeeds: a block is looked at backwards from its end, where
// a line feed usually stands; unlike the windows, no block waits for the
// one before it, so the loads overlap.
template <class Ops, std::size_t kLongest>
bool blocksHoldLineFeeds(const char* base, std::size_t from, std::size_t to) {
  constexpr std::size_t kWidth = Ops::kWidth;
  constexpr std::size_t block = kLineBlock<Ops, kLongest>;
  static_assert(block > 0);
  const typename Ops::Vector lf = Ops::splat('\n');
  for (std::size_t start = from; to - start >= block; start += block) {
    std::size_t end = start + block;
    while (!Ops::any(Ops::either(Ops::equal(Ops::load(base + end - kWidth), lf),
                                 Ops::equal(Ops::load(base + end - 2 * kWidth), lf)))) {
      end -= 2 * kWidth;
      if (end == start) return false;
    }
  }
  return true;
}

// tallyLineFeedsInBlocks: each byte lane counts its line feeds, in two sums
// that do not wait for each other, and a block's lanes are added up at its
// end; a lane counts at most block / kWidth of them.
template <class Ops, std::size_t kLongest>
bool tallyLineFeedsInBlocks(const char* base, std::size_t& at, std::size_t to,
                            std::int32_t& lines) {
  using Vector = typename Ops::Vector;
  constexpr std::size_t kWidth = Ops::kWidth;
  constexpr std::size_t block = kLineBlock<Ops, kLongest>;
  static_assert(block > 0 && block / kWidth < 256);
  const Vector lf = Ops::splat('\n');
  std::size_t i = at;
  std::int32_t counted = 0;
  for (; to - i >= block; i += block) {
    Vector even = Ops::splat(0);
    Vector odd = Ops::splat(0);
    for (std::size_t k = i; k < i + block; k += 2 * kWidth) {
      even = Ops::countIn(even, Ops::equal(Ops::load(base + k), lf));
      odd = Ops::countIn(odd, Ops::equal(Ops::load(base + k + kWidth), lf));
    }
    const std::uint64_t inBlock = Ops::sumOfBytes(Ops::addBytes(even, odd));
    if (inBlock == 0) return false;
    counted += static_cast<std::int32_t>(inBlock);
  }
  lines += counted;
  at = i;
  return true;
}

// findEither: steps of 128 bytes tested at once; the step that holds a
// byte is then looked at a vector at a time.
template <class Ops>
const char* findEither(const char* from, const char* stop, char a, char b) {
  using Vector = typename Ops::Vector;
  constexpr std::size_t kWidth = Ops::kWidth;
  constexpr std::size_t kStep = 128;
  const Vector va = Ops::splat(a);
  const Vector vb = Ops::splat(b);
  const auto either = [&](const char* p) {
    const Vector v = Ops::load(p);
    return Ops::either(Ops::equal(v, va), Ops::equal(v, vb));
  };
  for (; stop - from >= static_cast<std::ptrdiff_t>(kStep); from += kStep) {
    auto all = either(from);
    for (std::size_t k = kWidth; k < kStep; k += kWidth) all = Ops::either(all, either(from + k));
    if (Ops::any(all)) break;
  }
  for (; stop - from >= static_cast<std::ptrdiff_t>(kWidth); from += kWidth) {
    const std::uint64_t mask = Ops::bits(either(from));
    if (mask != 0) return from + lowestBit(mask);
  }
  if constexpr (HasNarrower<Ops>) return findEither<typename Ops::Narrower>(from, stop, a, b);
  for (; from < stop; ++from)
    if (*from == a || *from == b) return from;
  return stop;
}

// completeName: a vector at a time, the last one ending the name (it may
// overlap those checked already).
template <class Ops>
bool completeName(const char* text, std::size_t& from, std::size_t size) {
  using Vector = typename Ops::Vector;
  constexpr std::size_t kWidth = Ops::kWidth;
  const Vector slash = Ops::splat('/');
  const Vector backslash = Ops::splat('\\');
  const Vector dot = Ops::splat('.');
  const Vector beforeA = Ops::splat('a' - 1);  // bytes from 128 up compare as negative
  const Vector afterZ = Ops::splat('z' + 1);
  const auto clean = [&](std::size_t at) {
    const Vector c = Ops::load(text + at);
    const Vector before = Ops::load(text + at - 1);
    const auto lower = Ops::both(Ops::greater(c, beforeA), Ops::greater(afterZ, c));
    const auto odd = Ops::both(Ops::equal(before, backslash),
                               Ops::either(Ops::equal(c, backslash), Ops::equal(c, dot)));
    return !Ops::any(Ops::either(Ops::either(Ops::equal(c, slash), lower), odd));
  };
  std::size_t i = from;
  for (; i + kWidth < size; i += kWidth)
    if (!clean(i)) break;
  if (i + kWidth >= size && size >= from + kWidth && clean(size - kWidth)) return true;
  from = i;
  if constexpr (HasNarrower<Ops>) return completeName<typename Ops::Narrower>(text, from, size);
  return false;
}

// kLongest: kLongestLine but in the tests.
template <class Ops, std::size_t kLongest = kLongestLine>
constexpr Loops loopsOf(const char* name) {
  return Loops{.name = name,
               .findPair = findPair<Ops>,
               .countLineFeeds = countLineFeeds<Ops, kLongest>,
               .tallyLineFeeds = tallyLineFeeds<Ops>,
               .stepLineWindows = stepLineWindows<Ops, kLongest>,
               .blocksHoldLineFeeds = blocksHoldLineFeeds<Ops, kLongest>,
               .tallyLineFeedsInBlocks = tallyLineFeedsInBlocks<Ops, kLongest>,
               .findEither = findEither<Ops>,
               .completeName = completeName<Ops>};
}

}  // namespace
}  // namespace vectors
