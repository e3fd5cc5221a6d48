#!/usr/bin/env bash
# The in-game menu over the sample world, driven by replayed input: Escape opens it in the middle
# of the in-game interface (the game pauses; its picture at 1024x768, particles off, fixed time
# step and seed, matches its golden image) and Escape again resumes the game, which then reaches
# its end time. Escape, a click on Quit and Return in the confirmation then leave the game for
# the main-menu world.
# Usage: zun_ingame_menu.sh ZUN SAMPLE GALLERY_DATA GOLDEN_PNG TEXCONV TEXTURE_SOURCES
set -euo pipefail
zun=$(realpath "$1")
data=$(realpath "$2")
made=$(realpath "$3")
golden=$(realpath "$4")
texconv=$(realpath "$5")
sources=$(realpath "$6")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$data/." "$work/"
cp -r "$made/." "$work/"
# The interface's button pictures, as the data build converts them.
mkdir -p "$work/Data/doka/Images"
for src in "$sources"/hud_*.png; do
  "$texconv" "$work/Data/doka/Images/$(basename "${src%.png}").tga" "$src" >/dev/null
done
mkdir -m 700 "$work/runtime"
cd "$work"
sed -i -e 's/^Width=.*/Width=1024/' -e 's/^Height=.*/Height=768/' -e 's/^RenderParticles=.*/RenderParticles=0/' config.ini
sed -i 's/^\[RenderConfig\]/[RenderConfig]\nSimulateParticles=0/' config.ini
cp config.ini user.ini
# The guard ends a run that hangs (a game left paused never reaches its end time) with 124.
run() {
  env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null XDG_RUNTIME_DIR="$work/runtime" \
    ZUN_HEADLESS_MS=600000 ZUN_TIME_STEP=250 ZUN_SEED=1234 "$@" >out 2>&1
}

# Open at frame 3, the picture at frame 7, resume at frame 9; 3000 ms of game time take 12 frames
# of play, so the paused frames make the run longer than 15 frames.
status=0
run ZUN_GAME_MS=3000 ZUN_INPUT='3 keydown Escape;3 keyup Escape;9 keydown Escape;9 keyup Escape' \
  ZUN_SCREENSHOT=menu.png ZUN_SCREENSHOT_FRAME=7 timeout 300 "$zun" -world Sample || status=$?
[ "$status" -eq 0 ] || { echo "the menu run ended with status $status"; tail -20 out; exit 1; }
frames=$(sed -n 's/.*Frames drawn: \([0-9]*\),.*/\1/p' out)
[ -n "$frames" ] && [ "$frames" -gt 15 ] || { echo "the game did not pause under the menu (frames: $frames)"; tail -20 out; exit 1; }
"$golden" Screenshots/menu.png zun-ingame-menu-1024x768.png

# Quit is the menu's last button (512, 518); Return in the confirmation quits. Clicks need the
# window to have the focus.
run ZUN_GAME_MS=3000 ZUN_INPUT='0 focus 0 0;3 keydown Escape;3 keyup Escape;5 move 512 518;6 ldown 512 518;6 lup 512 518;8 keydown Return;8 keyup Return' \
  timeout 300 "$zun" -world Sample || { echo "the quitting run failed"; tail -20 out; exit 1; }
grep -qi "World on screen: missions/MainMenu/MainMenu/" out ||
  { echo "Quit did not lead to the main-menu world"; tail -20 out; exit 1; }
echo "zun in-game menu: ok"
