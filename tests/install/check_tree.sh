#!/usr/bin/env bash
# Checks an installed tree of TARVEL at ROOT (the prefix: ROOT/bin/tarvel-print, ...), which
# must name neither SOURCE nor BUILD: every file in place, every RUNPATH relative, the
# programs printing and protecting from there with nothing of the build tree loaded, the
# man pages rendering, and a host built from the pkg-config and CMake files.
#   check_tree.sh ROOT SOURCE BUILD
set -euo pipefail
root=$1 source=$2 build=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "check_tree: $*" >&2
  exit 1
}

# The files in place.
root=$(realpath "$root")
modules=$(echo "$root"/lib/*/tarvel)
[ -d "$modules" ] || fail "no private library folder lib/<multiarch>/tarvel in $root"
for f in bin/tarvel-print bin/tarvel-protect include/tarvel/print_module.h \
  include/tarvel/platform/cstring.h share/man/man1/tarvel-print.1 share/man/man1/tarvel-protect.1 \
  share/doc/tarvel/README.md share/doc/tarvel/docs/settings.md share/doc/tarvel/examples/scale.st \
  share/bash-completion/completions/tarvel-print share/bash-completion/completions/tarvel-protect; do
  [ -f "$root/$f" ] || fail "$f is not installed"
done
for lib in libtarvel.so libtarvelplatform.so libYTE.so libtarvelworkbench.so libtarvelobq.so; do
  [ -f "$modules/$lib" ] || fail "$lib is not in ${modules#"$root"/}"
done
ls "$root"/lib/*/pkgconfig/tarvel.pc "$root"/lib/*/cmake/tarvel/tarvelConfig.cmake >/dev/null

# Nothing names the trees it was built from (the build tree may lie inside the source tree).
if named=$(grep -rlF -e "$source" -e "$build" "$root"); then
  fail "these installed files name the source or build tree:"$'\n'"$named"
fi
# Every ELF file finds its libraries relative to itself.
while IFS= read -r -d '' f; do
  head -c 4 "$f" | grep -q $'\x7fELF' || continue
  runpath=$(readelf -d "$f" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  case $runpath in
    '$ORIGIN' | '$ORIGIN/'*) ;;
    *) fail "${f#"$root"/} has RUNPATH '$runpath', not relative to \$ORIGIN" ;;
  esac
done < <(find "$root" -type f -print0)

# The examples print with the installed program, run from elsewhere with a bare
# environment; every library of ours that it loads comes from this tree.
examples=$root/share/doc/tarvel/examples
run() { (cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work" TARVEL_CONFIG=/nonexistent "$@"); }
run LD_DEBUG=files LD_DEBUG_OUTPUT="$work/loaded" "$root/bin/tarvel-print" \
  --password-file "$examples/mixing_recipe.password" -o "$work/examples.pdf" "$examples"/*.st ||
  fail "the installed tarvel-print could not print the examples"
loaded=$(sed -n 's/.*calling init: //p' "$work"/loaded.* | grep -E '/lib(tarvel|YTE)' |
  xargs -r realpath | sort -u)
for lib in libtarvel.so libtarvelplatform.so libYTE.so libtarvelworkbench.so libtarvelobq.so; do
  grep -qx "$modules/$lib" <<<"$loaded" || fail "$lib was not loaded from $modules; loaded: $loaded"
done
[ "$(grep -cv "^$modules/" <<<"$loaded")" = 0 ] || fail "libraries from outside the tree: $loaded"
text=$(pdftotext -layout "$work/examples.pdf" -)
for line in "PROGRAM TankControl" "measured level, in percent" "revolutions per minute"; do
  grep -qF "$line" <<<"$text" || fail "the examples' PDF lacks '$line'"
done

# Protect, probe, print and unprotect with the installed programs.
cp "$examples/scale.st" "$work/scale.st"
echo "installed-tree" >"$work/password"
run "$root/bin/tarvel-protect" protect --password-file "$work/password" scale.st >/dev/null
[ "$(run "$root/bin/tarvel-protect" probe scale.st)" = "scale.st: protected" ] ||
  fail "tarvel-protect did not protect scale.st"
run "$root/bin/tarvel-print" --password-file "$work/password" -o scale.pdf scale.st
grep -qF "FUNCTION ScaleAnalog" <(pdftotext -layout "$work/scale.pdf" -) ||
  fail "the protected scale.st did not print"
run "$root/bin/tarvel-protect" unprotect --password-file "$work/password" scale.st >/dev/null
cmp -s "$examples/scale.st" "$work/scale.st" || fail "unprotect did not give back scale.st"

# The man pages render without a warning and name every option the programs' --help names.
for program in tarvel-print tarvel-protect; do
  page=$root/share/man/man1/$program.1
  rendered=$(LC_ALL=C MANWIDTH=100 man --warnings -l "$page" 2>"$work/man-warnings") ||
    fail "man -l $program.1 failed"
  [ ! -s "$work/man-warnings" ] || fail "man -l $program.1 warns: $(cat "$work/man-warnings")"
  grep -q "^NAME" <<<"$rendered" || fail "$program.1 has no NAME"
  help=$(run "$root/bin/$program" --help)
  [ "$program" = tarvel-protect ] && help+=$(run "$root/bin/$program" protect --help)
  for option in $(grep -oE -- '--[a-z][a-z-]+' <<<"$help" | sort -u); do
    grep -qF -- "$option" <<<"$rendered" || fail "$program.1 does not name $option"
  done
done

# The bash completion offers the installed programs' options, read from their --help, and
# their values.
completions() {  # completions FUNCTION WORDS...: what completing the last word offers
  bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1/share/bash-completion/completions/tarvel-print"
    PATH=$1/bin:$PATH fn=$2
    shift 2
    COMP_WORDS=("$@") COMP_CWORD=$(($# - 1)) COMP_LINE="$*" COMP_POINT=${#COMP_LINE}
    "$fn" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' completions "$root" "$@"
}
while IFS='|' read -r fn words expected; do
  # shellcheck disable=SC2086
  got=$(completions "$fn" $words)
  [ "$got" = "$expected" ] || fail "completing '$words' offers '$got', not '$expected'"
done <<'TABLE'
_tarvel_print|tarvel-print --pr|--print --progress 
_tarvel_print|tarvel-print --paper a4|a4 a4-landscape 
_tarvel_print|tarvel-print --encoding u|utf-8 
_tarvel_protect|tarvel-protect pro|probe protect 
_tarvel_protect|tarvel-protect protect --password-|--password-file --password-stdin 
TABLE

# A host built with the pkg-config file loads the module it names.
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(echo "$root"/lib/*/pkgconfig)
module=$(pkg-config --variable=module tarvel)
[ "$(realpath "$module")" = "$(realpath "$modules/libtarvel.so")" ] || fail "tarvel.pc names $module"
# shellcheck disable=SC2046
g++ -std=c++20 -o "$work/host" "$here/host_probe.cpp" $(pkg-config --cflags --libs tarvel)
"$work/host" "$module" >/dev/null || fail "a host built with tarvel.pc cannot load the module"
# The same host built with the CMake package file, run with the module that it names.
mkdir "$work/cmake"
cat >"$work/cmake/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(probe LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(tarvel REQUIRED CONFIG)
add_executable(host_probe "$here/host_probe.cpp")
target_link_libraries(host_probe PRIVATE tarvel::platform)
file(WRITE \${CMAKE_BINARY_DIR}/module "\${TARVEL_MODULE}")
CMAKE
{ cmake -S "$work/cmake" -B "$work/cmake/build" -G Ninja -DCMAKE_PREFIX_PATH="$root" &&
  cmake --build "$work/cmake/build"; } >"$work/cmake.log" 2>&1 ||
  fail "a host built with find_package(tarvel) failed: $(cat "$work/cmake.log")"
module=$(cat "$work/cmake/build/module")
[ "$(realpath "$module")" = "$modules/libtarvel.so" ] || fail "tarvelConfig.cmake names $module"
"$work/cmake/build/host_probe" "$module" >/dev/null ||
  fail "a host built with find_package(tarvel) cannot load the module"
echo "check_tree: $root is a working installation"
