#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, ASan and UBSan in a folder outside the tree,
# and fuzzes each target for a while, all at once.
#
#   fuzz/run_fuzzers.sh [SECONDS [TARGET...]]     (default: 60 seconds, every target)
#   fuzz/run_fuzzers.sh --list                    (the targets it fuzzes by default)
#
# Every target is the list of fuzz/CMakeLists.txt, so that a new target is never left out.
# TARVEL_FUZZ_BUILD sets the build folder (default /tmp/tarvel-fuzzbuild). New corpus entries
# go to $TARVEL_FUZZ_BUILD/corpus/<target>, faults to $TARVEL_FUZZ_BUILD/artifacts/<target>/,
# logs to $TARVEL_FUZZ_BUILD/logs/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
all_targets=$(sed -n 's/^set(fuzz_targets \(.*\))$/\1/p' fuzz/CMakeLists.txt)
if [ -z "$all_targets" ]; then
  echo "run_fuzzers.sh: no fuzz_targets list in fuzz/CMakeLists.txt" >&2
  exit 1
fi
if [ "${1:-}" = --list ]; then
  echo "$all_targets"
  exit 0
fi
seconds=${1:-60}
shift || true
targets=("$@")
# shellcheck disable=SC2206  # the list is words without spaces
[ ${#targets[@]} -eq 0 ] && targets=($all_targets)
build=${TARVEL_FUZZ_BUILD:-/tmp/tarvel-fuzzbuild}
cxx=$(command -v clang++-14 || command -v clang++)
cc=$(command -v clang-14 || command -v clang)

# Debug, for the asserts, at -O1 so that the fuzzer still runs quickly. The platform library
# is shared and linked with -z defs: every binary takes the sanitizer runtimes as shared
# libraries, found through an rpath.
rtdir="$("$cxx" -print-resource-dir)/lib/linux"
san_link="-shared-libsan -Wl,-rpath,$rtdir"
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link -fsanitize-coverage-ignorelist=$PWD/fuzz/coverage_ignore.txt" -DTARVEL_SANITIZE=ON -DTARVEL_LIBFUZZER=ON \
  -DCMAKE_EXE_LINKER_FLAGS="$san_link" -DCMAKE_SHARED_LINKER_FLAGS="$san_link" \
  -DTARVEL_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/%/_fuzzer}"

# libFuzzer pulls libstdc++ in ahead of the shared ASan runtime, which is harmless: it
# replaces no allocation function.
export ASAN_OPTIONS="verify_asan_link_order=0:${ASAN_OPTIONS:-}"
mkdir -p "$build/logs"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  # -timeout: an input that takes this long counts as a hang; the first folder gets the new
  # entries, the seeds are only read.
  # print_program loads fontconfig, whose kept configuration LeakSanitizer would report
  # (tests/lsan-fontconfig.supp; full stacks are needed to find its caller).
  lsan=${LSAN_OPTIONS:-}
  [ "$t" = print_program ] &&
    lsan="suppressions=$PWD/tests/lsan-fontconfig.supp:fast_unwind_on_malloc=0:print_suppressions=0"
  LSAN_OPTIONS="$lsan" "$build/bin/${t}_fuzzer" -max_total_time="$seconds" -timeout=5 \
    -max_len=8192 "${dict[@]}" \
    -artifact_prefix="$build/artifacts/$t/" "$build/corpus/$t" "fuzz/corpus/$t" \
    >"$build/logs/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  if wait "${pids[$i]}"; then
    echo "${targets[$i]}: no fault ($(grep -c '' "$build/logs/${targets[$i]}.log") log lines)"
  else
    echo "${targets[$i]}: FAULT, see $build/logs/${targets[$i]}.log and $build/artifacts/${targets[$i]}/"
    status=1
  fi
done
exit $status
