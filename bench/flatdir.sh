#!/usr/bin/env bash
# Benchmark of one flat directory of 100,000 small files (generated once
# into the cache, 8.3 names, 2 to 20 lines each), searched with -n for a
# string none of them holds, by vesk, GNU grep and ripgrep -j1 on the same
# processor, warm cache, output through a pipe, runs interleaved. Prints
# the median times, the cost per file (vesk's also with its spinner on the
# null device rather than the pipe) and vesk's peak memory.
#
#   bash bench/flatdir.sh [runs]   (default 5 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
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

time_vesk() { cd "$dir" && DOSDRIVES="D=$dir" "${pin[@]}" "$vesk" -n "$pat" '*.*'; }
# The spinner, one frame a file on standard error, without the pipe.
time_vesk_quiet() { time_vesk 2>/dev/null; }
time_grep() { cd "$dir" && LC_ALL=C "${pin[@]}" grep -r -n -F -e "$pat" .; }
time_rg() { cd "$dir" && "${pin[@]}" rg -j1 -n --no-ignore --hidden -F -e "$pat" .; }
read -r v q g r < <(interleave "$runs" time_vesk time_vesk_quiet time_grep time_rg)
peak=$(cd "$dir" && DOSDRIVES="D=$dir" peak_kib "${pin[@]}" "$vesk" -n "$pat" '*.*')
searched=$( (time_vesk 2>/dev/null || true) | sed -n 's/^Total files searched: *//p')

bytes=$(find "$dir" -type f -printf '%s\n' | awk '{n += $1} END {print n}')
per() { div "$1" "$count" 2; }
printf '%s files (%s bytes) in one directory, on processor %s; load average %s; %s runs each, medians\n' \
  "$count" "$bytes" "$cpus" "$(load_average)" "$runs"
printf 'vesk searched %s files\n\n' "$searched"
printf '%-12s %9s %10s\n' program ms "µs/file"
printf '%-12s %9s %10s\n' vesk "$(div "$v" 1000 0)" "$(per "$v")" "vesk 2>null" "$(div "$q" 1000 0)" "$(per "$q")" \
  grep "$(div "$g" 1000 0)" "$(per "$g")" rg "$(div "$r" 1000 0)" "$(per "$r")"
printf '\nvesk/grep %s, vesk/rg %s; vesk peak memory %s KiB\n' "$(div "$v" "$g" 2)" "$(div "$v" "$r" 2)" "$peak"
