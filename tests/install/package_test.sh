#!/usr/bin/env bash
# The Debian package of the build (cpack -G DEB; left in BUILD/package/): its name,
# version, architecture and computed dependencies, its contents, and its programs working
# from the unpacked package (check_tree.sh).
#   package_test.sh SOURCE BUILD VERSION
set -euo pipefail
source=$1 build=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "package_test: $*" >&2
  exit 1
}
arch=$(dpkg --print-architecture)
deb=$build/package/tarvel_${version}_$arch.deb
rm -f "$deb"
cpack --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$work/cpack.log")"
[ -f "$deb" ] || fail "cpack made no $deb: $(cat "$work/cpack.log")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tarvel ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
# The dependencies are computed from the binaries: each library they link, with a version.
depends=$(field Depends)
listed=$(sed 's/, /\n/g' <<<"$depends")  # one dependency a line
for package in libc6 libstdc++6 libgcc-s1 libcairo2 libfontconfig1 libfreetype6 zlib1g; do
  grep -q "^$package (>= [^)]*)$" <<<"$listed" ||  # a basic regex: '+' is itself
    fail "Depends lacks $package with a version: $depends"
done
grep -qx "fonts-dejavu-core" <<<"$listed" || fail "Depends lacks the font: $depends"
# The fallback faces of East Asian text and symbols are recommended.
recommends=$(field Recommends)
for package in fonts-ipaexfont-gothic fonts-wqy-microhei fonts-symbola; do
  grep -qx "$package" <<<"$(sed 's/, /\n/g' <<<"$recommends")" ||
    fail "Recommends lacks $package: $recommends"
done
grep -q "tarvel" <<<"$listed" && fail "the package depends on its own libraries: $depends"

# Its files: everything under /usr, owned by root, the programs executable, no test
# programs or build leftovers.
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/tarvel-print ./usr/bin/tarvel-protect ./usr/share/man/man1/tarvel-print.1 \
  "./usr/lib/$(gcc -print-multiarch)/tarvel/libtarvel.so"; do
  grep -qE " $f$" <<<"$contents" || fail "the package lacks $f"
done
grep -vE '^[-dl]rw.r..r.. root/root .* \./usr(/|$)' <<<"$contents" &&
  fail "files outside /usr, not root's, or not readable by all (above)"
grep -E ' \./usr/bin/.' <<<"$contents" | grep -v '^-rwxr-xr-x' && fail "programs not executable"
grep -E '_tests?$|_bench$|protect-example|CMakeFiles' <<<"$contents" && fail "build leftovers"

dpkg-deb -x "$deb" "$work/unpacked"
"$here/check_tree.sh" "$work/unpacked/usr" "$source" "$build"
echo "package_test: $deb"
