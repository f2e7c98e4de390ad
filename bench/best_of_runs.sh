# Sourced by the benchmark scripts: the best of several runs of one command under measure_run.
# Needs: runs (how many), measure_run (the program's path), work (the folder SETUP runs in).

# best_after NAME SETUP COMMAND...: runs the shell line SETUP in $work (not timed), then the
# command, $runs times; sets NAME_s (best seconds) and NAME_kb (peak RSS of that run).
best_after() {
  local name=$1 setup=$2 line s kb bs="" bkb="" i
  shift 2
  for ((i = 0; i < runs; i++)); do
    [ -z "$setup" ] || (cd "$work" && eval "$setup")
    line=$("$measure_run" "$@" | tail -n 1)
    s=$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$line")
    kb=$(sed -n 's/.*maxrss_kb=\([0-9]*\).*/\1/p' <<<"$line")
    grep -q 'status=0' <<<"$line" || { echo "$name failed (run $i): $line" >&2; exit 1; }
    if [ -z "$bs" ] || awk -v a="$s" -v b="$bs" 'BEGIN { exit !(a < b) }'; then bs=$s; bkb=$kb; fi
  done
  printf -v "${name}_s" '%s' "$bs"
  printf -v "${name}_kb" '%s' "$bkb"
}

# best NAME COMMAND...: best_after without a setup.
best() {
  local name=$1
  shift
  best_after "$name" "" "$@"
}
