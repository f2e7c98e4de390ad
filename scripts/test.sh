#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, the sanitizer build of the
# module's tests, and the 32-bit layout check of the request record.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/setup.sh

cmake -S . -B build -G Ninja -DTARVEL_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
# Among them, the installed tree and the Debian package (tests/install): the build is
# installed into a DESTDIR, moved, and packaged, and the examples are printed with the
# installed and the packaged programs. The package stays in build/package/.
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300

# AddressSanitizer, LeakSanitizer and UBSan over everything but the cairo output tests.
cmake -S . -B build-asan -G Ninja -DTARVEL_WERROR=ON -DTARVEL_SANITIZE=ON -DTARVEL_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600 -LE no-asan

tests/abi/check_request_layout_m32.sh
