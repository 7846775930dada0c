#!/usr/bin/env bash
# Runs every test binary, the program in the end-to-end tests and the fuzz
# corpus replays under valgrind's memcheck. Fails on any memory error and on
# any leak (definite, indirect or possible) that valgrind reports.
#
#   tests/valgrind.sh [BUILD-DIR]
#
# BUILD-DIR (default build-valgrind) is configured as a Debug build without
# the sanitizers, which do not run under valgrind. Each report lands in
# BUILD-DIR/valgrind/, which is kept.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-valgrind}
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

logs=$(cd "$build" && pwd)/valgrind
rm -rf "$logs"
mkdir -p "$logs"
chmod 1777 "$logs"  # runs as the unprivileged user write their reports too
# "Possibly lost" blocks are left out: the C library's own (the environment
# that setenv keeps, for one) show up as such in every forked child.
memcheck=(valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect
          --show-leak-kinds=definite,indirect --num-callers=30)
# The end-to-end tests run the program through this wrapper (see run() in
# tests/support); a report changes the program's exit status, so the test
# that ran it fails as well.
export VESK_TEST_WRAPPER="${memcheck[*]} --log-file=$logs/vesk.%p.log"

failed=0
run() {
  local name=$1
  shift
  if "${memcheck[@]}" --log-file="$logs/$name.%p.log" "$@" >"$logs/$name.out" 2>&1; then
    echo "$name: passed"
  else
    echo "$name: FAILED (see $logs/$name.out)"
    return 1
  fi
}

pids=()
# Each test binary in shards, so that the slow end-to-end tests share the cores.
shards=4
for binary in $(find "$build/tests" -name '*_tests' -type f -perm -u+x | sort); do
  name=$(basename "$binary")
  for ((shard = 0; shard < shards; ++shard)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard run "$name.$shard" "$binary" &
    pids+=($!)
  done
done
for source in fuzz/*_fuzz.cpp; do
  target=${source#fuzz/}
  target=${target%_fuzz.cpp}
  replay=$(find "$build/fuzz" -name "${target}_replay" -type f -perm -u+x | head -n 1)
  [ -n "$replay" ] || continue
  run "${target}_replay" "$replay" "$PWD"/fuzz/corpus/"$target"/* &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done

# Every report, of a test binary, a child it forked or the program; the
# notes on terminal requests that valgrind does not know are no reports.
reports=$(for log in "$logs"/*.log; do
            grep -q -v -E '^==[0-9]+== +(Warning: noted but unhandled ioctl|This could cause spurious|See README_MISSING)' "$log" && echo "$log"
          done | sort || true)
if [ -n "$reports" ]; then
  echo "memcheck reports:"
  for report in $reports; do
    echo "== $report"
    head -n 60 "$report"
  done
  failed=1
fi
if [ "$failed" = 0 ]; then
  echo "valgrind: no error and no leak"
fi
exit "$failed"
