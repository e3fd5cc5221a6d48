#!/usr/bin/env bash
# The texture tool on good and bad input: a PNG converts; a file named .png that holds no PNG is
# named and called what it is, with one line on standard error and a non-zero exit.
set -euo pipefail
texconv=$1
sources=$2
data=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$texconv" "$work/red.dds" "$sources/red.png"
[ "$(head -c 4 "$work/red.dds")" = "DDS " ]

if "$texconv" "$work/bad.dds" "$data/text-named-png.png" 2>"$work/err" >/dev/null; then
  echo "a text file named .png was converted"; exit 1
fi
[ "$(wc -l <"$work/err")" -eq 1 ] || { echo "not one line:"; cat "$work/err"; exit 1; }
grep -q "text-named-png.png: not a PNG file" "$work/err" || { cat "$work/err"; exit 1; }
! grep -q "colour map" "$work/err"
[ ! -e "$work/bad.dds" ]
echo "texconv: ok"
