#!/usr/bin/env bash
# Benchmark of one large file: about 1 GB of ordinary text lines (generated
# once into the cache), searched with -n for a string it does not hold, by
# vesk, GNU grep and ripgrep -j1 on the same processor, warm cache, output
# through a pipe, runs interleaved. Prints the median times in ns per byte,
# vesk's also without -n, and vesk's peak memory.
#
#   bash bench/bigfile.sh [runs]   (default 5 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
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
time_vesk() { cd "$dir" && DOSDRIVES="D=$dir" "${pin[@]}" "$vesk" -n "$pat" big.txt; }
time_vesk_plain() { cd "$dir" && DOSDRIVES="D=$dir" "${pin[@]}" "$vesk" "$pat" big.txt; }
time_grep() { cd "$dir" && LC_ALL=C "${pin[@]}" grep -n -F -e "$pat" big.txt; }
time_rg() { cd "$dir" && "${pin[@]}" rg -j1 -n -F -e "$pat" big.txt; }
read -r v vp g r < <(interleave "$runs" time_vesk time_vesk_plain time_grep time_rg)
peak=$(cd "$dir" && DOSDRIVES="D=$dir" peak_kib "${pin[@]}" "$vesk" -n "$pat" big.txt)

ns() { div "$1" "$(div "$bytes" 1000 3)" 3; }
printf 'one file of %s bytes, %s lines, on processor %s; load average %s; %s runs each, medians\n\n' \
  "$bytes" "$(wc -l <"$dir/big.txt")" "$cpus" "$(load_average)" "$runs"
printf '%-22s %9s %8s\n' program ms ns/byte
printf '%-22s %9s %8s\n' "vesk -n" "$(div "$v" 1000 0)" "$(ns "$v")" \
  "vesk (no -n)" "$(div "$vp" 1000 0)" "$(ns "$vp")" \
  "grep -n" "$(div "$g" 1000 0)" "$(ns "$g")" \
  "rg -j1 -n" "$(div "$r" 1000 0)" "$(ns "$r")"
printf '\nvesk -n/grep -n %s, vesk -n/rg -n %s; vesk -n peak memory %s KiB\n' "$(div "$v" "$g" 2)" "$(div "$v" "$r" 2)" "$peak"
