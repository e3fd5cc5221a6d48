#!/usr/bin/env bash
# The gallery's data as scripts/run.sh makes it in the game folder: the pictures drawn from the
# gallery's description into OUT/Data/doka/Images and the sample page fonts into
# OUT/ui/doka/Fonts, and the main menu's background pictures into
# OUT/ui/doka/assets/MainMenu/background. Usage: gallery_data.sh UIART APFTOOL SOURCE OUT
set -euo pipefail
uiart=$1 apftool=$2 source=$3 out=$4
rm -rf "$out"
mkdir -p "$out"
"$uiart" "$source/data/Data/doka/art/gallery.art" "$out/Data/doka/Images"
"$uiart" "$source/data/Data/doka/art/combo.art" "$out/Data/doka/Images"
"$source/tools/apftool/make_sample_fonts.sh" "$apftool" "$out"
python3 "$source/tools/menuart/make_backgrounds.py" "$out/ui/doka/assets/MainMenu/background"
