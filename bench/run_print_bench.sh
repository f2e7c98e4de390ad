#!/usr/bin/env bash
# The printing benchmark, everything side by side in one run:
# - PDF: a generated project of 1,000 POU files (200k source lines) printed to one PDF by
#   tarvel-print, by enscript (line numbers, word wrap) and ps2pdf, and by the cairo floor
#   (the same lines straight through cairo_show_glyphs, no layout);
# - PNG at 150 dpi: about 100 pages on one encoding thread and on all cores, and about 1,000
#   pages, with the bytes and time cairo's own PNG writer would take for the same pages;
# - one element of 100k, 1M and 2M lines to PDF: time per page, peak memory against the
#   body's size, and the same for --count;
# - peak memory of tarvel-print for 100 and 1,000 files, and with one large element added.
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
  print_project_gen measure_run png_bench >/dev/null
bin=$build/bin

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/small" "$work/large" "$work/png100" "$work/png1000" "$work/p1" "$work/pa" \
  "$work/pk"
"$bin/print_project_gen" "$work/small" $((files / 10))
"$bin/print_project_gen" "$work/large" "$files"
"$bin/print_project_gen" "$work/png100" 26     # about 100 pages
"$bin/print_project_gen" "$work/png1000" 260   # about 1,000 pages
mapfile -t small < <(ls "$work"/small/*.st)
mapfile -t large < <(ls "$work"/large/*.st)
mapfile -t png100 < <(ls "$work"/png100/*.st)
mapfile -t png1000 < <(ls "$work"/png1000/*.st)
elements=(100000 1000000 2000000)
for n in "${elements[@]}"; do
  mkdir -p "$work/e$n"
  "$bin/print_project_gen" "$work/e$n" 1 "$n" short
done
echo "project: ${#large[@]} files, $(cat "${large[@]}" | wc -l) source lines," \
  "$(du -sh "$work/large" | cut -f1)"
# Other work on the machine skews every figure: its load is shown at the start and the end.
echo "load at the start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

measure_run=$bin/measure_run
# shellcheck source=bench/best_of_runs.sh
source bench/best_of_runs.sh
pages() { pdfinfo "$1" 2>/dev/null | awk '/^Pages:/ {print $2}'; }
# The bytes of an element's body as the module holds it: every line between the header and
# the closing line, each ended by CR LF.
body() { awk 'NR > 1 && !/^END_FUNCTION_BLOCK/ { b += length($0) + 2 } END { print b }' "$1"; }
tp=("$bin/tarvel-print" --no-progress)

# --- PDF against enscript + ps2pdf and the floors
best tarvel "${tp[@]}" -o "$work/tarvel.pdf" "${large[@]}"
best floor "$bin/cairo_floor_bench" "$work/floor.pdf" "${large[@]}"
best perline "$bin/cairo_floor_bench" --per-line "$work/perline.pdf" "${large[@]}"
best ens sh -c 'enscript -q --line-numbers --word-wrap -f Courier9 -p "$0/enscript.ps" "$@" \
  && ps2pdf "$0/enscript.ps" "$0/enscript.pdf"' "$work" "${large[@]}"

# --- PNG at 150 dpi
best png1 "${tp[@]}" --jobs 1 -o "$work/p1/page.png" "${png100[@]}"
best pngall "${tp[@]}" -o "$work/pa/page.png" "${png100[@]}"
best png1k "${tp[@]}" -o "$work/pk/page.png" "${png1000[@]}"
png100_pages=$(ls "$work"/p1/page-*.png | wc -l)
png1k_pages=$(ls "$work"/pk/page-*.png | wc -l)
cairo_png=$("$bin/png_bench" "$work"/p1/page-*.png)

# --- one large element, and the memory of a run that prints one small file
best one "${tp[@]}" -o "$work/one.pdf" "${small[0]}"
for n in "${elements[@]}"; do
  best "el$n" "${tp[@]}" -o "$work/e$n.pdf" "$work/e$n"/*.st
  best "cnt$n" "${tp[@]}" --count "$work/e$n"/*.st
done

# --- memory: 10x the files, and one large element beside them
big=$work/e1000000/pou_0000.st
best small "${tp[@]}" -o "$work/small.pdf" "${small[@]}"
best smallbig "${tp[@]}" -o "$work/smallbig.pdf" "${small[@]}" "$big"
best largebig "${tp[@]}" -o "$work/largebig.pdf" "${large[@]}" "$big"

printf '\n%-40s %8s %6s %10s\n' "PDF, ${#large[@]} files" seconds pages "peak RSS"
row() { printf '%-40s %8.2f %6s %7s kB\n' "$1" "$2" "$(pages "$3")" "$4"; }
row "tarvel-print" "$tarvel_s" "$work/tarvel.pdf" "$tarvel_kb"
row "cairo floor (a page per call)" "$floor_s" "$work/floor.pdf" "$floor_kb"
row "cairo floor (a line per call)" "$perline_s" "$work/perline.pdf" "$perline_kb"
row "enscript + ps2pdf" "$ens_s" "$work/enscript.pdf" "$ens_kb"
awk -v t="$tarvel_s" -v f="$floor_s" -v l="$perline_s" -v e="$ens_s" 'BEGIN {
  printf "enscript+ps2pdf / tarvel-print:      %.2f (goal >= 2)\n", e / t
  printf "tarvel-print / cairo floor:          %.2f (goal <= 1.15)\n", t / f
  printf "tarvel-print / floor, line per call: %.2f\n", t / l
}'

printf '\n%-40s %8s %6s %10s %10s\n' "PNG, 150 dpi" seconds pages "ms/page" "peak RSS"
prow() { awk -v n="$1" -v s="$2" -v p="$3" -v kb="$4" \
  'BEGIN { printf "%-40s %8.2f %6d %10.2f %7d kB\n", n, s, p, 1000 * s / p, kb }'; }
prow "tarvel-print --jobs 1" "$png1_s" "$png100_pages" "$png1_kb"
prow "tarvel-print, all cores ($(nproc))" "$pngall_s" "$png100_pages" "$pngall_kb"
prow "tarvel-print, all cores, 10x the pages" "$png1k_s" "$png1k_pages" "$png1k_kb"
awk -v line="$cairo_png" -v p1="$png1_s" -v pa="$pngall_s" -v n="$png100_pages" \
  -v k100="$pngall_kb" -v k1k="$png1k_kb" 'BEGIN {
  split(line, f, /[ =]/)  # pages N bytes B cairo_bytes C cairo_ms_per_page M
  printf "files: %.1f MB, as cairo writes them %.1f MB: %.2f of that (goal <= 1)\n",
    f[4] / 1e6, f[6] / 1e6, f[4] / f[6]
  printf "cairo'\''s writer alone, per page:      %.2f ms\n", f[8]
  printf "ms a page, one encoding thread:      %.2f (goal <= 10)\n", 1000 * p1 / n
  printf "ms a page, all cores:                %.2f (goal <= 4)\n", 1000 * pa / n
  printf "peak RSS, 10x the pages:             %.2f (goal <= 1.5)\n", k1k / k100
}'

printf '\n%-24s %9s %7s %10s %10s %8s %8s %12s %8s\n' "one element, PDF" "body MB" pages \
  "ms/page" "peak RSS" "x body" "x body'" "--count RSS" "x body"
first_ms=""
for n in "${elements[@]}"; do
  b=$(body "$work/e$n/pou_0000.st")
  s_var="el${n}_s" kb_var="el${n}_kb" ckb_var="cnt${n}_kb"
  p=$(pages "$work/e$n.pdf")
  awk -v n="$n" -v b="$b" -v p="$p" -v s="${!s_var}" -v kb="${!kb_var}" -v ckb="${!ckb_var}" \
    -v base="$one_kb" 'BEGIN {
      printf "%-24s %9.1f %7d %10.3f %7d kB %8.2f %8.2f %9d kB %8.2f\n", n " lines", b / 1e6,
        p, 1000 * s / p, kb, (kb * 1024 - 10e6) / b, (kb - base) * 1024 / b, ckb,
        (ckb * 1024 - 10e6) / b }'
done
awk -v a="$el100000_s" -v pa="$(pages "$work/e100000.pdf")" -v b="$el2000000_s" \
  -v pb="$(pages "$work/e2000000.pdf")" 'BEGIN {
  printf "time per page, 2M / 100k lines:      %.2f (goal <= 1.1)\n", (b / pb) / (a / pa)
  print  "x body: (peak RSS - 10 MB) / body (goals <= 1.6, and <= 1.1 with --count);"
  print  "x body'\'': (peak RSS - peak RSS printing one small file) / body"
}'

printf '\n%-40s %10s\n' "memory" "peak RSS"
printf '%-40s %7s kB\n' "$((files / 10)) files" "$small_kb" "$((files / 10)) files + 1M-line element" \
  "$smallbig_kb" "$files files + 1M-line element" "$largebig_kb"
awk -v s="$small_kb" -v t="$tarvel_kb" -v sb="$smallbig_kb" -v lb="$largebig_kb" 'BEGIN {
  printf "peak RSS, 10x the files:             %.2f (goal <= 1.5)\n", t / s
  printf "the same beside a 1M-line element:   %.2f (goal <= 1.5)\n", lb / sb
}'
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
