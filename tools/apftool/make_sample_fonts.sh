#!/usr/bin/env bash
# Makes the sample page fonts from the DejaVu fonts of the system: Sans14.apf (DejaVu Sans, 14
# pixels), Sans14b.apf and Sans16b.apf (DejaVu Sans Bold, 14 and 16 pixels) in ui/doka/Fonts/,
# and Tahoma14b.apf (DejaVu Sans Bold, 14 pixels), the economy graph's font; each with apftool's
# default characters, among them the letters of Europe's Latin, Greek and Cyrillic alphabets that
# players type, and the euro sign.
# Usage: make_sample_fonts.sh APFTOOL [OUT]: OUT (the data folder by default) receives the fonts.
# DEJAVU names another folder holding DejaVuSans.ttf and DejaVuSans-Bold.ttf.
set -euo pipefail
tool=$(realpath "$1")
out=$(realpath "${2:-"$(dirname "$0")/../../data"}")
fonts=${DEJAVU:-/usr/share/fonts/truetype/dejavu}
for f in DejaVuSans.ttf DejaVuSans-Bold.ttf; do
  [ -f "$fonts/$f" ] || { echo "make_sample_fonts.sh: $fonts/$f missing (package fonts-dejavu-core)" >&2; exit 1; }
done
mkdir -p "$out/ui/doka/Fonts"
"$tool" build "$fonts/DejaVuSans.ttf" 14 "$out/ui/doka/Fonts/Sans14.apf"
"$tool" build "$fonts/DejaVuSans-Bold.ttf" 14 "$out/ui/doka/Fonts/Sans14b.apf"
"$tool" build "$fonts/DejaVuSans-Bold.ttf" 16 "$out/ui/doka/Fonts/Sans16b.apf"
"$tool" build "$fonts/DejaVuSans-Bold.ttf" 14 "$out/ui/doka/Fonts/Tahoma14b.apf"
