// The text-mode scan of a file's bytes on AVX-512, built for that unit
// alone and taken only where the processor has it.
#include <immintrin.h>

#include "platform/internal.h"

namespace platform {

const char* findTextModeByteAvx512(const char* from, const char* stop) {
  const __m512i cr = _mm512_set1_epi8('\r');
  const __m512i eof = _mm512_set1_epi8(kControlZ);
  const auto either = [&](const char* at) {
    const __m512i v = _mm512_loadu_si512(at);
    return static_cast<std::uint64_t>(_mm512_cmpeq_epi8_mask(v, cr) |
                                      _mm512_cmpeq_epi8_mask(v, eof));
  };
  // Two vectors a step with one test; then a vector at a time.
  for (; stop - from >= 128; from += 128) {
    const std::uint64_t low = either(from);
    const std::uint64_t high = either(from + 64);
    if ((low | high) != 0)
      return from + (low != 0 ? __builtin_ctzll(low) : 64 + __builtin_ctzll(high));
  }
  for (; stop - from >= 64; from += 64) {
    const std::uint64_t mask = either(from);
    if (mask != 0) return from + __builtin_ctzll(mask);
  }
  for (; from < stop; ++from)
    if (*from == '\r' || *from == kControlZ) return from;
  return stop;
}

}  // namespace platform
