// The loops 16 bytes at a time, with SSE2, which every processor of x86-64
// has.
#include "vectors/ops.h"

namespace vectors {

const Loops& sse2Loops() {
  static constexpr Loops kLoops = loopsOf<Sse2Ops>("sse2");
  return kLoops;
}

}  // namespace vectors
