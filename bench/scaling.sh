#!/usr/bin/env bash
# Benchmark of the search on several processors: the Linux 6.1 source tree
# (as bench/kernel.sh installs and unpacks it) searched by vesk -r -n and by
# ripgrep, both pinned to the first N processors this script may use (0 to
# N-1 on a machine of its own), for N = 1, 2, 3, 5, 8 and all of them, and
# beside them a floor: bench/walkfloor.c, which walks the tree on N threads
# and reads every file to its end, matching nothing.
#
#   bash bench/scaling.sh [--report] [runs]   (default 5 runs)
#
# vesk runs with VESK_THREADS=N, rg as rg -jN --no-config -L -uuu -n (-L
# follows links as vesk does, -uuu reads hidden, ignored and binary files),
# the floor as walkfloor -j N; last, vesk and rg at their own defaults
# (no VESK_THREADS, no -j) on all processors. Warm cache, the output
# through a pipe (vesk and grep spare work when they see the null device),
# the three programs taking turns, medians of the runs. Beside the timed
# runs of each row, one more run of vesk has its standard output, standard
# error and exit status compared with those of a run with VESK_THREADS=1,
# byte for byte (status 1 where one differs). Prints, per N and search, the times, vesk/rg, vesk/floor,
# rg/floor and vesk's peak memory; plots the ratios over N with gnuplot
# (an SVG). With --report the table goes into doc/performance.md, section
# scaling, the plot into doc/scaling.svg, and the short summary into
# README.md between <!-- performance:begin --> and <!-- performance:end -->
# where it has them.
# shellcheck disable=SC2317  # the time_ functions are called by interleave
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
report_start "$@"
set -- "${args[@]}"
runs=${1:-5}

need_packages rg:ripgrep /usr/bin/time:time gnuplot:gnuplot-nox gcc:gcc
kernel_tree
build_vesk
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
walkfloor=$PWD/build-bench/walkfloor
gcc -O2 -pthread -o "$walkfloor" bench/walkfloor.c

all=$(usable_cpus | wc -l)
counts=()
for n in 1 2 3 5 8 "$all"; do
  [ "$n" -le "$all" ] && [[ " ${counts[*]} " != *" $n "* ]] && counts+=("$n")
done
# vesk's own choice without VESK_THREADS: a thread for each processor it
# may use, at most 64.
default_threads=$(( all < 64 ? all : 64 ))

# name | vesk switches | pattern | ripgrep switches
searches=(
  "rare literal||kthread_freezable_should_stop|"
  "common literal||return|"
  "ignoring case|-i|mutex|-i"
  "regex|-x|[a-z]+_lock|"
  "no match||zqxjkvbnmw|"
)

# threads: VESK_THREADS and -j (empty: each program's default).
run_vesk() (
  cd "$tree" &&
    env -u VESK_THREADS DOSDRIVES="D=$tree" ${threads:+"VESK_THREADS=$threads"} "${pin[@]}" "$vesk" -r -n "${vsw[@]}" "$pat" '*.*'
)
run_rg() (cd "$tree" && "${pin[@]}" rg ${threads:+-j"$threads"} --no-config -L -uuu -n "${rsw[@]}" -e "$pat" .)
# The timed runs write through a pipe, as ripgrep's do; a run beside them
# has each stream of vesk compared, as it comes through its pipe, with that
# of the run on one thread: one line a stream into $work/checks.
time_vesk() { run_vesk; }
check_vesk() {
  { { run_vesk 2>&3 | cmp -s - "$work/ref$k.out"
      echo "$label out ${PIPESTATUS[0]} ${PIPESTATUS[1]}" >>"$work/checks"
    } 3>&1 1>&4 | cmp -s - "$work/ref$k.err"
    echo "$label err - ${PIPESTATUS[1]}" >>"$work/checks"
  } 4>&1
}
time_rg() { run_rg; }
time_floor() { "${pin[@]}" "$walkfloor" -j "${threads:-$all}" "$tree"; }

# The output of one thread, for each search.
pin_cores --first 1
threads=1
for k in "${!searches[@]}"; do
  IFS='|' read -r name vsw pat rsw <<<"${searches[k]}"
  read -ra vsw <<<"$vsw"
  run_vesk >"$work/ref$k.out" 2>"$work/ref$k.err" && echo 0 >"$work/ref$k.status" || echo $? >"$work/ref$k.status"
done
files=$(sed -n 's/^Total files searched: *//p' "$work/ref4.out")
floor_files=$("$walkfloor" -j "$all" "$tree")

