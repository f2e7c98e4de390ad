#!/usr/bin/env bash
# Prints the example POU sources, the protected one included (its demo password is in the
# file beside it), into one PDF: sets up, builds and says where the PDF is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=build-release
# Quiet when all goes well; a failed step shows what it said.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
quiet() {
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "print-examples: failed: $*" >&2
    exit 1
  fi
}
quiet cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEL_BENCH=OFF
# tarvel-dist: both programs, the module, its libraries and the man pages, all that
# `cmake --install` and cpack take from the build.
quiet cmake --build "$build" -j "$(nproc)" --target tarvel-dist
out="$PWD/$build/examples.pdf"
# examples/mixing_recipe.st is protected; its demo password is the first line of the file
# beside it.
"$build/bin/tarvel-print" --password-file examples/mixing_recipe.password -o "$out" examples/*.st \
  examples/*.xml
echo "The examples are printed in $out"
echo "The programs are $PWD/$build/bin/tarvel-print and $PWD/$build/bin/tarvel-protect"
