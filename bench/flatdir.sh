#!/usr/bin/env bash
# Benchmark of one flat directory of 100,000 small files (generated once
# into the cache, 8.3 names, 2 to 20 lines each), searched with -n for a
# string none of them holds, by vesk, GNU grep and ripgrep -j1 on the same
# processor (vesk with VESK_THREADS=1), warm cache, output through a pipe,
# runs interleaved. Prints the median times, the cost per file (vesk's
# also with its spinner on the null device rather than the pipe) and
# vesk's peak memory. With --report the table goes into
# doc/performance.md, section flatdir.
#
#   bash bench/flatdir.sh [--report] [runs]   (default 5 runs)
# shellcheck disable=SC2317  # the time_ functions are called by interleave
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
report_start "$@"
set -- "${args[@]}"
runs=${1:-5}

count=100000
need_packages rg:ripgrep /usr/bin/time:time
dir=$cache/flatdir
if ! cached flatdir; then
  rm -rf "$dir"
  python3 bench/corpus.py flat "$dir" "$count"
  complete flatdir
fi
build_vesk
pin_cores 1
pat=zqxjkvbnmw

run_vesk() (cd "$dir" && DOSDRIVES="D=$dir" VESK_THREADS=1 "${pin[@]}" "$vesk" -n "$pat" '*.*')
time_vesk() { run_vesk; }
# The spinner, one frame a file on standard error, without the pipe.
time_vesk_quiet() { run_vesk 2>/dev/null; }
time_grep() (cd "$dir" && LC_ALL=C "${pin[@]}" grep -r -n -F -e "$pat" .)
time_rg() (cd "$dir" && "${pin[@]}" rg -j1 -n --no-ignore --hidden -F -e "$pat" .)
read -r v q g r < <(interleave "$runs" time_vesk time_vesk_quiet time_grep time_rg)
peak=$(cd "$dir" && DOSDRIVES="D=$dir" VESK_THREADS=1 peak_kib "${pin[@]}" "$vesk" -n "$pat" '*.*')
searched=$( (run_vesk 2>/dev/null || true) | sed -n 's/^Total files searched: *//p')

bytes=$(find "$dir" -type f -printf '%s\n' | awk '{n += $1} END {print n}')
per() { div "$1" "$count" 2; }
note "$count files ($bytes bytes) in one directory, searched for \`$pat\` (vesk searched $searched); every" \
  "program on processor $cpus, vesk with VESK_THREADS=1, rg with -j1. $runs runs each, medians."
row program ms "µs a file" "vesk/program"
row vesk "$(div "$v" 1000 0)" "$(per "$v")" 1.00
row "vesk 2>null" "$(div "$q" 1000 0)" "$(per "$q")" "$(div "$v" "$q" 2)"
row grep "$(div "$g" 1000 0)" "$(per "$g")" "$(div "$v" "$g" 2)"
row "rg -j1" "$(div "$r" 1000 0)" "$(per "$r")" "$(div "$v" "$r" 2)"
table
note "vesk peak memory $(div "$peak" 1024 1) MiB (same processor, one thread)."
report_finish flatdir
