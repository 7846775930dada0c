// The text-mode scan of a file's bytes on AVX2, built for that unit alone
// and taken only where the processor has it.
#include <immintrin.h>

#include "platform/internal.h"

namespace platform {

const char* findTextModeByteAvx2(const char* from, const char* stop) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i eof = _mm256_set1_epi8(kControlZ);
  const auto either = [&](const char* at) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    return _mm256_or_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(v, eof));
  };
  // Four vectors a step with one test; the step that holds a byte is then
  // looked at a vector at a time.
  for (; stop - from >= 128; from += 128) {
    const __m256i all = _mm256_or_si256(_mm256_or_si256(either(from), either(from + 32)),
                                        _mm256_or_si256(either(from + 64), either(from + 96)));
    if (!_mm256_testz_si256(all, all)) break;
  }
  for (; stop - from >= 32; from += 32) {
    const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(either(from)));
    if (mask != 0) return from + __builtin_ctz(mask);
  }
  for (; from < stop; ++from)
    if (*from == '\r' || *from == kControlZ) return from;
  return stop;
}

}  // namespace platform
