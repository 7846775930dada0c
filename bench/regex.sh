#!/usr/bin/env bash
# Benchmark of the regular expressions: patterns that make a backtracking
# matcher retry every start and every length, on 5 MB of long lines.
#
#   bash bench/regex.sh [runs] [vesk-binary]   (default 3 runs, a Release build)
#
# Each pattern runs on lines of 1,000 and of 500 characters (5 MB either
# way) with the report written to a file, so that every line is searched.
# Prints the median wall times, the time per byte on the long lines, and
# their ratio to the time per byte on the short ones, which stays near 1
# when the time per line grows with the line's length and no faster. A
# pattern is over when it takes a second or more, or the ratio exceeds 1.3;
# the exit status is then 1.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
vesk=${2:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ -z "$vesk" ]; then
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVESK_TESTS=OFF >/dev/null
  cmake --build build-bench -j"$(nproc)" --target vesk >/dev/null
  vesk=$PWD/build-bench/vesk
fi

bytes=5000000
# lines KIND LENGTH: 5 MB of lines of LENGTH characters into KIND<LENGTH>.txt
# (an 8.3 name). ab: "abab..."; aa: "aaaa..."; xab: "x" and then "abab...".
lines() {
  local kind=$1 length=$2
  awk -v kind="$kind" -v n="$length" -v total="$bytes" 'BEGIN {
    unit = kind == "aa" ? "a" : "ab"
    s = ""
    while (length(s) < n) s = s unit
    if (kind == "xab") s = "x" s
    s = substr(s, 1, n)
    for (i = 0; i < total / (n + 1); i++) print s
  }' >"$work/$kind$length.txt"
}
for kind in ab aa xab; do
  lines "$kind" 1000
  lines "$kind" 500
done

stars=$(printf '.*%.0s' $(seq 62))
# pattern | lines
cases=(
  "[ab]*[ab]*[ab]*[ab]*[ab]*[ab]*a\$|ab"
  "${stars}a\$|ab"
  ".*[cd]|ab"
  "a*a*a*a*a*[b]|ab"
  "a*a*a*a*a*[b]|aa"
  ".*.*.*.*.*.*[x]|ab"
  "a*[b]|ab"
  "a*[b]|aa"
  ".*.*.*x|xab"
)

pin=()
if command -v taskset >/dev/null; then
  cpu=$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | tail -1 | sed 's/.*-//')
  pin=(taskset -c "$cpu")
fi

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# time PATTERN FILE: the median microseconds of a search of FILE.
time_one() {
  local t=() t0 t1
  for _ in $(seq "$runs"); do
    t0=$(now)
    (cd "$work" && DOSDRIVES="D=$work" "${pin[@]}" "$vesk" -x "$1" "$2" >"$work/report" 2>/dev/null) || true
    t1=$(now)
    t+=($(( (t1 - t0) / 1000 )))
  done
  printf '%s\n' "${t[@]}" | median
}

printf '%s runs each, medians; lines of 1,000 and of 500 characters, 5 MB each\n\n' "$runs"
printf '%-34s %-5s %10s %10s %12s %8s %8s %s\n' pattern lines "1000 ms" "500 ms" "ns/byte" ratio matched verdict
status=0
for c in "${cases[@]}"; do
  pattern=${c%|*}
  kind=${c##*|}
  long=$(time_one "$pattern" "$kind"1000.txt)
  (cd "$work" && DOSDRIVES="D=$work" "$vesk" -x "$pattern" "$kind"1000.txt >"$work/report" 2>/dev/null) || true
  matched=$(awk '/^   < [0-9]+ lines matched your selection >$/ {n += $2} END {print n + 0}' "$work/report")
  short=$(time_one "$pattern" "$kind"500.txt)
  size=$(stat -c %s "$work/$kind"1000.txt)
  short_size=$(stat -c %s "$work/$kind"500.txt)
  read -r per ratio verdict < <(awk -v l="$long" -v s="$short" -v b="$size" -v sb="$short_size" 'BEGIN {
    per = l * 1000 / b
    ratio = s > 0 ? per / (s * 1000 / sb) : 0
    printf "%.2f %.2f %s\n", per, ratio, (l < 1000000 && ratio <= 1.3) ? "ok" : "over"
  }')
  [ "$verdict" = ok ] || status=1
  shown=$pattern
  [ "$pattern" = "${stars}a\$" ] && shown='.* (62 times) a$'
  printf '%-34s %-5s %10.1f %10.1f %12s %8s %8s %s\n' "$shown" "$kind" "$(awk -v t="$long" 'BEGIN {print t / 1000}')" \
    "$(awk -v t="$short" 'BEGIN {print t / 1000}')" "$per" "$ratio" "$matched" "$verdict"
done
exit $status
