#!/usr/bin/env bash
# The page-font tool end to end: the sample fonts are made, a text renders to a PNG whose width
# follows the text, and bad input (no font, bad ranges, a corrupt page font) fails with one line
# on standard error.
set -euo pipefail
apftool=$(realpath "$1")
data=$2
script=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$script" "$apftool" "$work"
for f in Sans14 Sans14b Sans16b; do
  [ "$(head -c 4 "$work/ui/doka/Fonts/$f.apf")" = "ABCF" ] || { echo "$f.apf: no page font"; exit 1; }
done

width() { od -An -tu1 -j16 -N4 "$1" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}'; }
"$apftool" render "$work/ui/doka/Fonts/Sans14.apf" "Hi" "$work/short.png"
"$apftool" render "$work/ui/doka/Fonts/Sans14.apf" "Hi there, page fonts" "$work/long.png"
[ "$(head -c 4 "$work/short.png" | tail -c 3)" = "PNG" ] || { echo "no PNG written"; exit 1; }
[ "$(width "$work/long.png")" -gt "$(( $(width "$work/short.png") + 60 ))" ] || { echo "width does not follow the text"; exit 1; }

fails() {
  if "$@" >/dev/null 2>"$work/err"; then echo "succeeded: $*"; exit 1; fi
  [ "$(wc -l <"$work/err")" -eq 1 ] || { echo "not one line from: $*"; cat "$work/err"; exit 1; }
}
fails "$apftool" build "$data/apf-good.apf" 14 "$work/x.apf"
grep -q "not a font" "$work/err"
fails "$apftool" build /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 14 "$work/x.apf" 7E-20
grep -q "bad character ranges" "$work/err"
fails "$apftool" build /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 2 "$work/x.apf"
fails "$apftool" render "$data/apf-bad-magic.apf" "Hi" "$work/x.png"
grep -q "not a page font" "$work/err"
fails "$apftool" render "$work/no-such.apf" "Hi" "$work/x.png"
grep -qxF "apftool: $work/no-such.apf: no such file" "$work/err"
mkdir "$work/folder.apf"
fails "$apftool" render "$work/folder.apf" "Hi" "$work/x.png"
grep -qxF "apftool: $work/folder.apf: is a folder, not a page font" "$work/err"
[ ! -e "$work/x.apf" ] && [ ! -e "$work/x.png" ]
# A font whose page lies past the file is one cut short: refused, with no picture.
fails "$apftool" render "$data/apf-page-past-file.apf" "ABC" "$work/past.png"
grep -qxF "apftool: $data/apf-page-past-file.apf: is a page font cut short or damaged" "$work/err"
[ ! -e "$work/past.png" ]
echo "apftool: ok"
