#!/usr/bin/env bash
# The printing benchmark, everything side by side in one run: a generated project of 1,000
# POU files (200k source lines) printed to one PDF by tarvel-print, by enscript (line
# numbers, word wrap) and ps2pdf, and by the cairo floor (glyphs straight through cairo, no
# layout); then peak memory of tarvel-print for 100 and 1,000 files.
# Usage: bench/run_print_bench.sh [FILES]   (default 1000)
set -euo pipefail
cd "$(dirname "$0")/.."
files=${1:-1000}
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
lines=$(cat "${large[@]}" | wc -l)
echo "project: ${#large[@]} files, $lines source lines"

measure() { "$build/bin/measure_run" "$@" | tail -n 1; }
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"; }

tarvel=$(measure "$build/bin/tarvel-print" --no-progress -o "$work/tarvel.pdf" "${large[@]}")
floor=$(measure "$build/bin/cairo_floor_bench" "$work/floor.pdf" "${large[@]}")
ens=$(measure sh -c 'enscript -q --line-numbers --word-wrap -f Courier9 -p "$0/enscript.ps" "$@" \
  && ps2pdf "$0/enscript.ps" "$0/enscript.pdf"' "$work" "${large[@]}")
smallrun=$(measure "$build/bin/tarvel-print" --no-progress -o "$work/small.pdf" "${small[@]}")

t=$(field seconds "$tarvel"); f=$(field seconds "$floor"); e=$(field seconds "$ens")
mlarge=$(field maxrss_kb "$tarvel"); msmall=$(field maxrss_kb "$smallrun")
pages() { pdfinfo "$1" 2>/dev/null | awk '/^Pages:/ {print $2}'; }
printf '%-22s %8s %6s %10s\n' "" seconds pages "peak RSS"
printf '%-22s %8.2f %6s %8s kB\n' "tarvel-print" "$t" "$(pages "$work/tarvel.pdf")" "$mlarge"
printf '%-22s %8.2f %6s %8s kB\n' "cairo floor" "$f" "$(pages "$work/floor.pdf")" \
  "$(field maxrss_kb "$floor")"
printf '%-22s %8.2f %6s %8s kB\n' "enscript + ps2pdf" "$e" "$(pages "$work/enscript.pdf")" \
  "$(field maxrss_kb "$ens")"
printf '%-22s %8.2f %6s %8s kB\n' "tarvel-print (1/10)" "$(field seconds "$smallrun")" \
  "$(pages "$work/small.pdf")" "$msmall"
awk -v t="$t" -v f="$f" -v e="$e" -v ml="$mlarge" -v ms="$msmall" 'BEGIN {
  printf "enscript+ps2pdf / tarvel-print: %.2f (goal >= 2)\n", e / t
  printf "tarvel-print / cairo floor:     %.3f (goal <= 1.15)\n", t / f
  printf "peak RSS 1000 / 100 files:      %.2f (goal <= 1.5)\n", ml / ms
}'
