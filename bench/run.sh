#!/usr/bin/env bash
# Benchmark: vesk against GNU grep (and ripgrep -j1 where installed) on a
# real tree, the Boost headers, with a warm page cache, plus the read floor.
#
#   bash bench/run.sh [runs]      (default 5 runs of each search)
#
# Prints, for each search, the median wall time of each program, the ratios
# vesk/grep and vesk/floor, the matching lines each found and vesk's peak
# memory; last, the vector paths of the finder, the line counting, the
# text-mode scan and the check of complete names side by side.
#
# Beside it: bench/kernel.sh (the Linux source tree, also on several
# cores), bench/bigfile.sh (one file of 1 GB) and bench/flatdir.sh (100,000
# files in one directory).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}

if [ ! -d /usr/include/boost ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q && apt-get install -y -q --no-install-recommends libboost-dev
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
corpus=$work/corpus
mkdir -p "$corpus"
cp -r /usr/include/boost "$corpus/boost"
sync  # the copy written back first, so that no write-back runs during the timings

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVESK_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target vesk vesk_paths >/dev/null
vesk=$PWD/build-bench/vesk
g++ -O2 -o "$work/readfloor" bench/readfloor.cpp
rg=$(command -v rg || true)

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
rare=$(cd "$corpus" && LC_ALL=C grep -rhoE '\b[a-z_]{28,40}\b' boost | sort | uniq -c | awk '$1>=2 && $1<=6 {print $2}' | head -1) || true
[ -n "$rare" ] && searches[2]="rare literal|-r -n|$rare|-F|exact"

. bench/lib.sh  # now, div, median

# Every program runs on the same processor, the last one this script may
# use: the timings then vary far less from run to run, and none of the
# programs (all single-threaded here) gains or loses by it.
pin=()
if command -v taskset >/dev/null; then
  cpu=$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | tail -1 | sed 's/.*-//')
  pin=(taskset -c "$cpu")
fi

run_vesk() { (cd "$corpus" && DOSDRIVES="D=$corpus" "${pin[@]}" "$vesk" $1 "$2" '*.*' >/dev/null 2>/dev/null) || true; }
run_grep() { (cd "$corpus" && LC_ALL=C "${pin[@]}" grep -r -n $1 -e "$2" . >/dev/null) || true; }
# ripgrep takes regular expressions by default and has no -E.
run_rg() { (cd "$corpus" && "${pin[@]}" "$rg" -j1 -n --no-ignore --hidden ${1/-E/} -e "$2" . >/dev/null) || true; }

"$work/readfloor" "$corpus" >/dev/null  # warm the page cache
floor_times=()
for _ in $(seq "$runs"); do
  t0=$(now); "${pin[@]}" "$work/readfloor" "$corpus" >/dev/null; t1=$(now)
  floor_times+=($(( (t1 - t0) / 1000 )))
done
floor=$(printf '%s\n' "${floor_times[@]}" | median)

printf '%s cores%s; %s; %s runs each, medians in ms\n' "$(nproc)" "${cpu:+, all on processor $cpu}" \
  "$("$work/readfloor" "$corpus")" "$runs"
printf 'read floor: %s ms (before the searches; each ratio takes the floor measured among its runs)\n\n' \
  "$(div "$floor" 1000 1)"
printf '%-20s %9s %9s %9s %10s %10s %9s %9s %9s %9s\n' search vesk grep rg vesk/grep vesk/floor "vesk#" "grep#" "expect#" "peak KiB"
for s in "${searches[@]}"; do
  IFS='|' read -r name vsw pat gsw mode <<<"$s"
  vt=(); gt=(); rt=(); ft=()
  run_vesk "$vsw" "$pat"; run_grep "$gsw" "$pat"
  for _ in $(seq "$runs"); do
    t0=$(now); run_vesk "$vsw" "$pat"; t1=$(now); vt+=($(( (t1 - t0) / 1000 )))
    # The floor among the others, so that a slower spell of the machine
    # weighs on all alike.
    t0=$(now); "${pin[@]}" "$work/readfloor" "$corpus" >/dev/null; t1=$(now); ft+=($(( (t1 - t0) / 1000 )))
    t0=$(now); run_grep "$gsw" "$pat"; t1=$(now); gt+=($(( (t1 - t0) / 1000 )))
    if [ -n "$rg" ]; then t0=$(now); run_rg "$gsw" "$pat"; t1=$(now); rt+=($(( (t1 - t0) / 1000 ))); fi
  done
  v=$(printf '%s\n' "${vt[@]}" | median)
  f=$(printf '%s\n' "${ft[@]}" | median)
  g=$(printf '%s\n' "${gt[@]}" | median)
  r=-; [ -n "$rg" ] && r=$(printf '%s\n' "${rt[@]}" | median)
  # vesk's count lines: "   < N lines matched your selection >"
  vcount=$(cd "$corpus" && DOSDRIVES="D=$corpus" "$vesk" $vsw "$pat" '*.*' 2>/dev/null |
           awk '/^   < [0-9]+ lines matched your selection >$/ {n += $2} END {print n + 0}')
  gcount=$(cd "$corpus" && LC_ALL=C grep -r -n $gsw -a -e "$pat" . | wc -l)
  expect=$(python3 bench/expect.py "$corpus" "$mode" "$pat" | cut -d' ' -f1)
  (cd "$corpus" && DOSDRIVES="D=$corpus" /usr/bin/time -o "$work/peak" -f %M "$vesk" $vsw "$pat" '*.*' >/dev/null 2>&1) || true
  peak=$(tail -1 "$work/peak")
  printf '%-20s %9s %9s %9s %10s %10s %9s %9s %9s %9s\n' "$name" "$(div "$v" 1000 1)" "$(div "$g" 1000 1)" "$(div "$r" 1000 1)" \
    "$(div "$v" "$g" 2)" "$(div "$v" "$f" 2)" "$vcount" "$gcount" "$expect" "$peak"
done
cat <<'NOTE'

vesk# is the sum of vesk's per-file counts, grep# the lines grep -a prints, expect# the lines vesk
should report under its own reading rules (carriage returns dropped, Control-Z ends a file, a line of
more than 1,024 characters ends its file): vesk# must equal expect#; where grep# differs, it is by
the lines that lie beyond a long line or a Control-Z.
NOTE

echo
"${pin[@]}" build-bench/bench/vesk_paths "$corpus"
