#!/usr/bin/env bash
# `cmake --install` into a DESTDIR, the tree then moved to another prefix and checked there
# (check_tree.sh): what a user gets who installs without a package.
#   install_test.sh SOURCE BUILD
set -euo pipefail
source=$1 build=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
DESTDIR=$work/stage cmake --install "$build" --prefix /usr >"$work/install.log" ||
  { cat "$work/install.log" >&2; exit 1; }
mkdir -p "$work/elsewhere"
mv "$work/stage/usr" "$work/elsewhere/tarvel"
"$here/check_tree.sh" "$work/elsewhere/tarvel" "$source" "$build"