# measure N: one row a search, vesk and rg on the first N processors with
# N threads, or with "default" at their defaults on all of them.
measure() {
  local n=$1 shown
  if [ "$n" = default ]; then
    pin_cores --first "$all"; threads=
    shown="$all, defaults"
  else
    pin_cores --first "$n"; threads=$n
    shown=$n
  fi
  for k in "${!searches[@]}"; do
    IFS='|' read -r name vsw pat rsw <<<"${searches[k]}"
    read -ra vsw <<<"$vsw"
    read -ra rsw <<<"$rsw"
    label="$n/$k"
    read -r v r f < <(interleave "$runs" time_vesk time_rg time_floor)
    check_vesk >/dev/null || true
    peak=$(cd "$tree" && peak_kib env -u VESK_THREADS DOSDRIVES="D=$tree" ${threads:+"VESK_THREADS=$threads"} \
           "${pin[@]}" "$vesk" -r -n "${vsw[@]}" "$pat" '*.*')
    row "$shown" "$name" "$(code "${vsw[@]}" "$pat")" "${threads:-$default_threads}" "$(div "$v" 1000000 3)" \
      "$(div "$r" 1000000 3)" "$(div "$f" 1000000 3)" "$(div "$v" "$r" 2)" "$(div "$v" "$f" 2)" "$(div "$r" "$f" 2)" \
      "$(div "$peak" 1024 1)"
    printf '%s %s %s %s %s %s\n' "$n" "$k" "$v" "$r" "$f" "$peak" >>"$work/figures"
  done
}

note "The kernel tree: vesk searched $files files, the floor read $floor_files (each directory once, by device" \
  "and inode, where vesk and rg -L enter a directory again through each link to it that does not lead back" \
  "onto their way). N processors are the first N of the processors this script may use ($(usable_cpus |
  paste -sd' ')), through taskset -c; $runs runs each, vesk, rg and the floor in turn, medians; times in seconds."
row N search pattern "vesk threads" "vesk s" "rg s" "floor s" vesk/rg vesk/floor rg/floor "vesk peak MiB"
for n in "${counts[@]}"; do measure "$n"; done
measure default
table

# Every run of vesk against the run on one thread.
status=0
checked=$(awk '$2 == "out"' "$work/checks" | wc -l)
differ=$(awk -v d="$work" '{k = $1; sub(/.*\//, "", k)
  if ($4 != 0) {print; next}
  if ($2 == "out") {getline s < (d "/ref" k ".status"); close(d "/ref" k ".status"); if ($3 != s) print}}' "$work/checks")
if [ -z "$differ" ]; then
  note "Every one of the $checked runs of vesk checked, one beside the timed runs of each row, wrote the" \
    "standard output and standard error, byte for byte, and ended with the exit status of the run with" \
    "VESK_THREADS=1."
else
  note "Runs of vesk that differ from the run with VESK_THREADS=1 (N/search, stream, exit status, cmp status):" \
    "$(echo "$differ" | paste -sd';')."
  status=1
fi
note "The default row runs vesk without VESK_THREADS (it then takes $default_threads threads on $all processors)" \
  "and rg without -j; the floor there takes -j $all."

# The plot: vesk/rg, vesk/floor and rg/floor over N, a line a search.
plot=build-bench/scaling.svg
[ "$report" = 1 ] && plot=doc/scaling.svg
for k in "${!searches[@]}"; do
  awk -v k="$k" '$1 != "default" && $2 == k {print $1, $3 / $4, $3 / $5, $4 / $5}' "$work/figures" >"$work/plot$k"
done
{
  echo "set terminal svg size 1200,420 font 'sans,12' background '#ffffff'"
  echo "set output '$plot'"
  echo "set multiplot layout 1,3 title 'Kernel tree, N processors: medians of $runs runs ($report_date, $report_commit)'"
  echo "set xlabel 'processors and threads (N)'; set grid; set key top left opaque; set xrange [0.5:$all.5]"
  echo "set xtics ($(printf '%s,' "${counts[@]}" | sed 's/,$//'))"
  for panel in "2:vesk / rg" "3:vesk / floor" "4:rg / floor"; do
    echo "set title '${panel#*:}'; set yrange [0:*]"
    printf 'plot 1 with lines lc "gray" notitle'
    for k in "${!searches[@]}"; do
      printf ", '%s' using 1:%s with linespoints title '%s'" "$work/plot$k" "${panel%%:*}" "${searches[k]%%|*}"
    done
    echo
  done
  echo "unset multiplot"
} >"$work/plot.gp"
gnuplot "$work/plot.gp"
[ "$report" = 1 ] && note "![vesk/rg, vesk/floor and rg/floor over N, a line a search](scaling.svg)"
echo "plot: $plot"
report_finish scaling

# The summary for README.md: vesk against rg on one processor and on all.
if [ "$report" = 1 ]; then
  summary=$work/summary
  {
    echo "Medians of $runs interleaved runs on the Linux 6.1 source tree ($files files): \`vesk -r -n\` against"
    echo "\`rg -L -uuu -n\` on the same processors, by \`$report_command\` on $report_date, commit"
    echo "$report_commit, $all processors. How they are made, every figure and the history: [doc/performance.md](doc/performance.md)."
    echo
    echo "| search | 1 processor: vesk s | vesk/rg | $all processors: vesk s | vesk/rg | vesk/floor | defaults: vesk/rg |"
    echo "|---|---|---|---|---|---|---|"
    for k in "${!searches[@]}"; do
      awk -v k="$k" -v all="$all" -v name="${searches[k]%%|*}" '$2 == k {v[$1] = $3; r[$1] = $4; f[$1] = $5}
        END {printf "| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", name, v[1] / 1e6, v[1] / r[1],
               v[all] / 1e6, v[all] / r[all], v[all] / f[all], v["default"] / r["default"]}' "$work/figures"
    done
  } >"$summary"
  readme_summary "$summary"
fi
exit $status
