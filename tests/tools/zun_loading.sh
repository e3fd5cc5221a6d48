#!/usr/bin/env bash
# The loading screen at the start of the game, with the pictures drawn from art/loading.art and
# the gallery's fonts: the first start shows no tip and asks for tips from then on, the next
# starts show the tips of "Data/tips.xml" in file order, and the second frame of the second start
# (640x480) shows the screen with its first tip as the golden image holds it. A player's
# "ShowTips" 0 stays 0 and shows no tip.
# Usage: zun_loading.sh ZUN UIART SAMPLE GALLERY_DATA GOLDEN_PNG
set -euo pipefail
zun=$(realpath "$1")
uiart=$(realpath "$2")
data=$(realpath "$3")
made=$(realpath "$4")
golden=$(realpath "$5")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$data/." "$work/"
cp -r "$made/." "$work/"
"$uiart" "$data/Data/doka/art/loading.art" "$work/Data/doka/Images"
mkdir -m 700 "$work/runtime"
cd "$work"
sed -i -e 's/^Width=.*/Width=640/' -e 's/^Height=.*/Height=480/' -e 's/^RenderParticles=.*/RenderParticles=0/' config.ini
cp config.ini user.ini
run() {  # run SHOT: one short start; the log of the run in out
  env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null XDG_RUNTIME_DIR="$work/runtime" \
    ZUN_HEADLESS_MS=400 ZUN_SCREENSHOT="$1" ZUN_SCREENSHOT_FRAME=2 "$zun" -world Sample >out 2>&1 ||
    { echo "the run for $1 failed"; tail -20 out; exit 1; }
  grep -q "Loading screen closed" out || { echo "$1: the loading screen never closed"; tail -20 out; exit 1; }
}
tips=(
  "Right-click the ground and choose Build to place houses, a temple, a forum, a monument or the capitol."
  "Lay roads from the Build menu: left-click where the road begins and at each bend, then right-click to build it; houses want a road at their door."
)
run first.png
if grep -q "Loading screen tip:" out; then echo "the first start showed a tip"; grep "tip:" out; exit 1; fi
for i in 0 1; do
  run "tip$i.png"
  grep -qxF "[Screens] Loading screen tip: ${tips[$i]}" out ||
    { echo "start $((i + 2)) did not show tip $i"; grep "Loading screen" out; exit 1; }
done
"$golden" Screenshots/tip0.png zun-loading-640x480.png
# The player's 0 stays: a plain options file with "ShowTips" 0 shows no tip, twice (the start-up
# writes the file back in between).
printf '[Misc]\nShowTips=0\n' >options.ini
for n in 1 2; do
  run "off$n.png"
  if grep -q "Loading screen tip:" out; then echo "start $n with ShowTips=0 showed a tip"; exit 1; fi
done
echo "zun loading: ok"
