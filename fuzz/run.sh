#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer, under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for SECONDS on its corpus.
#
#   fuzz/run.sh [--merge] SECONDS [TARGET...] [-- LIBFUZZER-OPTION...]
#
# TARGET is the name of fuzz/<TARGET>_fuzz.cpp; without one, every target
# runs. New inputs go to fuzz/out/corpus/<TARGET>/, crashes to
# fuzz/out/artifacts/<TARGET>/. --merge then adds to the kept corpus
# fuzz/corpus/<TARGET>/ only the new inputs that reach new code, so that it
# stays small. fuzz/<TARGET>.dict, when present, is the target's dictionary.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

usage="usage: fuzz/run.sh [--merge] SECONDS [TARGET...] [-- LIBFUZZER-OPTION...]"
merge=0
if [ "${1:-}" = --merge ]; then merge=1; shift; fi
seconds=${1:?$usage}
[[ $seconds =~ ^[0-9]+$ ]] || { echo "$usage" >&2; exit 2; }
shift
targets=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do targets+=("$1"); shift; done
[ "${1:-}" = -- ] && shift
options=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzz.cpp; do
    name=${source#fuzz/}
    targets+=("${name%_fuzz.cpp}")
  done
fi

build=fuzz/out/build
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DVESK_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-include $PWD/fuzz/source_location_compat.h -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
for target in "${targets[@]}"; do
  cmake --build "$build" -j"$(nproc)" --target "${target}_fuzz"
done

for target in "${targets[@]}"; do
  kept=$root/fuzz/corpus/$target
  found=$root/fuzz/out/corpus/$target
  artifacts=$root/fuzz/out/artifacts/$target/
  mkdir -p "$kept" "$found" "$artifacts"
  dict=()
  [ -f "fuzz/$target.dict" ] && dict=(-dict="$root/fuzz/$target.dict")
  binary=$root/$(find "$build" -name "${target}_fuzz" -type f -perm -u+x | head -n 1)
  echo "== $target: $seconds s"
  # From fuzz/out/, where libFuzzer leaves the logs of its jobs.
  (cd fuzz/out &&
    "$binary" -max_total_time="$seconds" -timeout=10 -artifact_prefix="$artifacts" \
      -print_final_stats=1 "${dict[@]}" "${options[@]}" "$found" "$kept")
  if [ "$merge" = 1 ]; then
    (cd fuzz/out && "$binary" -merge=1 "${dict[@]}" "$kept" "$found")
  fi
done
