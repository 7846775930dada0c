#!/usr/bin/env bash
# Benchmark of one large file: about 1 GB of ordinary text lines (generated
# once into the cache), searched with -n for a string it does not hold, by
# vesk, GNU grep and ripgrep -j1 on the same processor (vesk with
# VESK_THREADS=1), warm cache, output through a pipe, runs interleaved.
# Prints the median times in ns per byte, vesk's also without -n, and
# vesk's peak memory. With --report the table goes into
# doc/performance.md, section bigfile.
#
#   bash bench/bigfile.sh [--report] [runs]   (default 5 runs)
# shellcheck disable=SC2317  # the time_ functions are called by interleave
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
report_start "$@"
set -- "${args[@]}"
runs=${1:-5}

need_packages rg:ripgrep /usr/bin/time:time
dir=$cache/bigfile
if ! cached bigfile; then
  rm -rf "$dir"
  mkdir -p "$dir"
  python3 bench/corpus.py big "$dir/big.txt" 1000000000
  complete bigfile
fi
build_vesk
pin_cores 1
bytes=$(stat -c %s "$dir/big.txt")
pat=zqxjkvbnmw

cat "$dir/big.txt" >/dev/null  # into the page cache
run_vesk() (cd "$dir" && DOSDRIVES="D=$dir" VESK_THREADS=1 "${pin[@]}" "$vesk" "$@" "$pat" big.txt)
time_vesk() { run_vesk -n; }
time_vesk_plain() { run_vesk; }
time_grep() (cd "$dir" && LC_ALL=C "${pin[@]}" grep -n -F -e "$pat" big.txt)
time_rg() (cd "$dir" && "${pin[@]}" rg -j1 -n -F -e "$pat" big.txt)
read -r v vp g r < <(interleave "$runs" time_vesk time_vesk_plain time_grep time_rg)
peak=$(cd "$dir" && DOSDRIVES="D=$dir" VESK_THREADS=1 peak_kib "${pin[@]}" "$vesk" -n "$pat" big.txt)

ns() { div "$1" "$(div "$bytes" 1000 3)" 3; }
note "One file of $bytes bytes, $(wc -l <"$dir/big.txt") lines, searched for \`$pat\`; every program on processor" \
  "$cpus, vesk with VESK_THREADS=1, rg with -j1. $runs runs each, medians."
row program ms ns/byte "vesk -n/program"
row "vesk -n" "$(div "$v" 1000 0)" "$(ns "$v")" 1.00
row "vesk (no -n)" "$(div "$vp" 1000 0)" "$(ns "$vp")" "$(div "$v" "$vp" 2)"
row "grep -n" "$(div "$g" 1000 0)" "$(ns "$g")" "$(div "$v" "$g" 2)"
row "rg -j1 -n" "$(div "$r" 1000 0)" "$(ns "$r")" "$(div "$v" "$r" 2)"
table
note "vesk -n peak memory $(div "$peak" 1024 1) MiB (same processor, one thread)."
report_finish bigfile
