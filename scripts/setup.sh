#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the examples need, when they
# are missing. Quick and silent when everything is there.
set -euo pipefail

# Fonts: DejaVu for the text; for the characters it lacks (docs/tarvel-print.md, "Fonts for
# East Asian text and symbols" says why these): IPAex Gothic (Japanese, 3.3 MB), WenQuanYi
# Micro Hei (Simplified and Traditional Chinese and Korean, 1.6 MB), Symbola (symbols and
# monochrome emoji, 1.3 MB); Droid Sans Fallback for the tests of a one-style face.
packages=(
  cmake ninja-build g++ g++-multilib pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libfontconfig-dev libfreetype-dev zlib1g-dev libpng-dev libharfbuzz-dev libdeflate-dev
  nettle-dev libssl-dev git icc-profiles-free
  libpugixml-dev
  fonts-dejavu-core fonts-droid-fallback
  fonts-ipaexfont-gothic fonts-wqy-microhei fonts-symbola
  poppler-utils qpdf
  help2man dpkg-dev man-db bash-completion
)
if [ "${TARVEL_BENCH_TOOLS:-0}" = 1 ]; then
  packages+=(enscript ghostscript)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
SUDO=
[ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
