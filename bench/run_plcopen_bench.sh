#!/usr/bin/env bash
# The PLCopen benchmark: a generated project of about 20 MB (SIZE_MB) printed to PDF by
# tarvel-print, against one .st source holding the same ST (what the reader makes of the
# project, each POU, action and method a block of its own), best of RUNS runs (default 3).
# Goals: the project within 1.5x the time of the .st source, and a peak memory of at most
# 10 MB + 4x the project's size. Also the --count pass alone, for the reading's share.
# Usage: bench/run_plcopen_bench.sh [SIZE_MB]
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-20}
runs=${RUNS:-3}
scripts/setup.sh
build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 4 --target tarvel-print tarvel plcopen_project_gen measure_run \
  >/dev/null
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/plcopen_project_gen" "$work/project.xml" "$size" "$work/project.st"
xml_bytes=$(stat -c %s "$work/project.xml")
echo "project: $((xml_bytes / 1024)) KiB of XML, $(grep -c '<pou ' "$work/project.xml") POUs;" \
  "the same ST: $(($(stat -c %s "$work/project.st") / 1024)) KiB, $(wc -l <"$work/project.st") lines"
echo "load at the start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
measure_run=$bin/measure_run
# shellcheck source=bench/best_of_runs.sh
source bench/best_of_runs.sh
tp=("$bin/tarvel-print" --no-progress)
best xml "${tp[@]}" -o "$work/xml.pdf" "$work/project.xml"
best st "${tp[@]}" -o "$work/st.pdf" "$work/project.st"
best xmlc "${tp[@]}" --count "$work/project.xml"
best stc "${tp[@]}" --count "$work/project.st"
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
pages() { pdfinfo "$1" 2>/dev/null | awk '/^Pages:/ {print $2}'; }
limit_kb=$((10 * 1024 + 4 * xml_bytes / 1024))
printf '%-28s %9s %11s %7s\n' "" seconds "peak KiB" pages
printf '%-28s %9s %11s %7s\n' "project.xml to PDF" "$xml_s" "$xml_kb" "$(pages "$work/xml.pdf")"
printf '%-28s %9s %11s %7s\n' "project.st to PDF" "$st_s" "$st_kb" "$(pages "$work/st.pdf")"
printf '%-28s %9s %11s\n' "project.xml --count" "$xmlc_s" "$xmlc_kb"
printf '%-28s %9s %11s\n' "project.st --count" "$stc_s" "$stc_kb"
ratio=$(awk -v a="$xml_s" -v b="$st_s" 'BEGIN { printf "%.2f", a / b }')
echo "time, XML against ST: ${ratio}x (goal: at most 1.5x)"
echo "peak memory: ${xml_kb} KiB (goal: at most ${limit_kb} KiB, 10 MB + 4x the file)"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.5) }' || { echo "time goal missed" >&2; exit 1; }
[ "$xml_kb" -le "$limit_kb" ] || { echo "memory goal missed" >&2; exit 1; }
