#!/usr/bin/env bash
# dokashot on layout files: --dump lists what a layout builds as the expected texts hold (from any
# working folder), a failing layout ends its list with the error and exit code 1, one that lost
# listed objects names them and succeeds unless the game refuses it, and the picture
# mode replays an events file and writes a PNG of the asked size; bad input writes nothing, and a
# file that is missing, empty, random bytes, a folder or cut short is named with its fault.
set -euo pipefail
tool=$1 data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$tool" --dump "$data/doka-layout-expansions.ini" 2>/dev/null >dump.txt
diff -u "$data/doka-layout-expansions.txt" dump.txt
(cd "$data" && "$tool" --dump doka-layout-expansions.ini --size 640x480 2>/dev/null) >dump.txt
diff -u "$data/doka-layout-expansions.txt" dump.txt

if (cd "$data" && "$tool" --dump doka-layout-missing-template.ini) >dump.txt; then
  echo "a failing layout succeeded"; exit 1
fi
diff -u "$data/doka-layout-missing-template.txt" dump.txt

# Files that hold no layout: the error names the file as given and says what is wrong with it,
# in the list (standard output) and in the picture mode (standard error, no PNG), exit code 1.
mkdir folder.ini cut
: >empty.ini
printf 'PK\003\004\000\377\376\001binary\033\177[\200\n\001\002=\r\n\376' >random.ini
head -c 200 "$data/doka-layout-expansions.ini" >cut/doka-layout-expansions.ini
no_section() { echo "has no section [$1], the dialog's own (the file name up to its first '.'): not a layout file, or one cut short"; }
while IFS='|' read -r file fault; do
  if "$tool" --dump "$file" >dump.txt 2>err.txt; then echo "$file succeeded"; exit 1; fi
  [ "$(cat dump.txt)" = "error: $file: $fault" ] || { echo "$file: $(cat dump.txt)"; exit 1; }
  status=0
  "$tool" "$file" "$file.png" >out.txt 2>err.txt || status=$?
  [ $status -eq 1 ] && [ ! -e "$file.png" ] && [ ! -s out.txt ] || { echo "$file painted: $status"; exit 1; }
  [ "$(cat err.txt)" = "dokashot: $file: $fault" ] || { echo "$file: $(cat err.txt)"; exit 1; }
done <<END
missing.ini|no such file
empty.ini|is empty, not a layout file
random.ini|$(no_section random)
folder.ini|is a folder, not a layout file
cut/doka-layout-expansions.ini|$(no_section doka-layout-expansions)
END

# Objects listed without a section of their own are left out and named, as the game opens such a
# dialog with the others; the main menu and the in-game interface, which the game refuses, fail.
"$tool" --dump "$data/doka-layout-lost-object.ini" 2>/dev/null >dump.txt ||
  { echo "a layout that lost an object failed:"; cat dump.txt; exit 1; }
diff -u "$data/doka-layout-lost-object.txt" dump.txt
sample=$(cd "$data/../../data" && pwd)
for refused in truncated-mainmenu/mainmenu_zv.ini lost-object-ingame/InGameInterface.ini; do
  if "$tool" --dump "$data/$refused" --data "$sample" >dump.txt 2>/dev/null; then
    echo "$refused cut short succeeded"; exit 1
  fi
  grep -qxF "error: $data/$refused: objects listed in the file have no section of their own (is it cut short?)" \
    dump.txt || { echo "$refused: the lost sections are not named:"; cat dump.txt; exit 1; }
done

cat >events.txt <<'END'
# a click on the first button, a key and some text
move 250 80
down
up left
key RETURN
key a
text héllo
wait 250
END
"$tool" "$data/doka-layout-expansions.ini" shot.png --size 640x480 --input events.txt 2>/dev/null
# The PNG header: signature, then the IHDR chunk with width and height.
[ "$(od -An -tx1 -j16 -N8 shot.png | tr -d ' \n')" = "00000280000001e0" ] || { echo "wrong PNG size"; exit 1; }

echo "click" >bad.txt
if "$tool" "$data/doka-layout-expansions.ini" bad.png --input bad.txt 2>/dev/null; then
  echo "a bad events file was accepted"; exit 1
fi
[ ! -e bad.png ] || { echo "PNG written after a bad events file"; exit 1; }
if "$tool" "$data/doka-layout-missing-template.ini" failed.png 2>/dev/null; then
  echo "a failing layout was painted"; exit 1
fi
[ ! -e failed.png ] || { echo "PNG written for a failing layout"; exit 1; }
if "$tool" --dump "$data/doka-layout-expansions.ini" --size 0x10 2>/dev/null; then
  echo "a zero size was accepted"; exit 1
fi
echo "dokashot layout: ok"
