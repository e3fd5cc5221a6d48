#!/usr/bin/env bash
# The pictures of the challenge and free-build screens in a game folder: the town icons and the
# small rank icons drawn as PNG by make_mode_art.py and converted to TGA by texconv, and the
# free-build map's preview. Usage: make_mode_art.sh TEXCONV GAME_FOLDER
set -euo pipefail
texconv=$1 game=$2
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_mode_art.py" "$work"
mkdir -p "$game/ui/doka/assets/Challenge/TownIcons/English" "$game/UI/Icons"
for png in "$work"/TownIcons/English/*.png; do
  "$texconv" "$game/ui/doka/assets/Challenge/TownIcons/English/$(basename "${png%.png}").tga" "$png"
done
for png in "$work"/Icons/*.png; do
  "$texconv" "$game/UI/Icons/$(basename "${png%.png}").tga" "$png"
done
mkdir -p "$game/Missions/Valley"
cp "$work/Valley/screen.bmp" "$game/Missions/Valley/screen.bmp"
