#!/usr/bin/env bash
# Benchmark of the regular expressions: patterns that make a backtracking
# matcher retry every start and every length, on 5 MB of long lines.
#
#   bash bench/regex.sh [--report] [rounds] [vesk-binary]
#                                     (default 15 rounds, a Release build)
#
# Each pattern runs on lines of 1,000 and of 500 characters (5 MB either
# way) with the report written to a file, so that every line is searched,
# on one processor (the last this script may use, or of those BENCH_CPUS
# lists). The two files take turns, long then short in one round and
# short then long in the next, so that a slow spell of the machine weighs
# on both alike; each round gives the ratio of the time per byte on the
# long lines to that on the short ones, which stays near 1 when the time of
# a line grows with its length and no faster, and near 2 when it grows
# with its square. Prints the median times, the time per byte on the long
# lines, the median of the rounds' ratios and their quartiles.
#
# Verdict of a pattern: "over" when its median time is a second or more,
# or three quarters of the rounds give a ratio above 1.3; "ok" when three
# quarters give at most 1.3; otherwise "unsure": the rounds scatter too
# widely to tell (more rounds, or a quieter machine, may). Exit status 1
# when a pattern is over, else 2 when one is unsure, else 0. With --report
# the table goes into doc/performance.md, section regex.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
report_start "$@"
set -- "${args[@]}"
rounds=${1:-15}
vesk=${2:-}
limit=1.3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -n "$vesk" ] || build_vesk
pin_cores 1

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

# search PATTERN FILE: one search, the report into $work/report.
search() { (cd "$work" && DOSDRIVES="D=$work" "${pin[@]}" "$vesk" -x "$1" "$2" >"$work/report" 2>/dev/null) || true; }
# timed PATTERN FILE: the microseconds of one search.
timed() {
  local t0 t1
  t0=$(now)
  search "$1" "$2"
  t1=$(now)
  echo $(( (t1 - t0) / 1000 ))
}
# quartiles: the first quartile, the median and the third of numbers, one a line.
quartiles() {
  sort -g | awk '{a[NR] = $1} END {q1 = int((NR + 3) / 4); q3 = NR + 1 - q1
    print a[q1], a[int((NR + 1) / 2)], a[q3]}'
}

note "Lines of 1,000 and of 500 characters, 5 MB each; on processor $cpus; $rounds rounds, the two files" \
  "in turn; medians, and the quartiles of the rounds' ratios (limit $limit)."
row pattern lines "1000 ms" "500 ms" "ns/byte" ratio "quartiles" matched verdict
status=0
for c in "${cases[@]}"; do
  pattern=${c%|*}
  kind=${c##*|}
  long=$kind"1000.txt" short=$kind"500.txt"
  search "$pattern" "$long"
  matched=$(awk '/^   < [0-9]+ lines matched your selection >$/ {n += $2} END {print n + 0}' "$work/report")
  search "$pattern" "$short"
  lsize=$(stat -c %s "$work/$long")
  ssize=$(stat -c %s "$work/$short")
  lt=() st=() ratios=()
  for i in $(seq "$rounds"); do
    if [ $((i % 2)) -eq 1 ]; then l=$(timed "$pattern" "$long"); s=$(timed "$pattern" "$short")
    else s=$(timed "$pattern" "$short"); l=$(timed "$pattern" "$long")
    fi
    lt+=("$l") st+=("$s")
    ratios+=("$(awk -v l="$l" -v s="$s" -v b="$lsize" -v sb="$ssize" 'BEGIN {printf "%.3f", (l / b) / (s / sb)}')")
  done
  lm=$(printf '%s\n' "${lt[@]}" | median)
  sm=$(printf '%s\n' "${st[@]}" | median)
  read -r q1 ratio q3 < <(printf '%s\n' "${ratios[@]}" | quartiles)
  verdict=$(awk -v t="$lm" -v q1="$q1" -v q3="$q3" -v lim="$limit" 'BEGIN {
    print (t >= 1000000 || q1 > lim) ? "over" : (q3 <= lim ? "ok" : "unsure")}')
  case $verdict in
    over) status=1 ;;
    unsure) [ $status -eq 0 ] && status=2 ;;
  esac
  shown=$pattern
  [ "$pattern" = "${stars}a\$" ] && shown='.* (62 times) a$'
  row "$(code "$shown")" "$kind" "$(div "$lm" 1000 1)" "$(div "$sm" 1000 1)" "$(div "$lm" "$(div "$lsize" 1000 3)" 2)" \
    "$(printf '%.2f' "$ratio")" "$(printf '%.2f-%.2f' "$q1" "$q3")" "$matched" "$verdict"
done
table
note "The times include starting the program, reading the file and writing the report." \
  "Exit status $status (0: every pattern ok, 1: one over, 2: one unsure)."
report_finish regex
exit $status
