#!/usr/bin/env bash
# The challenge and free-build screens in the game started without a world, driven by replayed
# clicks at 1024x768: Challenges in the main menu shows the challenge map with its four towns (its
# picture matches its golden image); a town's details start its challenge, which loads the world
# Frontier; the goal script (its hold time shortened to a second of game time here) completes it
# and opens the score dialog, whose count-up ends on the total (its picture matches its golden
# image) and whose result goes into the realm's local high scores; its close button returns to the
# main menu, whose Quit ends the run. Free build starts the world Valley.
# Usage: zun_challenge.sh ZUN SAMPLE GALLERY_DATA GOLDEN_PNG SOURCE
set -euo pipefail
zun=$(realpath "$1")
data=$(realpath "$2")
made=$(realpath "$3")
golden=$(realpath "$4")
source=$(realpath "$5")
work=$(mktemp -d)
[ -n "${ZUN_KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
cp -r "$data/." "$work/"
cp -r "$made/." "$work/"
python3 "$source/tools/modeart/make_mode_art.py" "$work"
sed -i 's/^ChallengeHoldTime = .*/ChallengeHoldTime = 1000/' "$work/Data/const.ini"
grep -q '^ChallengeHoldTime = 1000$' "$work/Data/const.ini"
mkdir -m 700 "$work/runtime"
cd "$work"
sed -i -e 's/^Width=.*/Width=1024/' -e 's/^Height=.*/Height=768/' -e 's/^RenderParticles=.*/RenderParticles=0/' config.ini
sed -i 's/^\[RenderConfig\]/[RenderConfig]\nSimulateParticles=0/' config.ini
cp config.ini user.ini
printf '1.2.3.4' > Version.txt
run() {
  env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null XDG_RUNTIME_DIR="$work/runtime" \
    ZUN_TIME_STEP=250 ZUN_SEED=1234 "$@" >out 2>&1
}
fail() { echo "$1"; tail -30 out; exit 1; }

# Challenges: the left column's tenth button (218 + 140, 228 + 360 + 16).
click() { echo "$1 move $2 $3;$(($1 + 1)) ldown $2 $3;$(($1 + 1)) lup $2 $3"; }
menu="0 focus 0 0;$(click 4 358 604)"
run ZUN_HEADLESS_MS=600000 ZUN_GAME_MS=3000 ZUN_INPUT="$menu" ZUN_SCREENSHOT=map.png ZUN_SCREENSHOT_FRAME=9 \
  timeout 300 "$zun" || fail "the challenge map run failed"
"$golden" Screenshots/map.png zun-challenge-map-1024x768.png

# A player whose seeds are fixed, so that the ridge offers the same challenge every run.
mkdir -p Users/1
printf '[current]\nplayer=AppData/Users/1\n' >Users/current.ini
{
  printf '[user]\nuid=1234567890123456789\nname=Tester\ncountry=[[101][unknown][]]\n'
  for i in $(seq 0 24); do printf 'seed%d=%d\n' "$i" $((1000 + i)); done
} >Users/1/user.ini

# The ridge's town (its icon at 260 x 230 less 32 x 96 from the map area's corner, 112 x 120),
# then Start in the details centred on the screen (192 + 416 + 100, 104 + 516 + 16). The score
# dialog opens a second of game time after the start; its count-up (some 13 s on the interface's
# clock) is over long before frame 1600 at any frame rate up to 100 per second. Then its close
# button (692 + 100, 634 + 16) leads to the main menu, whose Quit (526 + 140, 228 + 320 + 16) ends
# the run.
input="$menu;$(click 8 388 278);$(click 12 708 618);$(click 1604 792 650);$(click 1612 666 564)"
run ZUN_HEADLESS_MS=900000 ZUN_INPUT="$input" ZUN_SCREENSHOT=score.png ZUN_SCREENSHOT_FRAME=1600 \
  timeout 600 "$zun" || fail "the challenge run failed"
grep -qi "World on screen: missions/Frontier/Ridge/" out || fail "the challenge did not start"
grep -q "Challenge score shown: realm 0" out || fail "the score dialog did not show"
[ -f Users/highscore0.dat ] || { ls -R Users; fail "no local high score was written"; }
frames=$(sed -n 's/.*Frames drawn: \([0-9]*\),.*/\1/p' out)
[ -n "$frames" ] && [ "$frames" -le 1625 ] || fail "Quit in the main menu after the score did not end the run (frames: $frames)"
"$golden" Screenshots/score.png zun-challenge-score-1024x768.png

# Free build: the left column's ninth button, then Start (544 + 128, 620 + 16).
input="0 focus 0 0;$(click 4 358 564);$(click 8 672 636)"
run ZUN_HEADLESS_MS=600000 ZUN_GAME_MS=3000 ZUN_INPUT="$input" timeout 300 "$zun" ||
  fail "the free build run failed"
grep -qi "World on screen: missions/Valley/Valley/" out || fail "free build did not start its map"
echo "zun challenge: ok"
