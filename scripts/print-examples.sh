#!/usr/bin/env bash
# Prints the example POU sources, the protected one included (its demo password is in the
# file beside it), into one PDF: sets up, builds and says where the PDF is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=build-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEL_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target tarvel-print tarvel >/dev/null
out="$PWD/$build/examples.pdf"
# examples/mixing_recipe.st is protected; its demo password is the first line of the file
# beside it.
"$build/bin/tarvel-print" --password-file examples/mixing_recipe.password -o "$out" examples/*.st
echo "The examples are printed in $out"
