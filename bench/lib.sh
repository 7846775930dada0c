# shellcheck shell=bash disable=SC2034
# Shared by the benchmark scripts (sourced, from the top of the tree):
# timing, medians, ratios, the processors to pin to, packages installed
# when missing, the Release build, the cache of generated corpora and the
# report each script prints and, with --report, writes into its section of
# doc/performance.md.

now() { date +%s%N; }
div() { if [ "$1" = - ] || [ "$2" = - ]; then echo -; else awk -v a="$1" -v b="$2" -v d="$3" 'BEGIN {printf "%.*f", d, a / b}'; fi; }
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

# build_vesk [TARGET...]: the Release build of vesk (and of the targets
# named), on at most 8 jobs, as the machine may be shared; sets $vesk.
build_vesk() {
  local jobs
  jobs=$(nproc)
  [ "$jobs" -gt 8 ] && jobs=8
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVESK_TESTS=OFF >/dev/null
  cmake --build build-bench -j"$jobs" --target vesk "$@" >/dev/null
  vesk=$PWD/build-bench/vesk
}

# usable_cpus: the processors this script may use, or those BENCH_CPUS
# lists (as taskset -c takes them), one a line.
usable_cpus() {
  echo "${BENCH_CPUS:-$(taskset -pc $$ | sed 's/.*: //')}" | tr ',' '\n' |
    awk -F- '{for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c}'
}

# pin_cores [--first] N: sets $pin to a taskset command that keeps a
# program on the last N processors of usable_cpus, or with --first on the
# first N, and $cpus to their list (BENCH_CPUS keeps the programs off a
# processor busy with other work, which skews the figures). The pipe that
# takes the output stays free to run anywhere.
pin_cores() {
  local pick=tail
  [ "$1" = --first ] && { pick="head"; shift; }
  pin=() cpus=
  command -v taskset >/dev/null || { echo "taskset is missing (util-linux)" >&2; exit 2; }
  local all
  all=$(usable_cpus)
  if [ "$(wc -l <<<"$all")" -lt "$1" ]; then
    echo "only $(wc -l <<<"$all") processors available" >&2
    exit 2
  fi
  cpus=$("$pick" -n "$1" <<<"$all" | paste -sd,)
  pin=(taskset -c "$cpus")
}

# The corpora are generated or unpacked once and kept here between runs;
# a corpus counts as present only once its mark NAME.complete is written
# beside it (not inside, where the searches would find it).
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vesk-bench
cached() { [ -e "$cache/$1.complete" ]; }
complete() { touch "$cache/$1.complete"; }

# kernel_tree: the Linux 6.1 source tree (Debian's linux-source-6.1,
# installed when missing), unpacked once into the cache; sets $tree.
kernel_tree() {
  local source=/usr/src/linux-source-6.1.tar.xz
  need_packages "$source:linux-source-6.1"
  if ! cached linux-source-6.1; then
    mkdir -p "$cache"
    rm -rf "$cache/linux-source-6.1" "$cache/unpack"
    mkdir "$cache/unpack"
    tar -xJf "$source" -C "$cache/unpack"
    mv "$cache/unpack/linux-source-6.1" "$cache/linux-source-6.1"
    rmdir "$cache/unpack"
    complete linux-source-6.1
  fi
  tree=$cache/linux-source-6.1
}

