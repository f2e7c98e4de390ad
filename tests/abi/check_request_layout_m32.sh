#!/usr/bin/env bash
# Builds the request layout check for 32 bits (g++-multilib) and runs it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${TARVEL_BUILD_DIR:-$root/build}/request_layout_test_m32
g++ -m32 -std=c++20 -Wall -Wextra -I"$root/host/include" -I"$root/platform/include" \
  "$here/request_layout_test.cpp" -o "$out"
"$out"
