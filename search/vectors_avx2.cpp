// The vector loops for AVX2, 32 bytes at a time. This file alone is built
// for that unit; it is called only on processors that have it.
#include <immintrin.h>

#include "search/vectors.h"

namespace search {

namespace {

struct Avx2Ops {
  using Vector = __m256i;
  static constexpr std::size_t kWidth = 32;
  static Vector load(const char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static Vector splat(char c) { return _mm256_set1_epi8(c); }
  static Vector cmpeq(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
  static Vector bitAnd(Vector a, Vector b) { return _mm256_and_si256(a, b); }
  static Vector bitOr(Vector a, Vector b) { return _mm256_or_si256(a, b); }
  static std::uint32_t movemask(Vector v) {
    // The cast to unsigned matters: with byte 31 set the int is negative, and widened to 64 bits
    // it would also set bits 32 to 63, the places of the second vector in a step.
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
  }
  // Every processor with AVX2 has the instruction.
  static unsigned bitCount(std::uint64_t mask) {
    return static_cast<unsigned>(__builtin_popcountll(mask));
  }
  static Vector subBytes(Vector a, Vector b) { return _mm256_sub_epi8(a, b); }
  static std::uint64_t sumOfBytes(Vector v) {
    // Gives four sums of 64 bits, each over eight unsigned bytes; the upper two are added to the
    // lower two, then those to each other. With 1 in every byte: 8, 8, 8, 8, then 16, 16, then 32.
    const __m256i sums = _mm256_sad_epu8(v, _mm256_setzero_si256());
    const __m128i half =
        _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(half)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
  }
};

}  // namespace

std::size_t findPairAvx2(const PairNeedle& needle, const char* begin, std::size_t size,
                         std::size_t& at) {
  return findPair<Avx2Ops>(needle, begin, size, at);
}

// A step is 64 bytes here, so longest has to be at least 128: behind a step with a line feed the
// loop skips the length check and relies on that.
void countLineFeedsAvx2(const char* base, std::size_t& at, std::size_t to, std::size_t longest,
                        LineCount& count) {
  countLineFeeds<Avx2Ops>(base, at, to, longest, count);
}

std::int32_t tallyLineFeedsAvx2(const char* base, std::size_t& at, std::size_t to) {
  return tallyLineFeeds<Avx2Ops>(base, at, to);
}

bool stepLineWindowsAvx2(const char* base, std::size_t& lineStart, std::size_t to,
                         std::size_t longest) {
  return stepLineWindows<Avx2Ops>(base, lineStart, to, longest);
}

bool blocksHoldLineFeedsAvx2(const char* base, std::size_t from, std::size_t to,
                             std::size_t longest) {
  return blocksHoldLineFeeds<Avx2Ops>(base, from, to, longest);
}

// Also false, with nothing counted, for longest below 128, where the block is 0, and from 16384
// on, where it reaches 256 vectors. At 1000 a block is 1000 / 2 / 64 * 64 = 448 bytes.
bool tallyLineFeedsInBlocksAvx2(const char* base, std::size_t& at, std::size_t to,
                                std::size_t longest, std::int32_t& lines) {
  return tallyLineFeedsInBlocks<Avx2Ops>(base, at, to, longest, lines);
}

}  // namespace search
