# shellcheck shell=bash disable=SC2034
# Shared by the benchmark scripts (sourced, from the top of the tree):
# timing, medians, ratios, the processors to pin to, packages installed
# when missing, the Release build and the cache of generated corpora.

now() { date +%s%N; }
div() { [ "$1" = - ] && echo - || awk -v a="$1" -v b="$2" -v d="$3" 'BEGIN {printf "%.*f", d, a / b}'; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# need_packages COMMAND:PACKAGE...: installs each package whose command
# (or, for a path, file) is missing.
need_packages() {
  local missing=() p
  for p in "$@"; do
    if [[ ${p%%:*} == /* ]]; then [ -e "${p%%:*}" ] && continue
    else command -v "${p%%:*}" >/dev/null && continue
    fi
    missing+=("${p#*:}")
  done
  [ ${#missing[@]} -eq 0 ] && return
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q && apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# build_vesk: the Release build of vesk; sets $vesk.
build_vesk() {
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVESK_TESTS=OFF >/dev/null
  cmake --build build-bench -j"$(nproc)" --target vesk >/dev/null
  vesk=$PWD/build-bench/vesk
}

# pin_cores N: sets $pin to a taskset command that keeps a program on the
# last N processors this script may use, or of those BENCH_CPUS lists (as
# taskset -c takes them: a processor busy with other work skews the
# figures), and $cpus to their list. The pipe that takes the output stays
# free to run anywhere.
pin_cores() {
  pin=() cpus=
  command -v taskset >/dev/null || return 0
  local all
  all=$(echo "${BENCH_CPUS:-$(taskset -pc $$ | sed 's/.*: //')}" | tr ',' '\n' |
        awk -F- '{for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c}')
  if [ "$(wc -l <<<"$all")" -lt "$1" ]; then
    echo "only $(wc -l <<<"$all") processors available" >&2
    exit 2
  fi
  cpus=$(tail -n "$1" <<<"$all" | paste -sd,)
  pin=(taskset -c "$cpus")
}

# The corpora are generated or unpacked once and kept here between runs;
# a corpus counts as present only once its mark NAME.complete is written
# beside it (not inside, where the searches would find it).
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vesk-bench
cached() { [ -e "$cache/$1.complete" ]; }
complete() { touch "$cache/$1.complete"; }

# elapsed COMMAND...: the microseconds COMMAND takes, its output going
# through a pipe (vesk and grep both skip work when they see the null
# device itself).
elapsed() {
  local t0 t1
  t0=$(now)
  { "$@" 2>&1 || true; } | cat >/dev/null
  t1=$(now)
  echo $(( (t1 - t0) / 1000 ))
}

# interleave RUNS FUNCTION...: runs each function once to warm up, then
# RUNS rounds of all of them in turn, and prints the median microseconds of
# each, in order.
interleave() {
  local runs=$1 i f
  shift
  local -a times
  for f in "$@"; do elapsed "$f" >/dev/null; done
  for _ in $(seq "$runs"); do
    i=0
    for f in "$@"; do times[i]+=" $(elapsed "$f")"; i=$((i + 1)); done
  done
  i=0
  for f in "$@"; do
    # shellcheck disable=SC2086
    printf '%s\n' ${times[i]} | median
    i=$((i + 1))
  done | paste -sd' '
}

# peak_kib COMMAND...: the peak resident memory of COMMAND, in KiB.
peak_kib() {
  local f
  f=$(mktemp)
  { /usr/bin/time -o "$f" -f %M "$@" 2>/dev/null || true; } | cat >/dev/null
  tail -1 "$f"
  rm -f "$f"
}

load_average() { cut -d' ' -f1-3 /proc/loadavg; }
