#!/usr/bin/env bash
# The art tool end to end: a tiny description gives byte for byte the BMP files worked out by
# hand; bad descriptions fail with exit code 1 and one line naming the faulty line, writing
# nothing; the gallery's description draws every picture it lists.
set -euo pipefail
uiart=$(realpath "$1")
gallery=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

hex() { od -An -tx1 -v "$1" | tr -d ' \n'; }

# 3 by 2: rows of 9 bytes padded to 12, bottom row first, blue-green-red. 2 by 1 in two cells.
cat >tiny.art <<'EOF'
# comment line
colour base #102030
picture tiny 3 2   # trailing comment
  fill base
  pixel 2 0 #ff0000
end
picture cells 2 1
  strip 2
  vary c #aa0000 #00bb00
  fill $c
end
EOF
"$uiart" tiny.art out
header() {  # file size, width, height, pixel bytes
  printf '424d%s000000003600000028000000%s%s0100180000000000%s00000000000000000000000000000000' "$1" "$2" "$3" "$4"
}
want_tiny="$(header 4e000000 03000000 02000000 18000000)302010302010302010000000302010302010""0000ff000000"
want_cells="$(header 3e000000 02000000 01000000 08000000)0000aa00bb000000"
[ "$(hex out/tiny.bmp)" = "$want_tiny" ] || { echo "tiny.bmp:"; hex out/tiny.bmp; echo; echo "$want_tiny"; exit 1; }
[ "$(hex out/cells.bmp)" = "$want_cells" ] || { echo "cells.bmp:"; hex out/cells.bmp; echo; echo "$want_cells"; exit 1; }
[ "$(ls out | wc -l)" -eq 2 ]

# Bad descriptions: text | line | words of the message.
while IFS='|' read -r text line words; do
  printf "$text" >bad.art
  rm -rf badout
  if "$uiart" bad.art badout 2>err >/dev/null; then echo "succeeded: $text"; exit 1; else status=$?; fi
  [ "$status" -eq 1 ] || { echo "exit $status for: $text"; exit 1; }
  [ "$(wc -l <err)" -eq 1 ] || { echo "not one line for: $text"; cat err; exit 1; }
  grep -qF "uiart: bad.art($line): $words" err || { echo "for: $text"; echo "want line $line: $words"; cat err; exit 1; }
  [ ! -e badout ] || { echo "wrote output for: $text"; exit 1; }
done <<'EOF'
picture a 4 4\n  fil #000000\nend\n|2|unknown operation 'fil'
picture a 4 4\n  rect 0 x1 2 2 #000000\nend\n|2|bad number 'x1'
picture a 4 4\n  rect 0 0 2 2 #000000 7\nend\n|2|wrong number of values: rect X Y W H COLOUR
# a big one\npicture a 5000 4\nend\n|2|picture 'a' is too big
picture a\nend\n|1|picture 'a' has no size
picture a 4 4\n  fill #12345\nend\n|2|bad colour '#12345'
picture a 4 4\n  fill stone\nend\n|2|unknown colour 'stone'
picture a 4 4\n  fill #000000\n|2|picture 'a' (line 1) has no 'end'
picture a 4 4\n  strip 2\n  vary c #000000\nend\n|3|'vary c' has 1 values for 2 columns
picture a 5 4\n  strip 2\nend\n|2|picture 'a' (5 by 4) does not split into 2 columns
picture a 4 4\n  rect 0 0 $q 2 #000000\nend\n|2|unknown variable '$q'
picture a 4 4\n  fill $c\n  strip 2\n  vary c #000000 #ffffff\nend\n|2|variable '$c' has a value per cell, used before 'strip'
picture a 4 4\n  rect 0 0 -2 2 #000000\nend\n|2|negative size '-2'
picture a 4 4\n  text 0 0 #000000 "A~"\nend\n|2|no letter '~'
picture a 4 4\n  rect 0 0 999999 2 #000000\nend\n|2|number out of range '999999'
fill #000000\n|1|'fill' outside a picture
picture a 4 4\nend\npicture a 4 4\nend\n|3|picture 'a' described twice
EOF
# Files that hold no description: one line naming the file and its fault, nothing written.
mkdir folder.art
: >empty.art
while IFS='|' read -r file fault; do
  status=0
  "$uiart" "$file" noout 2>err || status=$?
  [ "$status" -eq 1 ] && [ ! -e noout ] || { echo "$file: exit $status"; exit 1; }
  [ "$(cat err)" = "uiart: $file$fault" ] || { echo "$file: $(cat err)"; exit 1; }
done <<'END'
missing.art|: no such file
folder.art|: is a folder, not an art description
empty.art|: is empty, not an art description
END

# The gallery: every listed picture is written, each a 24-bit BMP.
"$uiart" "$gallery" gallery
"$uiart" --list "$gallery" >list
[ "$(wc -l <list)" -gt 10 ]
while read -r name size _; do
  [ "$(head -c 2 "gallery/$name")" = "BM" ] || { echo "$name: not written"; exit 1; }
  [ "$(od -An -tu2 -j28 -N2 "gallery/$name" | tr -d ' ')" = 24 ] || { echo "$name: not 24-bit"; exit 1; }
done <list
[ "$(ls gallery | wc -l)" -eq "$(wc -l <list)" ]
echo "uiart: ok"
