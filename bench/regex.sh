#!/usr/bin/env bash
# Benchmark of the regular expressions: patterns that make a backtracking
# matcher retry every start and every length, on 5 MB of long lines.
#
#   bash bench/regex.sh [--report] [rounds] [vesk-binary]
#                                     (default 21 rounds, a Release build)
#
# Each pattern runs on lines of 1,000 and of 500 characters (5 MB either
# way) with the report written to a file, so that every line is searched,
# on one processor (the last this script may use, or of those BENCH_CPUS
# lists). The two files take turns (bench/rounds.py), long then short in
# one round and short then long in the next, and each run is timed by its
# processor time (user and system, of vesk alone), which the load of the
# machine disturbs far less than the wall time. Each round gives the ratio
# of the time per byte on the long lines to that on the short ones, which
# stays near 1 when the time of a line grows with its length and no
# faster, and near 2 when it grows with its square. Prints the medians,
# the time per byte on the long lines, the median of the rounds' ratios
# and a confidence interval of that median of at least 95%.
#
# Verdict of a pattern: "over" when its median wall time is a second or
# more, or the whole interval lies above 1.3; "ok" when the whole interval
# lies at or below 1.3; otherwise "unsure": the rounds scatter too widely
# to tell (more rounds, or a quieter machine, may). Exit status 1 when a
# pattern is over, else 2 when one is unsure, else 0. With --report the
# table goes into doc/performance.md, section regex.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
. bench/lib.sh
report_start "$@"
set -- "${args[@]}"
rounds=${1:-21}
vesk=${2:-}
# A binary named relative to where the script was started.
[ -n "$vesk" ] && [[ $vesk != /* ]] && vesk=$OLDPWD/$vesk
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
# ranks N: the ranks, among N sorted values, of the bounds of a confidence
# interval of their median of at least 95% (the k-th and (N+1-k)-th, with
# k as large as the binomial distribution allows; the whole range for
# fewer than 6 values).
ranks() {
  awk -v n="$1" 'BEGIN {p = 0.5 ^ n; c = 0; k = 0
    for (i = 0; i < n; i++) {c += p; if (c > 0.025) break; k = i + 1; p = p * (n - i) / (i + 1)}
    if (k < 1) k = 1; print k, n + 1 - k}'
}
read -r low high < <(ranks "$rounds")

note "Lines of 1,000 and of 500 characters, 5 MB each; on processor $cpus; $rounds rounds, the two files" \
  "in turn; the times are medians of the processor time (user and system) of vesk alone, and of the wall time" \
  "for the long lines; ratio is the median of the rounds' ratios, range its confidence interval of at least" \
  "95% (the ratios of ranks $low and $high of $rounds); limit $limit."
row pattern lines "1000 ms" "500 ms" "1000 ms wall" "ns/byte" ratio range matched verdict
status=0
for c in "${cases[@]}"; do
  pattern=${c%|*}
  kind=${c##*|}
  long=$kind"1000.txt" short=$kind"500.txt"
  search "$pattern" "$long"
  matched=$(awk '/^   < [0-9]+ lines matched your selection >$/ {n += $2} END {print n + 0}' "$work/report")
  lsize=$(stat -c %s "$work/$long")
  ssize=$(stat -c %s "$work/$short")
  # One warm-up round, then the rounds: processor and wall time of each file.
  (cd "$work" && python3 "$top/bench/rounds.py" "$((rounds + 1))" "$work/report" -- \
     env DOSDRIVES="D=$work" "${pin[@]}" "$vesk" -x "$pattern" "$long" -- "$work/report" -- \
     env DOSDRIVES="D=$work" "${pin[@]}" "$vesk" -x "$pattern" "$short") | tail -n +2 >"$work/rounds"
  lm=$(cut -d' ' -f1 "$work/rounds" | median)
  sm=$(cut -d' ' -f3 "$work/rounds" | median)
  lw=$(cut -d' ' -f2 "$work/rounds" | median)
  read -r q1 ratio q3 < <(awk -v b="$lsize" -v sb="$ssize" '{printf "%.4f\n", ($1 / b) / ($3 / sb)}' "$work/rounds" |
    sort -g | awk -v lo="$low" -v hi="$high" '{a[NR] = $1} END {print a[lo], a[int((NR + 1) / 2)], a[hi]}')
  verdict=$(awk -v t="$lw" -v q1="$q1" -v q3="$q3" -v lim="$limit" 'BEGIN {
    print (t >= 1000000 || q1 > lim) ? "over" : (q3 <= lim ? "ok" : "unsure")}')
  case $verdict in
    over) status=1 ;;
    unsure) [ $status -eq 0 ] && status=2 ;;
  esac
  shown=$pattern
  [ "$pattern" = "${stars}a\$" ] && shown='.* (62 times) a$'
  row "$(code "$shown")" "$kind" "$(div "$lm" 1000 1)" "$(div "$sm" 1000 1)" "$(div "$lw" 1000 1)" \
    "$(div "$lm" "$(div "$lsize" 1000 3)" 2)" "$(printf '%.2f' "$ratio")" "$(printf '%.2f-%.2f' "$q1" "$q3")" \
    "$matched" "$verdict"
done
table
note "The times include starting the program, reading the file and writing the report." \
  "Exit status $status (0: every pattern ok, 1: one over, 2: one unsure)."
report_finish regex
exit $status
