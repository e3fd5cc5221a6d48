#!/usr/bin/env bash
# The texture tool on good and bad input: a PNG converts; a file named .png that holds no PNG is
# named and called what it is, with one line on standard error and a non-zero exit; a TGA's rows
# are stored bottom up.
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
# A TGA is stored bottom row first with the origin bit clear: the interface reads every TGA so.
"$texconv" "$work/rows.tga" "$data/texconv-tga-rows-top-red-bottom-blue.png"
bytes=$(od -An -tu1 -v "$work/rows.tga" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
expected="0 0 2 0 0 0 0 0 0 0 0 0 1 0 2 0 32 8 255 0 0 255 0 0 255 255"
[ "$bytes" = "$expected" ] || { echo "TGA bytes: $bytes"; exit 1; }
# A folder as the picture: one line naming it, nothing written.
mkdir "$work/folder.png"
if "$texconv" "$work/f.dds" "$work/folder.png" 2>"$work/err"; then echo "a folder was converted"; exit 1; fi
[ "$(cat "$work/err")" = "texconv: $work/folder.png: is a folder, not a picture" ] || { cat "$work/err"; exit 1; }
[ ! -e "$work/f.dds" ]
echo "texconv: ok"
