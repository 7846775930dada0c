// The loops 64 bytes at a time, with AVX-512 (its byte and word
// instructions). This file alone is built for that unit; its loops run
// only on processors that have it.
#include "vectors/ops.h"

namespace vectors {

const Loops& avx512Loops() {
  static constexpr Loops kLoops = loopsOf<Avx512Ops>("avx512");
  return kLoops;
}

}  // namespace vectors
