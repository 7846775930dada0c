// The operations of each vector width (as internal.h lists them), those
// that the file including this one is built for: SSE2 in every build for
// x86-64, AVX2 and AVX-512 in the files built for those units.
#pragma once

#include <cstddef>
#include <cstdint>
#ifdef __SSE2__
#include <immintrin.h>
#endif

#include "vectors/internal.h"

namespace vectors {
namespace {

#ifdef __SSE2__
// In this struct and the AVX2 one a mask is a vector as wide as the data, each byte 0 or -1. The
// functions that take a Mask rely on that and give wrong results for other byte values.
struct Sse2Ops {
  using Vector = __m128i;
  using Mask = __m128i;
  static constexpr std::size_t kWidth = 16;
  // The address needs no alignment, but all 16 bytes from p on must be readable.
  static Vector load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static Vector splat(char c) { return _mm_set1_epi8(c); }
  static Vector bitOr(Vector a, Vector b) { return _mm_or_si128(a, b); }
  // Each byte wraps on its own with no carry into the next: 0xFF plus 1 gives 0.
  static Vector addBytes(Vector a, Vector b) { return _mm_add_epi8(a, b); }
  static Mask equal(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
  // The bytes compare as signed at each width, so 0x80 counts as -128 and is less than 'A'.
  static Mask greater(Vector a, Vector b) { return _mm_cmpgt_epi8(a, b); }
  static Mask either(Mask a, Mask b) { return _mm_or_si128(a, b); }
  static Mask both(Mask a, Mask b) { return _mm_and_si128(a, b); }
  static bool any(Mask m) { return _mm_movemask_epi8(m) != 0; }
  // Bit i stands for byte i of the vector: matches at bytes 0 and 5 give 0x21. The upper 48 bits
  // stay 0.
  static std::uint64_t bits(Mask m) { return static_cast<std::uint32_t>(_mm_movemask_epi8(m)); }
  // A lane of the mask is -1.
  static Vector countIn(Vector v, Mask m) { return _mm_sub_epi8(v, m); }
  static std::uint64_t sumOfBytes(Vector v) {
    // Against zero, the sum of absolute differences adds up each group of 8 bytes into a 64-bit
    // lane, at most 8 * 255 = 2040, so the sum cannot overflow.
    const Vector sums = _mm_sad_epu8(v, _mm_setzero_si128());
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
  // Not every processor with SSE2 has the instruction.
  static unsigned bitCount(std::uint64_t x) { return vectors::bitCount(x); }
};
#endif

#ifdef __AVX2__
struct Avx2Ops {
  using Vector = __m256i;
  using Mask = __m256i;
  using Narrower = Sse2Ops;
  static constexpr std::size_t kWidth = 32;
  static Vector load(const char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static Vector splat(char c) { return _mm256_set1_epi8(c); }
  static Vector bitOr(Vector a, Vector b) { return _mm256_or_si256(a, b); }
  static Vector addBytes(Vector a, Vector b) { return _mm256_add_epi8(a, b); }
  static Mask equal(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
  static Mask greater(Vector a, Vector b) { return _mm256_cmpgt_epi8(a, b); }
  static Mask either(Mask a, Mask b) { return _mm256_or_si256(a, b); }
  static Mask both(Mask a, Mask b) { return _mm256_and_si256(a, b); }
  // testz gives 1 when m has no bit set, so 0 means at least one lane matched.
  static bool any(Mask m) { return _mm256_testz_si256(m, m) == 0; }
  // With byte 31 matched the int is negative; the cast to 32 bits first keeps its sign from
  // filling the upper half of the result.
  static std::uint64_t bits(Mask m) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(m)); }
  // Subtracting -1 adds one. A byte that has reached 255 wraps to 0, so sumOfBytes must collect
  // the counters after at most 255 additions.
  static Vector countIn(Vector v, Mask m) { return _mm256_sub_epi8(v, m); }
  static std::uint64_t sumOfBytes(Vector v) {
    const __m256i sums = _mm256_sad_epu8(v, _mm256_setzero_si256());
    // The four sums are folded to two, then to one: with every byte 255, four times 2040 becomes
    // twice 4080, then 8160.
    const __m128i half =
        _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(half)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
  }
  // Every processor with AVX2 has the instruction.
  static unsigned bitCount(std::uint64_t x) {
    return static_cast<unsigned>(__builtin_popcountll(x));
  }
};
#endif

#if defined(__AVX512F__) && defined(__AVX512BW__)
// A compare gives a mask register of 64 bits straight away.
struct Avx512Ops {
  using Vector = __m512i;
  using Mask = std::uint64_t;
  using Narrower = Avx2Ops;
  static constexpr std::size_t kWidth = 64;
  static Vector load(const char* p) { return _mm512_loadu_si512(p); }
  static Vector splat(char c) { return _mm512_set1_epi8(c); }
  static Vector bitOr(Vector a, Vector b) { return _mm512_or_si512(a, b); }
  static Vector addBytes(Vector a, Vector b) { return _mm512_add_epi8(a, b); }
  static Mask equal(Vector a, Vector b) { return _mm512_cmpeq_epi8_mask(a, b); }
  static Mask greater(Vector a, Vector b) { return _mm512_cmpgt_epi8_mask(a, b); }
  static Mask either(Mask a, Mask b) { return a | b; }
  static Mask both(Mask a, Mask b) { return a & b; }
  static bool any(Mask m) { return m != 0; }
  static std::uint64_t bits(Mask m) { return m; }
  static Vector countIn(Vector v, Mask m) {
    // The mask here is bits, not lanes of -1, so there is nothing to subtract: 1 is added where a
    // bit is set, and the other bytes are copied from v.
    return _mm512_mask_add_epi8(v, m, v, _mm512_set1_epi8(1));
  }
  static std::uint64_t sumOfBytes(Vector v) {
    return static_cast<std::uint64_t>(
        _mm512_reduce_add_epi64(_mm512_sad_epu8(v, _mm512_setzero_si512())));
  }
  static unsigned bitCount(std::uint64_t x) {
    return static_cast<unsigned>(__builtin_popcountll(x));
  }
};
#endif

}  // namespace
}  // namespace vectors
