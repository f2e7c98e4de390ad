#!/usr/bin/env bash
# A project through a folder argument against the same files named one by one, in the same
# run: a generated project of FILES POU files (default 1,000, about 200 lines each) in ten
# folders, printed to PDF by tarvel-print both ways. Each way runs RUNS times (default 3),
# alternating; the best wall time and the best CPU time (user plus system) count. The CPU
# time is the steadier figure on a busy machine. Goal: the folder costs at most 1.1x the list.
# With BASELINE=REV (a git revision), the same folder is also printed by the tarvel-print of
# REV, built aside, alternating with this one: a change to the reading of sources is held to
# its goal against what it replaces (cutting sources into blocks: at most 1.05x).
# Usage: [BASELINE=REV] bench/run_folder_bench.sh [FILES]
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
baseline=${BASELINE:-}
trap 'rm -rf "$work"; [ -z "$baseline" ] || git worktree remove --force "$work-base" 2>/dev/null' EXIT
if [ -n "$baseline" ]; then
  git worktree add --detach "$work-base" "$baseline" >/dev/null 2>&1
  cmake -S "$work-base" -B "$work-base/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$work-base/build" -j "$(nproc)" --target tarvel-print tarvel >/dev/null
fi
mkdir -p "$work/project"
for ((f = 0; f < 10; f++)); do
  mkdir -p "$work/project/line$f"
  "$build/bin/print_project_gen" "$work/project/line$f" $((files / 10))
done
# The same files in the order the folder walk prints them (natural order, folder by folder).
mapfile -t named < <(cd "$work" && for ((f = 0; f < 10; f++)); do ls "project/line$f"/*.st; done)
echo "project: ${#named[@]} files in 10 folders, $(cat "$work"/project/*/*.st | wc -l) lines"

# run NAME ARGS...: one run in the project's folder; keeps NAME's best wall and CPU seconds.
# PROGRAM, when set, is the tarvel-print that runs.
declare -A wall cpu
run() {
  local name=$1 line w c
  shift
  line=$(cd "$work" && "$build/bin/measure_run" "${PROGRAM:-$build/bin/tarvel-print}" \
    --no-progress "$@" | tail -n 1)
  grep -q 'status=0' <<<"$line" || { echo "$name failed: $line" >&2; exit 1; }
  w=$(sed -n 's/.*seconds=\([0-9.]*\) .*/\1/p' <<<"$line")
  c=$(sed -n 's/.*cpu_s=\([0-9.]*\).*/\1/p' <<<"$line")
  if [ -z "${wall[$name]:-}" ] || awk -v a="$w" -v b="${wall[$name]}" 'BEGIN { exit !(a < b) }'; then
    wall[$name]=$w
  fi
  if [ -z "${cpu[$name]:-}" ] || awk -v a="$c" -v b="${cpu[$name]}" 'BEGIN { exit !(a < b) }'; then
    cpu[$name]=$c
  fi
}
for ((i = 0; i < runs; i++)); do
  run folder -o folder.pdf project
  run named -o named.pdf "${named[@]}"
  [ -z "$baseline" ] || PROGRAM="$work-base/build/bin/tarvel-print" run before -o before.pdf project
done
pages() { pdfinfo "$1" 2>/dev/null | awk '/^Pages:/ {print $2}'; }
printf '%-20s %8s %8s %6s\n' "" wall cpu pages
printf '%-20s %8.2f %8.2f %6s\n' "folder argument" "${wall[folder]}" "${cpu[folder]}" \
  "$(pages "$work/folder.pdf")"
printf '%-20s %8.2f %8.2f %6s\n' "files one by one" "${wall[named]}" "${cpu[named]}" \
  "$(pages "$work/named.pdf")"
awk -v a="${wall[folder]}" -v b="${wall[named]}" -v c="${cpu[folder]}" -v d="${cpu[named]}" \
  'BEGIN { printf "folder / one by one: wall %.3f, cpu %.3f (goal <= 1.1)\n", a / b, c / d }'
if [ -n "$baseline" ]; then
  printf '%-20s %8.2f %8.2f %6s\n' "folder, $baseline" "${wall[before]}" "${cpu[before]}" \
    "$(pages "$work/before.pdf")"
  awk -v a="${wall[folder]}" -v b="${wall[before]}" -v c="${cpu[folder]}" -v d="${cpu[before]}" \
    'BEGIN { printf "folder / before: wall %.3f, cpu %.3f (goal <= 1.05)\n", a / b, c / d }'
fi
