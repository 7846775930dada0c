#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer, under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for SECONDS on its corpus.
#
#   fuzz/run.sh [--merge] [--parallel] SECONDS [TARGET...] [-- LIBFUZZER-OPTION...]
#
# TARGET is the name of fuzz/<TARGET>_fuzz.cpp; without one, every target
# runs. New inputs go to fuzz/out/corpus/<TARGET>/, crashes to
# fuzz/out/artifacts/<TARGET>/. --merge then adds to the kept corpus
# fuzz/corpus/<TARGET>/ only the new inputs that reach new code, so that it
# stays small. fuzz/<TARGET>.dict, when present, is the target's dictionary.
# --parallel runs the targets at the same time, each one's output in
# fuzz/out/<TARGET>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

usage="usage: fuzz/run.sh [--merge] [--parallel] SECONDS [TARGET...] [-- LIBFUZZER-OPTION...]"
merge=0
parallel=0
while [ "${1:-}" = --merge ] || [ "${1:-}" = --parallel ]; do
  if [ "$1" = --merge ]; then merge=1; else parallel=1; fi
  shift
done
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

fuzz_one() {
  local target=$1
  local kept=$root/fuzz/corpus/$target
  local found=$root/fuzz/out/corpus/$target
  local artifacts=$root/fuzz/out/artifacts/$target/
  mkdir -p "$kept" "$found" "$artifacts"
  local dict=()
  [ -f "fuzz/$target.dict" ] && dict=(-dict="$root/fuzz/$target.dict")
  local binary
  binary=$root/$(find "$build" -name "${target}_fuzz" -type f -perm -u+x | head -n 1)
  echo "== $target: $seconds s"
  # From fuzz/out/, where libFuzzer leaves the logs of its jobs.
  (cd fuzz/out &&
    "$binary" -max_total_time="$seconds" -timeout=10 -artifact_prefix="$artifacts" \
      -print_final_stats=1 "${dict[@]}" "${options[@]}" "$found" "$kept")
  if [ "$merge" = 1 ]; then
    (cd fuzz/out && "$binary" -merge=1 "${dict[@]}" "$kept" "$found")
  fi
}

if [ "$parallel" = 1 ]; then
  pids=()
  for target in "${targets[@]}"; do
    fuzz_one "$target" >"fuzz/out/$target.log" 2>&1 &
    pids+=($!)
  done
  status=0
  for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
      echo "== ${targets[$i]}: done, $(grep -E '^#[0-9]+' "fuzz/out/${targets[$i]}.log" | tail -n 1 || true)"
    else
      echo "== ${targets[$i]}: FAILED, see fuzz/out/${targets[$i]}.log"
      status=1
    fi
  done
  exit $status
fi
for target in "${targets[@]}"; do fuzz_one "$target"; done
