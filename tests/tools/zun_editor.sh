#!/usr/bin/env bash
# The map editor in the game over the sample world, driven by replayed input: a console line
# switches editing on (the sample configuration's brush raises the ground), a left-button drag
# over the terrain raises it, and the picture with the brush marks and the status stack (320x240,
# particles off, fixed time step and seed) matches its golden image. EditorUndo() typed then puts
# the ground back: the height grid saved before the drag and the one saved after the undo are
# the same bytes, and zunrealm reads the same heights from both, while the grid saved after the
# drag differs from them.
# Usage: zun_editor.sh ZUN ZUNREALM TEXCONV SAMPLE TEXTURE_SOURCES GALLERY_DATA GOLDEN_PNG
set -euo pipefail
zun=$(realpath "$1")
zunrealm=$(realpath "$2")
texconv=$(realpath "$3")
data=$(realpath "$4")
sources=$(realpath "$5")
made=$(realpath "$6")
golden=$(realpath "$7")
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
cp -r "$data/." "$work/"
cp -r "$made/." "$work/"
realm=Missions/Sample/Sample
# The status icons as scripts/run.sh makes them.
mkdir -p "$work/ui/editor/status"
for src in "$sources"/editor_*.png; do
  name=$(basename "${src%.png}")
  name=${name#editor_}
  "$texconv" "$work/ui/editor/status/${name//_/ }.tga" "$src" >/dev/null
done
mkdir -m 700 "$work/runtime"
mkdir -p "$work/before" "$work/edited" "$work/undone"
cd "$work"
sed -i -e 's/^Width=.*/Width=320/' -e 's/^Height=.*/Height=240/' -e 's/^RenderParticles=.*/RenderParticles=0/' config.ini
sed -i 's/^\[RenderConfig\]/[RenderConfig]\nSimulateParticles=0/' config.ini
cp config.ini user.ini
# Each console line is opened with the console key and sent with Return. The drag stays right of
# the console's log, where the mouse reaches the bare desktop; the picture is taken at frame 17.
# A text event carries at most 31 bytes: longer lines go in pieces.
line() {
  printf '%s keydown `;%s keyup `;' "$1" "$1"
  local text=$2
  while [ -n "$text" ]; do
    printf '%s text %s;' "$(($1 + 1))" "${text:0:30}"
    text=${text:30}
  done
  printf '%s keydown Return;%s keyup Return;' "$(($1 + 2))" "$(($1 + 2))"
}
input="0 focus 0 0;$(line 2 'SaveTerrainHeightMap("write/before/realm.terrain")')"
input+="$(line 5 'editor.Active = 1')"
input+='9 move 260 90;10 ldown 260 90;11 move 262 92;12 move 266 96;13 move 262 90;14 lup 262 90;15 move 260 90;'
input+="$(line 18 'SaveTerrainHeightMap("write/edited/realm.terrain")')"
input+="$(line 21 'EditorUndo()')"
input+="$(line 24 'SaveTerrainHeightMap("write/undone/realm.terrain")')"
env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null XDG_RUNTIME_DIR="$work/runtime" \
  ZUN_HEADLESS_MS=600000 ZUN_TIME_STEP=250 ZUN_SEED=1234 ZUN_GAME_MS=8000 ZUN_INPUT="${input%;}" \
  ZUN_SCREENSHOT=editor.png ZUN_SCREENSHOT_FRAME=17 "$zun" -world Sample >out 2>&1 ||
  { echo "the run failed"; tail -20 out; exit 1; }
for grid in before edited undone; do
  [ -s "$grid/realm.terrain" ] || { echo "no height grid was saved into $grid/"; tail -20 out; exit 1; }
  cp "$realm/realm.water" "$realm/realm.type" "$realm/realm.road" "$grid/"
done
cmp before/realm.terrain undone/realm.terrain || { echo "the undo did not restore the heights"; exit 1; }
# Ground and water heights every 800 units over the map, one point a line.
points=()
for y in $(seq 0 800 102400); do for x in $(seq 0 800 102400); do points+=("$x" "$y"); done; done
"$zunrealm" height before "${points[@]}" >before.txt
"$zunrealm" height edited "${points[@]}" >edited.txt
"$zunrealm" height undone "${points[@]}" >undone.txt
cmp -s before.txt edited.txt && { echo "the drag did not change the heights"; exit 1; }
cmp before.txt undone.txt || { echo "zunrealm reads other heights after the undo"; exit 1; }
raised=$(paste before.txt edited.txt | awk '$3 > $1 { n++ } END { print n + 0 }')
[ "$raised" -gt 0 ] || { echo "the drag raised no point"; exit 1; }
"$golden" Screenshots/editor.png zun-editor-320x240.png
echo "zun editor: ok ($raised points raised, undone byte for byte)"
