// The vector loops for AVX-512, 64 bytes at a time, where a compare gives a
// mask of 64 bits straight away. This file alone is built for that unit; it
// is called only on processors that have it.
#include <immintrin.h>

#include "search/vectors.h"

namespace search {

namespace {

// As findPairOf in vectors.h, two vectors a step with one test.
template <bool kFold>
std::size_t findPairOf512(const PairNeedle& needle, const char* begin, std::size_t size,
                          std::size_t& at) {
  constexpr std::size_t kWidth = 64;
  const std::size_t m = needle.size;
  const __m512i firstBit = _mm512_set1_epi8(needle.firstBit);
  const __m512i lastBit = _mm512_set1_epi8(needle.lastBit);
  const __m512i first = _mm512_set1_epi8(needle.first);
  const __m512i last = _mm512_set1_epi8(needle.last);
  const auto hits = [&](std::size_t from) {
    __m512i a = _mm512_loadu_si512(begin + from);
    __m512i b = _mm512_loadu_si512(begin + from + m - 1);
    if constexpr (kFold) {
      a = _mm512_or_si512(a, firstBit);
      b = _mm512_or_si512(b, lastBit);
    }
    return static_cast<std::uint64_t>(
        _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(a, first), b, last));
  };
  std::size_t i = at;
  for (;;) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    for (; i + m - 1 + 2 * kWidth <= size; i += 2 * kWidth) {
      x = hits(i);
      y = hits(i + kWidth);
      if ((x | y) != 0) break;
    }
    if ((x | y) == 0) break;
    std::size_t found = comparePlaces(needle, begin, i, x);
    if (found == kNoPair) found = comparePlaces(needle, begin, i + kWidth, y);
    if (found != kNoPair) return found;
    i += 2 * kWidth;
  }
  for (; i + m - 1 + kWidth <= size; i += kWidth) {
    const std::size_t found = comparePlaces(needle, begin, i, hits(i));
    if (found != kNoPair) return found;
  }
  at = i;
  return kNoPair;
}

}  // namespace

std::size_t findPairAvx512(const PairNeedle& needle, const char* begin, std::size_t size,
                           std::size_t& at) {
  if (needle.firstBit != 0 || needle.lastBit != 0)
    return findPairOf512<true>(needle, begin, size, at);
  return findPairOf512<false>(needle, begin, size, at);
}

// As tallyLineFeedsInBlocks in vectors.h: a lane adds one for each line
// feed in it, at most block / 64 of them.
bool tallyLineFeedsInBlocksAvx512(const char* base, std::size_t& at, std::size_t to,
                                  std::size_t longest, std::int32_t& lines) {
  constexpr std::size_t kWidth = 64;
  constexpr std::size_t kStep = 2 * kWidth;
  const std::size_t block = longest / 2 / kStep * kStep;
  if (block == 0 || block / kWidth >= 256) return false;
  const __m512i lf = _mm512_set1_epi8('\n');
  const __m512i one = _mm512_set1_epi8(1);
  std::size_t i = at;
  __m512i total = _mm512_setzero_si512();  // eight sums of 64 bits
  for (; to - i >= block; i += block) {
    __m512i even = _mm512_setzero_si512();
    __m512i odd = _mm512_setzero_si512();
    for (std::size_t k = i; k < i + block; k += kStep) {
      even = _mm512_mask_add_epi8(even, _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(base + k), lf),
                                  even, one);
      odd = _mm512_mask_add_epi8(
          odd, _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(base + k + kWidth), lf), odd, one);
    }
    const __m512i inBlock = _mm512_add_epi8(even, odd);
    if (_mm512_test_epi8_mask(inBlock, inBlock) == 0) return false;
    total = _mm512_add_epi64(total, _mm512_sad_epu8(inBlock, _mm512_setzero_si512()));
  }
  alignas(64) std::uint64_t sums[8];
  _mm512_store_si512(sums, total);
  std::uint64_t counted = 0;
  for (const std::uint64_t sum : sums) counted += sum;
  lines += static_cast<std::int32_t>(counted);
  at = i;
  return true;
}

}  // namespace search
