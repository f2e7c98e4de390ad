#!/usr/bin/env bash
# The printing benchmark, everything side by side in one run: a generated project of 1,000
# POU files (200k source lines) printed to one PDF by tarvel-print, by enscript (line
# numbers, word wrap) and ps2pdf, and by the cairo floor (the same lines straight through
# cairo_show_glyphs, no layout); then peak memory of tarvel-print for 100 and 1,000 files.
# Each command runs RUNS times (default 3); the best time counts.
# Usage: bench/run_print_bench.sh [FILES]   (default 1000)
set -euo pipefail
cd "$(dirname "$0")/.."
files=${1:-1000}
runs=${RUNS:-3}
TARVEL_BENCH_TOOLS=1 scripts/setup.sh
build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target tarvel-print tarvel cairo_floor_bench \
  print_project_gen measure_run >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/small" "$work/large"
"$build/bin/print_project_gen" "$work/small" $((files / 10))
"$build/bin/print_project_gen" "$work/large" "$files"
mapfile -t small < <(ls "$work"/small/*.st)
mapfile -t large < <(ls "$work"/large/*.st)
echo "project: ${#large[@]} files, $(cat "${large[@]}" | wc -l) source lines," \
  "$(du -sh "$work/large" | cut -f1)"

# best NAME COMMAND...: runs the command $runs times; sets NAME_s (best seconds) and NAME_kb
# (peak RSS of that run).
best() {
  local name=$1 line s kb bs="" bkb=""
  shift
  for ((i = 0; i < runs; i++)); do
    line=$("$build/bin/measure_run" "$@" | tail -n 1)
    s=$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$line")
    kb=$(sed -n 's/.*maxrss_kb=\([0-9]*\).*/\1/p' <<<"$line")
    grep -q 'status=0' <<<"$line" || { echo "$name failed: $line" >&2; exit 1; }
    if [ -z "$bs" ] || awk -v a="$s" -v b="$bs" 'BEGIN { exit !(a < b) }'; then bs=$s; bkb=$kb; fi
  done
  printf -v "${name}_s" '%s' "$bs"
  printf -v "${name}_kb" '%s' "$bkb"
}

best tarvel "$build/bin/tarvel-print" --no-progress -o "$work/tarvel.pdf" "${large[@]}"
best floor "$build/bin/cairo_floor_bench" "$work/floor.pdf" "${large[@]}"
best perline "$build/bin/cairo_floor_bench" --per-line "$work/perline.pdf" "${large[@]}"
best ens sh -c 'enscript -q --line-numbers --word-wrap -f Courier9 -p "$0/enscript.ps" "$@" \
  && ps2pdf "$0/enscript.ps" "$0/enscript.pdf"' "$work" "${large[@]}"
best small "$build/bin/tarvel-print" --no-progress -o "$work/small.pdf" "${small[@]}"

pages() { pdfinfo "$1" 2>/dev/null | awk '/^Pages:/ {print $2}'; }
printf '%-34s %8s %6s %10s\n' "" seconds pages "peak RSS"
row() { printf '%-34s %8.2f %6s %7s kB\n' "$1" "$2" "$(pages "$3")" "$4"; }
row "tarvel-print" "$tarvel_s" "$work/tarvel.pdf" "$tarvel_kb"
row "cairo floor (a page per call)" "$floor_s" "$work/floor.pdf" "$floor_kb"
row "cairo floor (a line per call)" "$perline_s" "$work/perline.pdf" "$perline_kb"
row "enscript + ps2pdf" "$ens_s" "$work/enscript.pdf" "$ens_kb"
row "tarvel-print, $((files / 10)) files" "$small_s" "$work/small.pdf" "$small_kb"
awk -v t="$tarvel_s" -v f="$floor_s" -v l="$perline_s" -v e="$ens_s" -v ml="$tarvel_kb" \
  -v ms="$small_kb" 'BEGIN {
  printf "enscript+ps2pdf / tarvel-print:      %.2f (goal >= 2)\n", e / t
  printf "tarvel-print / cairo floor:          %.2f (goal <= 1.15)\n", t / f
  printf "tarvel-print / floor, line per call: %.2f\n", t / l
  printf "peak RSS, 10x the files:             %.2f (goal <= 1.5)\n", ml / ms
}'
