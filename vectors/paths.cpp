// The vector paths of this processor, found out once, with the table of
// loops each one takes, and the loops of the path a byte at a time.
#include <array>
#include <cstring>

#include "vectors/internal.h"

namespace vectors {

namespace {

// The path a byte at a time: the callers' own loops do the work.
std::size_t noPair(const PairNeedle&, const char*, std::size_t, std::size_t&) { return kNoPair; }
void noLineFeedCount(const char*, std::size_t&, std::size_t, LineCount&) {}
std::int32_t noLineFeedTally(const char*, std::size_t&, std::size_t) { return 0; }
bool noLineWindows(const char*, std::size_t&, std::size_t) { return true; }
bool noLineBlocks(const char*, std::size_t, std::size_t) { return false; }
bool noLineBlockTally(const char*, std::size_t&, std::size_t, std::int32_t&) { return false; }
bool noCompleteName(const char*, std::size_t&, std::size_t) { return false; }

// The library's search for one byte, twice.
const char* findEitherByBytes(const char* from, const char* stop, char a, char b) {
  const auto* first =
      static_cast<const char*>(std::memchr(from, a, static_cast<std::size_t>(stop - from)));
  const char* end = first ? first : stop;
  const auto* second =
      static_cast<const char*>(std::memchr(from, b, static_cast<std::size_t>(end - from)));
  return second ? second : end;
}

#ifdef VESK_X86_64
// A path takes the loops of its width where bench/paths.cpp showed that
// they pay, and those of a narrower width where they did not.
//
// On SSE2 the library's search for one byte, taken twice, beats the scan
// for either byte: text mode takes it.
Loops sse2Path() {
  Loops path = sse2Loops();
  path.findEither = byteLoops().findEither;
  return path;
}

// A complete name, at most 79 characters, is checked as fast 16 bytes at a
// time as 32.
Loops avx2Path() {
  Loops path = avx2Loops();
  path.completeName = sse2Loops().completeName;
  return path;
}

// 64 bytes at a time for the finder, the count of line feeds in blocks and
// the text-mode scan, where the mask registers spare the moves of masks;
// the other loops as on AVX2.
Loops avx512Path() {
  Loops path = avx2Path();
  const Loops& wide = avx512Loops();
  path.name = wide.name;
  path.findPair = wide.findPair;
  path.tallyLineFeedsInBlocks = wide.tallyLineFeedsInBlocks;
  path.findEither = wide.findEither;
  return path;
}
#endif

// The paths of this processor, narrowest first.
struct Paths {
  Paths() {
    // A path this processor lacks runs a byte at a time.
    tables.fill(byteLoops());
    widths.fill(&byteLoops());
    add(VectorPath::kBytes, byteLoops(), byteLoops());
#ifdef VESK_X86_64
    add(VectorPath::kSse2, sse2Loops(), sse2Path());
    if (__builtin_cpu_supports("avx2") == 0) return;
    add(VectorPath::kAvx2, avx2Loops(), avx2Path());
    if (__builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0)
      add(VectorPath::kAvx512, avx512Loops(), avx512Path());
#endif
  }
  void add(VectorPath path, const Loops& width, const Loops& loops) {
    list[count++] = path;
    widths[static_cast<std::size_t>(path)] = &width;
    tables[static_cast<std::size_t>(path)] = loops;
  }
  std::array<VectorPath, 4> list{};
  std::array<const Loops*, 4> widths{};
  std::array<Loops, 4> tables{};
  std::size_t count = 0;
};

const Paths& paths() {
  static const Paths kPaths;
  return kPaths;
}

}  // namespace

const Loops& byteLoops() {
  static constexpr Loops kLoops{.name = "bytes",
                                .findPair = noPair,
                                .countLineFeeds = noLineFeedCount,
                                .tallyLineFeeds = noLineFeedTally,
                                .stepLineWindows = noLineWindows,
                                .blocksHoldLineFeeds = noLineBlocks,
                                .tallyLineFeedsInBlocks = noLineBlockTally,
                                .findEither = findEitherByBytes,
                                .completeName = noCompleteName};
  return kLoops;
}

std::span<const VectorPath> vectorPaths() { return {paths().list.data(), paths().count}; }

VectorPath widestVectorPath() { return vectorPaths().back(); }

const Loops& loops(VectorPath path) { return paths().tables[static_cast<std::size_t>(path)]; }

const Loops& widestLoops() { return loops(widestVectorPath()); }

const Loops& widthLoops(VectorPath path) { return *paths().widths[static_cast<std::size_t>(path)]; }

}  // namespace vectors
