#!/usr/bin/env bash
# A project through a folder argument against the same files named one by one, in the same
# run: a generated project of FILES POU files (default 1,000, about 200 lines each) in ten
# folders, printed to PDF by tarvel-print both ways. Each way runs RUNS times (default 3),
# alternating; the best time counts. Goal: the folder costs at most 1.1x the list.
# Usage: bench/run_folder_bench.sh [FILES]
set -euo pipefail
cd "$(dirname "$0")/.."
files=${1:-1000}
runs=${RUNS:-3}
scripts/setup.sh
build="$PWD/build-bench"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target tarvel-print tarvel print_project_gen measure_run \
  >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/project"
for ((f = 0; f < 10; f++)); do
  mkdir -p "$work/project/line$f"
  "$build/bin/print_project_gen" "$work/project/line$f" $((files / 10))
done
# The same files in the order the folder walk prints them (natural order, folder by folder).
mapfile -t named < <(cd "$work" && for ((f = 0; f < 10; f++)); do ls "project/line$f"/*.st; done)
echo "project: ${#named[@]} files in 10 folders, $(cat "$work"/project/*/*.st | wc -l) lines"

seconds() { "$build/bin/measure_run" "$@" | tail -n 1 | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p'; }
best_folder="" best_named=""
for ((i = 0; i < runs; i++)); do
  s=$(cd "$work" && seconds "$build/bin/tarvel-print" --no-progress -o folder.pdf project)
  [ -z "$best_folder" ] || awk -v a="$s" -v b="$best_folder" 'BEGIN { exit !(a < b) }' && best_folder=$s
  s=$(cd "$work" && seconds "$build/bin/tarvel-print" --no-progress -o named.pdf "${named[@]}")
  [ -z "$best_named" ] || awk -v a="$s" -v b="$best_named" 'BEGIN { exit !(a < b) }' && best_named=$s
done
pages() { pdfinfo "$1" 2>/dev/null | awk '/^Pages:/ {print $2}'; }
printf '%-28s %8s %6s\n' "" seconds pages
printf '%-28s %8.2f %6s\n' "folder argument" "$best_folder" "$(pages "$work/folder.pdf")"
printf '%-28s %8.2f %6s\n' "files one by one" "$best_named" "$(pages "$work/named.pdf")"
awk -v a="$best_folder" -v b="$best_named" \
  'BEGIN { printf "folder / one by one:         %.3f (goal <= 1.1)\n", a / b }'
