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
"$build/bin/tarvel-print" --password-file examples/protected/recipe.st.password -o "$out" \
  examples/*.st examples/protected/recipe.st
echo "The examples are printed in $out"
