// The loops 32 bytes at a time, with AVX2. This file alone is built for
// that unit; its loops run only on processors that have it.
#include "vectors/ops.h"

namespace vectors {

const Loops& avx2Loops() {
  static constexpr Loops kLoops = loopsOf<Avx2Ops>("avx2");
  return kLoops;
}

}  // namespace vectors
