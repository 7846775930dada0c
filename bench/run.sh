#!/usr/bin/env bash
# Benchmark: vesk against GNU grep (and ripgrep -j1 where installed) on a
# real tree, the Boost headers, with a warm page cache, plus the read floor
# (bench/readfloor.cpp: every file opened and read to its end, nothing
# else). Every program runs on one processor (the last this script may
# use, or of those BENCH_CPUS lists), vesk with VESK_THREADS=1, and the
# output goes to the null device; the times of all four are interleaved.
#
#   bash bench/run.sh [--report] [runs]      (default 5 runs of each search)
#
# Prints, for each search, the median wall time of each program, the ratios
# vesk/grep and vesk/floor, the matching lines each found and vesk's peak
# memory (same processor, one thread); last, the vector paths of the finder,
# the line counting, the text-mode scan and the check of complete names side
# by side. With --report the tables go into doc/performance.md, section
# boost.
#
# Beside it: bench/kernel.sh (the Linux source tree, also on several
# processors), bench/scaling.sh (the kernel tree from one processor to all,
# against a parallel read floor), bench/bigfile.sh (one file of 1 GB),
# bench/flatdir.sh (100,000 files in one directory) and bench/regex.sh.
# shellcheck disable=SC2317  # the time_ functions are called by interleave
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
report_start "$@"
set -- "${args[@]}"
runs=${1:-5}

need_packages /usr/include/boost:libboost-dev /usr/bin/time:time g++:g++

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
corpus=$work/corpus
mkdir -p "$corpus"
cp -r /usr/include/boost "$corpus/boost"
sync  # the copy written back first, so that no write-back runs during the timings

build_vesk vesk_paths
g++ -O2 -o "$work/readfloor" bench/readfloor.cpp
rg=$(command -v rg || true)
pin_cores 1

# name | vesk switches | pattern | grep switches | expect.py mode
searches=(
  "common literal|-r -n|include|-F|exact"
  "medium literal|-r -n|static|-F|exact"
  "rare literal|-r -n|BOOST_ASIO_HAS_IOCP_TIMERS_INTERNAL_SETTINGS_UNUSED|-F|exact"
  "ignoring case|-r -n -i|template|-i -F|icase"
  "regex in lines|-r -n -x|[a-z]+_lock|-E|regex"
  "regex at line start|-r -n -x|^#define [A-Z_]+|-E|regex"
)
# A rare identifier that really occurs a few times in the tree.
rare=$(cd "$corpus" && LC_ALL=C grep -rhoE '\b[a-z][a-z_]{27,39}\b' boost | sort | uniq -c | awk '$1>=2 && $1<=6 {print $2}' | head -1) || true
[ -n "$rare" ] && searches[2]="rare literal|-r -n|$rare|-F|exact"

run_vesk() (cd "$corpus" && DOSDRIVES="D=$corpus" VESK_THREADS=1 "${pin[@]}" "$vesk" "${vsw[@]}" "$pat" '*.*')
time_vesk() { run_vesk; }
time_floor() { "${pin[@]}" "$work/readfloor" "$corpus"; }
time_grep() (cd "$corpus" && LC_ALL=C "${pin[@]}" grep -r -n "${gsw[@]}" -e "$pat" .)
# ripgrep takes regular expressions by default and has no -E.
time_rg() (cd "$corpus" && "${pin[@]}" "$rg" -j1 -n --no-ignore --hidden "${rsw[@]}" -e "$pat" .)
programs=(time_vesk time_floor time_grep)
[ -n "$rg" ] && programs+=(time_rg)

sink=null  # the output onto the null device, for every program
"$work/readfloor" "$corpus" >/dev/null  # warm the page cache
note "The Boost headers, $("$work/readfloor" "$corpus"); every program on processor $cpus, vesk with" \
  "VESK_THREADS=1 (one thread), grep and the floor on one thread, rg with -j1; output onto the null device." \
  "$runs runs each, interleaved, medians in ms; the floor is timed among each search's runs."
row search pattern vesk grep rg floor vesk/grep vesk/floor rg/grep "vesk lines" "grep lines" "expected lines" \
  "vesk peak MiB"
for s in "${searches[@]}"; do
  IFS='|' read -r name vsw pat gsw mode <<<"$s"
  read -ra vsw <<<"$vsw"
  read -ra gsw <<<"$gsw"
  rsw=("${gsw[@]/-E/}")
  [ -z "${rsw[*]}" ] && rsw=()
  read -r v f g r < <(interleave "$runs" "${programs[@]}")
  r=${r:--}
  # vesk's count lines: "   < N lines matched your selection >"
  vcount=$( (run_vesk 2>/dev/null || true) |
           awk '/^   < [0-9]+ lines matched your selection >$/ {n += $2} END {print n + 0}')
  gcount=$(cd "$corpus" && LC_ALL=C grep -r -n "${gsw[@]}" -a -e "$pat" . | wc -l)
  expect=$(python3 bench/expect.py "$corpus" "$mode" "$pat" | cut -d' ' -f1)
  peak=$(cd "$corpus" && DOSDRIVES="D=$corpus" VESK_THREADS=1 peak_kib "${pin[@]}" "$vesk" "${vsw[@]}" "$pat" '*.*')
  row "$name" "$(code "${vsw[@]:2}" "$pat")" "$(div "$v" 1000 1)" "$(div "$g" 1000 1)" "$(div "$r" 1000 1)" \
    "$(div "$f" 1000 1)" "$(div "$v" "$g" 2)" "$(div "$v" "$f" 2)" "$(div "$r" "$g" 2)" "$vcount" "$gcount" \
    "$expect" "$(div "$peak" 1024 1)"
done
table
note "vesk lines is the sum of vesk's per-file counts, grep lines the lines grep -a prints, expected lines" \
  "those vesk should report under its own reading rules (carriage returns dropped, Control-Z ends a file, a" \
  "line of more than 1,024 characters ends its file): vesk's must equal the expected; where grep's differ, it" \
  "is by the lines that lie beyond a long line or a Control-Z."

# The vector paths, in memory over the same headers, on the same processor.
"${pin[@]}" build-bench/bench/vesk_paths "$corpus" >"$work/paths"
mapfile -t table_rows < <(awk '{label = substr($0, 1, 36); sub(/ +$/, "", label); printf "%s", label
  n = split(substr($0, 37), f, " "); for (i = 1; i <= n; i++) printf "\t%s", f[i]; print ""}' "$work/paths")
note "The vector paths of the finder and of the line count side by side, in memory over the same headers" \
  "(bench/paths.cpp), on processor $cpus:"
table
report_finish boost
