#!/usr/bin/env bash
# A game saved from the in-game menu and loaded again from the main menu, by replayed input at
# 1024x768: Escape opens the menu over the sample world and a click on Save writes the next slot
# of the player's folder, after which the game-saved notice shows. A second run starts at the main
# menu, whose "Load free build" button opens the save list with that save; Return loads it and the
# sample world runs again. ZUN_LOAD takes the path the game logged for the save, and a ZUN_SAVE that
# cannot be written fails the run with one line on standard error. With SHOTS set, the screenshots
# of the notice and of the list are kept there.
# Usage: zun_save_load.sh ZUN SAMPLE GALLERY_DATA TEXCONV TEXTURE_SOURCES [SHOTS]
set -euo pipefail
zun=$(realpath "$1")
data=$(realpath "$2")
made=$(realpath "$3")
texconv=$(realpath "$4")
sources=$(realpath "$5")
shots=${6:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$data/." "$work/"
cp -r "$made/." "$work/"
mkdir -p "$work/Data/doka/Images"
for src in "$sources"/hud_*.png; do
  "$texconv" "$work/Data/doka/Images/$(basename "${src%.png}").tga" "$src" >/dev/null
done
mkdir -m 700 "$work/runtime"
cd "$work"
sed -i -e 's/^Width=.*/Width=1024/' -e 's/^Height=.*/Height=768/' -e 's/^RenderParticles=.*/RenderParticles=0/' config.ini
sed -i 's/^\[RenderConfig\]/[RenderConfig]\nSimulateParticles=0/' config.ini
cp config.ini user.ini
run() {
  env SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null \
    XDG_RUNTIME_DIR="$work/runtime" ZUN_TIME_STEP=250 ZUN_SEED=1234 "$@" >out 2>&1
}
keep() { if [ -n "$shots" ]; then mkdir -p "$shots" && cp "Screenshots/$1" "$shots/$1"; fi; }

# The menu is centred: Save is its second button (512, 204 + 58 + 40 + 16).
run ZUN_HEADLESS_MS=600000 ZUN_GAME_MS=4000 ZUN_SCREENSHOT=saved.png ZUN_SCREENSHOT_FRAME=10 \
  ZUN_INPUT='0 focus 0 0;3 keydown Escape;3 keyup Escape;5 move 512 318;6 ldown 512 318;6 lup 512 318;8 move 100 100' \
  timeout 300 "$zun" -world Sample || { echo "the saving run failed"; tail -20 out; exit 1; }
grep -q "Game saved: AppData/CurrentUser/save0000.sav" out || { echo "no game was saved"; tail -20 out; exit 1; }
grep -q "not loaded" out && { echo "a layout did not load"; grep "not loaded" out; exit 1; }
slot=$(find . -name save0000.sav | head -1)
[ -n "$slot" ] || { echo "the slot file is missing"; exit 1; }
keep saved.png

# ZUN_LOAD takes the path the game logged for that save.
run ZUN_HEADLESS_MS=600000 ZUN_GAME_MS=500 ZUN_LOAD=AppData/CurrentUser/save0000.sav \
  timeout 300 "$zun" || { echo "the save could not be loaded by its logged path"; tail -20 out; exit 1; }
grep -q "Loaded AppData/CurrentUser/save0000.sav" out || { echo "ZUN_LOAD did not load"; tail -20 out; exit 1; }

# A ZUN_SAVE that cannot be written fails the run with one line on standard error.
status=0
env SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null \
  XDG_RUNTIME_DIR="$work/runtime" ZUN_TIME_STEP=250 ZUN_HEADLESS_MS=600000 ZUN_GAME_MS=500 \
  ZUN_SAVE=no/such/folder/x.sav timeout 300 "$zun" -world Sample >out 2>err || status=$?
[ "$status" -ne 0 ] || { echo "a failed ZUN_SAVE exited 0"; exit 1; }
# Standard error carries the log's echo too: one line of its own, beside the log's lines.
[ "$(grep -vc '^\[' err)" -eq 1 ] || { echo "a failed ZUN_SAVE did not write one line"; grep -v '^\[' err; exit 1; }
grep -q "zun: the game cannot be saved to no/such/folder/x.sav" err || { cat err; exit 1; }

# "Load free build" lies in the right column, second row (526 + 140, 228 + 40 + 16).
run ZUN_HEADLESS_MS=600000 ZUN_GAME_MS=6000 ZUN_SCREENSHOT=list.png ZUN_SCREENSHOT_FRAME=6 \
  ZUN_INPUT='0 focus 0 0;3 move 666 284;4 ldown 666 284;4 lup 666 284;5 move 100 100;8 keydown Return;8 keyup Return' \
  timeout 300 "$zun" || { echo "the loading run failed"; tail -20 out; exit 1; }
grep -q "Game loaded: AppData/CurrentUser/save0000.sav" out || { echo "the save was not loaded"; tail -20 out; exit 1; }
grep -qi "World on screen: missions/Sample/" out || { echo "the sample world did not come back"; tail -20 out; exit 1; }
keep list.png
echo "zun save and load: ok"
