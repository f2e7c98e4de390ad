#!/usr/bin/env bash
# The PDF writer's benchmark: one element of 100k, 1M and 2M lines printed to PDF by
# tarvel-print's own writer, by cairo's (--pdf-writer cairo), and by the floor: the least
# PDF writer that makes the same pages (cairo_floor_bench --text-operators: the same text
# operators, deflate at level 6 with zlib, and with libdeflate as our writer uses, both
# faces embedded whole, an xref table; no layout). On one core (taskset), and on all cores
# for our writer; peak memory of both writers; the start-up of a 20-line file against
# --version.
# Each command runs RUNS times (default 3; the 100k ones at least 7, the start-up ones 30); the
# best time counts.
# Usage: bench/run_pdf_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
runs_given=${RUNS:-3}
runs=$runs_given
scripts/setup.sh
build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target tarvel-print tarvel cairo_floor_bench \
  print_project_gen measure_run >/dev/null
bin=$build/bin

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
elements=(100000 1000000 2000000)
for n in "${elements[@]}"; do
  mkdir -p "$work/e$n"
  "$bin/print_project_gen" "$work/e$n" 1 "$n" short
done
head -n 21 "$work/e100000/pou_0000.st" >"$work/short.st"
echo END_FUNCTION_BLOCK >>"$work/short.st"
echo "load at the start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

measure_run=$bin/measure_run
# shellcheck source=bench/best_of_runs.sh
source bench/best_of_runs.sh
pages() { pdfinfo "$1" 2>/dev/null | awk '/^Pages:/ {print $2}'; }
core=$(taskset -pc $$ | sed 's/.*: *//; s/[,-].*//')
one=(taskset -c "$core")
tp=("$bin/tarvel-print" --no-progress)

for n in "${elements[@]}"; do
  src=$work/e$n/pou_0000.st
  # The 100k runs take a third of a second: more of them, against this machine's bursts.
  runs=$runs_given
  [ "$n" != 100000 ] || runs=$((runs_given > 7 ? runs_given : 7))
  best "own$n" "${one[@]}" "${tp[@]}" -o "$work/own$n.pdf" "$src"
  best "cairo$n" "${one[@]}" "${tp[@]}" --pdf-writer cairo -o "$work/cairo$n.pdf" "$src"
  best "floor$n" "${one[@]}" "$bin/cairo_floor_bench" --text-operators "$work/floor$n.pdf" "$src"
  best "lfloor$n" "${one[@]}" "$bin/cairo_floor_bench" --text-operators --libdeflate \
    "$work/lfloor$n.pdf" "$src"
  best "all$n" "${tp[@]}" -o "$work/all$n.pdf" "$src"
done

printf '\n%-34s %8s %6s %9s %10s\n' "PDF, one element" seconds pages "ms/page" "peak RSS"
row() {
  awk -v n="$1" -v s="$2" -v p="$3" -v kb="$4" \
    'BEGIN { printf "%-34s %8.3f %6d %9.3f %7d kB\n", n, s, p, 1000 * s / p, kb }'
}
for n in "${elements[@]}"; do
  p=$(pages "$work/own$n.pdf")
  for w in own cairo floor lfloor all; do
    s_var="${w}${n}_s" kb_var="${w}${n}_kb"
    case $w in
      own) label="our writer, one core" ;;
      cairo) label="cairo's writer, one core" ;;
      floor) label="floor (zlib), one core" ;;
      lfloor) label="floor (libdeflate), one core" ;;
      all) label="our writer, all cores ($(nproc))" ;;
    esac
    row "$n lines: $label" "${!s_var}" "$p" "${!kb_var}"
  done
done
p100=$(pages "$work/own100000.pdf")
awk -v o="$own100000_s" -v f="$floor100000_s" -v l="$lfloor100000_s" -v c="$cairo100000_s" \
  -v a="$all100000_s" -v o1="$own1000000_s" -v o2="$own2000000_s" -v p="$p100" \
  -v p1="$(pages "$work/own1000000.pdf")" -v p2="$(pages "$work/own2000000.pdf")" 'BEGIN {
  printf "our writer / floor (zlib), 100k:       %.2f (goal <= 1.5)\n", o / f
  printf "our writer / floor (libdeflate), 100k: %.2f\n", o / l
  printf "cairo'\''s writer / our writer, 100k:     %.2f\n", c / o
  printf "per page, 1M / 100k:                   %.2f (goal <= 1.1)\n", (o1 / p1) / (o / p)
  printf "per page, 2M / 100k:                   %.2f (goal <= 1.1)\n", (o2 / p2) / (o / p)
  printf "one core / all cores, 100k:            %.2f\n", o / a
}'
for n in "${elements[@]}"; do
  o_var="own${n}_kb" c_var="cairo${n}_kb"
  awk -v n="$n" -v o="${!o_var}" -v c="${!c_var}" \
    'BEGIN { printf "peak RSS, ours / cairo'\''s, %7d lines: %.3f (goal <= 1)\n", n, o / c }'
done

# Start-up: the best of thirty; with the fonts fontconfig found kept from the run before (the
# usual case: the first run writes them), and with that cache off, as a first run is.
runs=30
best version "${tp[@]}" --version
best short "${tp[@]}" -o "$work/short.pdf" "$work/short.st"
best shortcold env TARVEL_NO_FONT_CACHE=1 "${tp[@]}" -o "$work/shortcold.pdf" "$work/short.st"
best shortcairo "${tp[@]}" --pdf-writer cairo -o "$work/shortcairo.pdf" "$work/short.st"
best envonly env "${tp[@]}" --version
awk -v v="$version_s" -v s="$short_s" -v c="$shortcairo_s" -v k="$shortcold_s" \
  -v e="$envonly_s" 'BEGIN {
  printf "\nstart-up: --version %.1f ms, a 20-line file %.1f ms (cairo'\''s writer %.1f ms)\n",
    1000 * v, 1000 * s, 1000 * c
  printf "20-line file / --version:              %.2f (goal <= 2)\n", s / v
  printf "without the font cache (run through env, %.1f ms of its own): %.1f ms, %.2f\n",
    1000 * (e - v), 1000 * (k - (e - v)), (k - (e - v)) / v
}'
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