# elapsed COMMAND...: the microseconds COMMAND takes, its output going
# through a pipe (vesk and grep both skip work when they see the null
# device itself), or with sink=null set onto the null device.
elapsed() {
  local t0 t1
  t0=$(now)
  if [ "${sink:-pipe}" = null ]; then
    "$@" >/dev/null 2>&1 || true
  else
    { "$@" 2>&1 || true; } | cat >/dev/null
  fi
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

# --- Reports ------------------------------------------------------------
# A script calls report_start with its arguments first, adds what it found
# with row and table (and note, block), and calls report_finish NAME last.
# Everything goes to the terminal; with --report (report=1) the same goes,
# as Markdown, between <!-- bench:NAME:begin --> and <!-- bench:NAME:end -->
# in doc/performance.md, replacing what stood there, under a line that says
# when, on what commit and machine, under what load and by what command the
# figures were made. Nothing in a section is written by hand.

performance_doc=doc/performance.md

# commit_id: the commit measured, "-dirty" when the tree has changes other
# than in the documents the reports write.
commit_id() {
  local id
  id=$(git rev-parse --short HEAD 2>/dev/null) || { echo "no commit"; return; }
  [ -n "$(git status --porcelain -- . ':!doc/performance.md' ':!doc/scaling.svg' ':!README.md' 2>/dev/null)" ] &&
    id+=-dirty
  echo "$id"
}

# machine: processor count and model, and the kernel.
machine() {
  printf '%s processors (%s), Linux %s' "$(grep -c '^processor' /proc/cpuinfo)" \
    "$(sed -n 's/^model name[[:space:]]*: *//p' /proc/cpuinfo | head -1)" "$(uname -r)"
}

# report_start ARG...: the script's own arguments; remembers the command,
# the date, the commit and the load average before the run, sets report=1
# where --report is among them, and leaves the others in $args.
report_start() {
  report_command="bash bench/$(basename "$0")"
  [ $# -gt 0 ] && report_command+=$(printf ' %q' "$@")
  report='' args=()
  local a
  for a in "$@"; do
    if [ "$a" = --report ]; then report=1; else args+=("$a"); fi
  done
  [ -n "${BENCH_CPUS:-}" ] && report_command="BENCH_CPUS=$BENCH_CPUS $report_command"
  report_date=$(date -u '+%Y-%m-%d %H:%M UTC')
  report_commit=$(commit_id)
  report_load=$(load_average)
  report_body=$(mktemp)
  table_rows=()
}

# row FIELD...: a row of the table being made, the first one its heading.
# A field may hold `code`, shown as it stands on the terminal.
row() { local IFS=$'\t'; table_rows+=("$*"); }

# code WORD...: the words as a Markdown code span, for a field of a row.
code() { printf '`%s`' "$*"; }

# table: prints the rows aligned and adds them to the report as a Markdown
# table; then starts a new table.
table() {
  printf '%s\n' "${table_rows[@]}" | tr -d '`' | awk -F'\t' '
    {for (i = 1; i <= NF; i++) {cell[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i)}
     if (NF > n) n = NF}
    END {for (r = 1; r <= NR; r++) {line = ""
           for (i = 1; i <= n; i++) line = line sprintf(i == 1 ? "%-*s" : "  %*s", w[i], cell[r, i])
           print line}}'
  printf '%s\n' "${table_rows[@]}" | awk -F'\t' '
    {line = "|"; for (i = 1; i <= NF; i++) line = line " " $i " |"; print line}
    NR == 1 {line = "|"; for (i = 1; i <= NF; i++) line = line "---|"; print line}' >>"$report_body"
  echo >>"$report_body"
  table_rows=()
}

# note TEXT...: a paragraph of the report.
note() {
  printf '%s\n' "$*" | tr -d '`'
  printf '%s\n\n' "$*" >>"$report_body"
}

# block FILE: text printed as it stands, and kept so in the report.
block() {
  cat "$1"
  { echo '```'; cat "$1"; echo '```'; echo; } >>"$report_body"
}

# replace_section FILE NAME CONTENT: puts the text of file CONTENT between
# the lines <!-- NAME:begin --> and <!-- NAME:end --> of FILE, in place of
# what was there; status 1, FILE unchanged, when either line is missing.
replace_section() {
  local file=$1 begin="<!-- $2:begin -->" end="<!-- $2:end -->"
  grep -qxF -- "$begin" "$file" 2>/dev/null && grep -qxF -- "$end" "$file" || return 1
  awk -v b="$begin" -v e="$end" -v c="$3" '
    $0 == b {print; while ((getline line < c) > 0) print line; skip = 1; next}
    $0 == e {skip = 0}
    !skip' "$file" >"$file.new" && mv "$file.new" "$file"
}

# report_finish NAME: prints when and how the figures were made and, with
# --report, writes the report into its section of doc/performance.md (at
# the end of the document, markers and all, where it has none yet).
report_finish() {
  local name=bench:$1 section stamp
  stamp="Written by \`$report_command\` on $report_date, commit $report_commit; $(machine); load average $report_load before, $(load_average) after."
  echo
  printf '%s\n' "$stamp" | tr -d '`'
  if [ "${report:-}" = 1 ]; then
    section=$(mktemp)
    { printf '%s\n\n' "$stamp"; sed '${/^$/d}' "$report_body"; } >"$section"
    if ! replace_section "$performance_doc" "$name" "$section"; then
      { echo; echo "<!-- $name:begin -->"; cat "$section"; echo "<!-- $name:end -->"; } >>"$performance_doc"
    fi
    echo "written into $performance_doc, section $name"
    rm -f "$section"
  fi
  rm -f "$report_body"
}

# readme_summary CONTENT: puts the text of file CONTENT between the lines
# <!-- performance:begin --> and <!-- performance:end --> of README.md, or,
# where it has none, says so and leaves README.md as it is.
readme_summary() {
  if replace_section README.md performance "$1"; then
    echo "summary written into README.md, between <!-- performance:begin --> and <!-- performance:end -->"
  else
    echo "README.md has no lines <!-- performance:begin --> and <!-- performance:end -->: left unchanged"
  fi
}
