#!/usr/bin/env bash
# Benchmark on the Linux 6.1 source tree (Debian's linux-source-6.1,
# installed when missing and unpacked once into the cache): vesk -r -n
# beside GNU grep and ripgrep, warm cache, output through a pipe, runs
# interleaved, medians.
#
#   bash bench/kernel.sh [--report] [--cores N] [runs]
#                                      (default one processor, 5 runs)
#
# Every program runs on the same N processors (the last ones this script
# may use, or of those BENCH_CPUS lists): ripgrep with -jN, vesk with
# VESK_THREADS=N in its environment (grep has one thread whatever N is).
# With N above 1, vesk's output is also compared byte for byte with its
# output under VESK_THREADS=1. Prints the median times (vesk's also with
# its spinner on the null device rather than the pipe), the ratios
# vesk/grep and vesk/rg, the matching lines each program found and vesk's
# peak memory (same processors, same threads). With --report the table
# goes into doc/performance.md, section kernel-N.
# shellcheck disable=SC2317  # the time_ functions are called by interleave
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
report_start "$@"
set -- "${args[@]}"

cores=1
while [ $# -gt 0 ]; do
  case $1 in
    --cores) cores=${2:?--cores needs a number}; shift 2 ;;
    --cores=*) cores=${1#--cores=}; shift ;;
    *) break ;;
  esac
done
runs=${1:-5}

need_packages rg:ripgrep /usr/bin/time:time
kernel_tree
build_vesk
pin_cores "$cores"

# name | vesk switches | pattern | grep and ripgrep switches
searches=(
  "rare literal|-r -n|kthread_freezable_should_stop|-F"
  "common literal|-r -n|return|-F"
  "ignoring case|-r -n -i|mutex|-i -F"
  "regex|-r -n -x|[a-z]+_lock|-E"
  "no match|-r -n|zqxjkvbnmw|-F"
)

# Each program in the tree, with the switches and pattern it is given;
# vesk takes VESK_THREADS from $threads.
threads=$cores
run_vesk() (cd "$tree" && DOSDRIVES="D=$tree" VESK_THREADS=$threads "${pin[@]}" "$vesk" "$@" '*.*')
run_grep() (cd "$tree" && LC_ALL=C "${pin[@]}" grep "$@" .)
# ripgrep takes regular expressions by default and has no -E; --no-ignore
# and --hidden make it read the files the others read.
run_rg() (cd "$tree" && "${pin[@]}" rg -j"$cores" --no-ignore --hidden "$@" .)
time_vesk() { run_vesk "${vsw[@]}" "$pat"; }
# The spinner, one frame a file on standard error, without the pipe.
time_vesk_quiet() { run_vesk "${vsw[@]}" "$pat" 2>/dev/null; }
time_grep() { run_grep -r -n "${gsw[@]}" -e "$pat"; }
time_rg() { run_rg -n "${rsw[@]}" -e "$pat"; }
vesk_lines() { awk '/^   < [0-9]+ lines matched your selection >$/ {n += $2} END {print n + 0}'; }

files=$(run_vesk -r zqxjkvbnmw 2>/dev/null | sed -n 's/^Total files searched: *//p' || true)
note "The kernel tree: $(find "$tree" -type f | wc -l) regular files, $(find -L "$tree" -type f 2>/dev/null | wc -l)" \
  "with the links followed; vesk searched $files. Every program on processor(s) $cpus; vesk with VESK_THREADS=$cores," \
  "rg with -j$cores, grep on one thread. $runs runs each, medians."
heading=(search pattern "vesk s" "vesk 2>null s" "grep s" "rg -j$cores s" vesk/grep vesk/rg "vesk lines" "grep lines"
         "rg lines" "grep -R lines" "vesk peak MiB")
[ "$cores" -gt 1 ] && heading+=("output as 1 thread")
row "${heading[@]}"
status=0
for s in "${searches[@]}"; do
  IFS='|' read -r name vsw pat gsw <<<"$s"
  read -ra vsw <<<"$vsw"
  read -ra gsw <<<"$gsw"
  rsw=("${gsw[@]/-E/}")
  [ -z "${rsw[*]}" ] && rsw=()
  read -r v q g r < <(interleave "$runs" time_vesk time_vesk_quiet time_grep time_rg)
  # Lines in binary files count too (-a), so that the counts compare.
  vcount=$( (run_vesk "${vsw[@]}" "$pat" 2>/dev/null || true) | vesk_lines)
  gcount=$( (run_grep -r -n -a "${gsw[@]}" -e "$pat" || true) | wc -l)
  rcount=$( (run_rg -n -a "${rsw[@]}" -e "$pat" || true) | wc -l)
  Rcount=$( (run_grep -R -n -a "${gsw[@]}" -e "$pat" 2>/dev/null || true) | wc -l)
  peak=$(cd "$tree" && DOSDRIVES="D=$tree" VESK_THREADS=$threads peak_kib "${pin[@]}" "$vesk" "${vsw[@]}" "$pat" '*.*')
  fields=("$name" "$(code "${vsw[@]:2}" "$pat")" "$(div "$v" 1000000 2)" "$(div "$q" 1000000 2)" "$(div "$g" 1000000 2)"
          "$(div "$r" 1000000 2)" "$(div "$v" "$g" 2)" "$(div "$v" "$r" 2)" "$vcount" "$gcount" "$rcount" "$Rcount"
          "$(div "$peak" 1024 1)")
  if [ "$cores" -gt 1 ]; then
    (run_vesk "${vsw[@]}" "$pat" >"$cache/out.n" 2>"$cache/err.n" || true)
    (threads=1; run_vesk "${vsw[@]}" "$pat" >"$cache/out.1" 2>"$cache/err.1" || true)
    if cmp -s "$cache/out.n" "$cache/out.1" && cmp -s "$cache/err.n" "$cache/err.1"; then
      fields+=(yes)
    else
      fields+=(NO); status=1
    fi
    rm -f "$cache"/out.[1n] "$cache"/err.[1n]
  fi
  row "${fields[@]}"
done
table
note "vesk writes its standard output and its standard error (the spinner) through a pipe; 2>null is vesk" \
  "with its standard error on the null device. vesk lines is the sum of vesk's per-file counts, grep and rg" \
  "lines those grep -r -a and rg -a print (neither follows a symbolic link below the start), grep -R lines" \
  "those grep -R -a prints, following links as vesk does. Where vesk's and grep -R's differ, it is by the" \
  "lines that lie beyond a line of more than 1,024 characters or a Control-Z, both of which end a file" \
  "for vesk, and by directories too deep for a DOS path."
report_finish "kernel-$cores"
exit $status
