#!/usr/bin/env bash
# The main menu in the game started without a world: the main-menu world's script opens it over
# its background picture, and its picture at 1024x768 (particles off, fixed time step and seed, a
# fixed version text) matches its golden image. A replayed click on Quit then ends the program
# with status 0 after a few frames, with or without a replayed focus event before it.
# Usage: zun_mainmenu.sh ZUN SAMPLE GALLERY_DATA GOLDEN_PNG (the gallery data holds the
# fonts and the background pictures).
set -euo pipefail
zun=$(realpath "$1")
data=$(realpath "$2")
made=$(realpath "$3")
golden=$(realpath "$4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$data/." "$work/"
cp -r "$made/." "$work/"
mkdir -m 700 "$work/runtime"
cd "$work"
sed -i -e 's/^Width=.*/Width=1024/' -e 's/^Height=.*/Height=768/' -e 's/^RenderParticles=.*/RenderParticles=0/' config.ini
sed -i 's/^\[RenderConfig\]/[RenderConfig]\nSimulateParticles=0/' config.ini
cp config.ini user.ini
# The version the menu shows, so that a new build number does not change the picture.
printf '1.2.3.4' > Version.txt
run() {
  env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null XDG_RUNTIME_DIR="$work/runtime" \
    ZUN_TIME_STEP=250 ZUN_SEED=1234 "$@" >out 2>&1
}

run ZUN_HEADLESS_MS=600000 ZUN_GAME_MS=3000 ZUN_SCREENSHOT=menu.png ZUN_SCREENSHOT_FRAME=8 "$zun" ||
  { echo "the main menu run failed"; tail -20 out; exit 1; }
grep -q "World on screen: missions/MainMenu/MainMenu/" out || { echo "the main-menu world did not start"; tail -20 out; exit 1; }
"$golden" Screenshots/menu.png zun-mainmenu-1024x768.png

# Quit lies in the right column, ninth row of the layout (526 + 140, 228 + 8 * 40 + 16). The run
# would last ten minutes (and the guard end it with 124) unless the click ends it.
status=0
run ZUN_HEADLESS_MS=600000 ZUN_INPUT='0 focus 0 0;2 move 666 564;4 ldown 666 564;4 lup 666 564' \
  timeout 300 "$zun" || status=$?
[ "$status" -eq 0 ] || { echo "a click on Quit ended the program with status $status"; tail -20 out; exit 1; }
frames=$(sed -n 's/.*Frames drawn: \([0-9]*\),.*/\1/p' out)
[ -n "$frames" ] && [ "$frames" -le 10 ] || { echo "the program did not end at the click (frames: $frames)"; tail -20 out; exit 1; }
# Without a display the window has the focus from the start: the same click without a replayed
# focus event ends the program too.
status=0
run ZUN_HEADLESS_MS=600000 ZUN_INPUT='2 move 666 564;4 ldown 666 564;4 lup 666 564' \
  timeout 300 "$zun" || status=$?
[ "$status" -eq 0 ] || { echo "a click without focus ended the program with status $status"; tail -20 out; exit 1; }
frames=$(sed -n 's/.*Frames drawn: \([0-9]*\),.*/\1/p' out)
[ -n "$frames" ] && [ "$frames" -le 10 ] || { echo "a click without focus did not end the program (frames: $frames)"; tail -20 out; exit 1; }
echo "zun main menu: ok"
