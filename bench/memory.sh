#!/usr/bin/env bash
# Benchmark of vesk's peak memory on several threads, in the two cases
# that held the most: (1) 600 files of 5,200 matching lines each, the
# report written into a file (vesk -r -n hit 'q\*.txt' >out.txt); (2) a
# first file whose report streams (209,720 matching lines of 100 bytes)
# while 159 files of 2,400 such lines fill the reports in flight, in a tree
# that also lists 82,000 names of 255 bytes (100 directories of 500 before
# them, 64 after). Both are generated once into the cache. For each case,
# the peak resident memory (/usr/bin/time -f %M) of vesk with VESK_THREADS
# from 1 to 64, and that the report is the same as one thread's.
#
#   bash bench/memory.sh [--report]
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
report_start "$@"
set -- "${args[@]}"

need_packages /usr/bin/time:time python3:python3
build_vesk
mkdir -p "$cache"
if ! cached memory; then
  rm -rf "$cache/memory"
  python3 - "$cache/memory" <<'PY'
import os, sys
root = sys.argv[1]
line = "hit line of the report with some text\n"
os.makedirs(f"{root}/many/q")
for i in range(600):
    open(f"{root}/many/q/f{i:03d}.txt", "w").write(line * 5200)
hit = "hit " + "x" * 95 + "\n"  # 100 bytes
os.makedirs(f"{root}/names/A")
open(f"{root}/names/A/first.txt", "w").write(hit * 209720)
def longnames(dirs, prefix):
    for d in range(dirs):
        p = f"{root}/names/{prefix}{d:03d}"
        os.makedirs(p)
        for i in range(500):
            open(f"{p}/{'n' * 250}{i:05d}", "w").close()
longnames(100, "B")
os.makedirs(f"{root}/names/C")
for i in range(159):
    open(f"{root}/names/C/f{i:03d}.txt", "w").write(hit * 2400)
longnames(64, "D")
PY
  complete memory
fi
dir=$cache/memory
out=$(mktemp)
trap 'rm -f "$out" "$out".ref*' EXIT

# peak CASE THREADS: vesk's peak memory in KiB, the report into $out.
peak() {
  local where=$1 wildcard=$2 threads=$3 f
  f=$(mktemp)
  (cd "$dir/$where" && DOSDRIVES="D=$dir/$where" VESK_THREADS=$threads \
    /usr/bin/time -o "$f" -f %M "$vesk" -r -n hit "$wildcard" >"$out" 2>/dev/null) || true
  tail -1 "$f"
  rm -f "$f"
}

note "Peak resident memory of vesk -r -n hit, the report into a file, by VESK_THREADS; \"same\" tells" \
  "whether the report is the one of VESK_THREADS=1, byte for byte."
row threads "600 files of 5,200 lines, MiB" same "streaming report and long names, MiB" same
for threads in 1 2 4 8 15 16 32 48 64; do
  cells=() k=0
  for c in "many q\\*.txt" "names *.txt"; do
    read -r where wildcard <<<"$c"
    k=$((k + 1))
    kib=$(peak "$where" "$wildcard" "$threads")
    if [ "$threads" = 1 ]; then cp "$out" "$out.ref$k"; fi
    cmp -s "$out" "$out.ref$k" && same=yes || same=NO
    cells+=("$(div "$kib" 1024 1)" "$same")
  done
  row "$threads" "${cells[@]}"
done
table
report_finish memory
