#!/usr/bin/env bash
# The protection benchmark, side by side in one run: tarvel-protect protect and unprotect of
# one file (200 MB of random bytes by default) beside cp of the same file, and cp followed by
# sync of the copy (the same durability as tarvel-protect, which flushes what it writes to
# the disk before it renames it over the file). The temporary folder is first on the file's
# own file system, then on /dev/shm (tmpfs, where many systems keep /tmp). Peak memory is
# shown for the whole size and for a tenth of it: it must not grow with the file.
# Each command runs RUNS times (default 3); the best time counts.
# Usage: bench/run_protect_bench.sh [MEGABYTES] [FOLDER]   (defaults: 200, a new folder in /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."
mb=${1:-200}
runs=${RUNS:-3}
scripts/setup.sh
build=$PWD/build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target tarvel-protect measure_run >/dev/null

work=$(mktemp -d "${2:-/tmp}/tarvel-protect-bench-XXXXXX")
shm=""
[ -d /dev/shm ] && shm=$(mktemp -d /dev/shm/tarvel-protect-bench-XXXXXX)
trap 'rm -rf "$work" ${shm:+"$shm"}' EXIT
mkdir "$work/tmp"
head -c "$((mb * 1024 * 1024))" /dev/urandom >"$work/original"
head -c "$((mb * 1024 * 1024 / 10))" /dev/urandom >"$work/small"
printf 'bench password\n' >"$work/password"
protect=$build/bin/tarvel-protect

measure_run=$build/bin/measure_run
# shellcheck source=bench/best_of_runs.sh
source bench/best_of_runs.sh

# The file to convert, fresh and on the disk before each timed run.
fresh='cp original target && sync target'
protected="$fresh && TMPDIR=tmp $protect protect --password-file password target >/dev/null"

best_after cp 'rm -f copy' cp "$work/original" "$work/copy"
best_after cpsync 'rm -f copy' sh -c 'cp "$1/original" "$1/copy" && sync "$1/copy"' sh "$work"
for where in disk shm; do
  tmp=$work/tmp
  if [ "$where" = shm ]; then
    [ -n "$shm" ] || continue
    tmp=$shm
  fi
  best_after "${where}_protect" "$fresh" env TMPDIR="$tmp" "$protect" protect \
    --password-file "$work/password" "$work/target"
  best_after "${where}_unprotect" "$protected" env TMPDIR="$tmp" "$protect" unprotect \
    --password-file "$work/password" "$work/target"
  cmp -s "$work/target" "$work/original" || { echo "unprotect did not restore the file" >&2; exit 1; }
done
best_after small 'cp small target-small' "$protect" protect --password-file "$work/password" \
  "$work/target-small"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b }'; }
printf '%s MB file; best of %s runs\n' "$mb" "$runs"
printf '%-40s %8s %7s %9s %10s\n' "" seconds "x cp" "x cp+sync" "peak RSS"
row() {
  printf '%-40s %8.3f %7s %9s %7s kB\n' "$1" "$2" "$(ratio "$2" "$cp_s")" \
    "$(ratio "$2" "$cpsync_s")" "$3"
}
row "cp" "$cp_s" "$cp_kb"
row "cp, then sync of the copy" "$cpsync_s" "$cpsync_kb"
row "protect, TMPDIR on the file's disk" "$disk_protect_s" "$disk_protect_kb"
row "unprotect, TMPDIR on the file's disk" "$disk_unprotect_s" "$disk_unprotect_kb"
if [ -n "$shm" ]; then
  row "protect, TMPDIR on tmpfs" "$shm_protect_s" "$shm_protect_kb"
  row "unprotect, TMPDIR on tmpfs" "$shm_unprotect_s" "$shm_unprotect_kb"
fi
row "protect, a file of $((mb / 10)) MB" "$small_s" "$small_kb"
