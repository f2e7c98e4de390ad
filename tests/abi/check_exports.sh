#!/usr/bin/env bash
# Fails when libtarvel.so exports anything but its entry points, or lacks one of them.
set -euo pipefail
lib=$1
allowed="KWPrnLoad KWPrnRelease KWPrnGetNbFolio KWPrnDrawFolio"
required="${TARVEL_REQUIRED_EXPORTS:-KWPrnLoad KWPrnRelease KWPrnGetNbFolio KWPrnDrawFolio}"
exported=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVWi]$/ {print $3}' | sort -u)
status=0
for s in $exported; do
  case " $allowed " in *" $s "*) ;; *) echo "unexpected export: $s"; status=1 ;; esac
done
for s in $required; do
  grep -qx "$s" <<<"$exported" || { echo "missing export: $s"; status=1; }
done
[ $status -eq 0 ] && echo "exports: $(echo $exported)"
exit $status
