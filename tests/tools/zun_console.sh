#!/usr/bin/env bash
# The console in the game, driven by replayed keys: the key left of 1, bound in the player's key
# bindings file, opens it over the sample world, a typed line runs as a script whose print shows
# in the console's log, a line that does not compile says so, both lines reach the history file,
# and the picture of the console over the world (320x240, particles off, fixed time step and
# seed) matches its golden image. Shift+F1 then lists the key bindings in the console's log and
# the run's log file; pressed again while the console is shown, the console key hides it.
# UserSaveGame() typed twice writes two numbered slots that load back (the notice of the first
# closed in between). A world name with a doubled separator changes nothing and the console goes on.
# Usage: zun_console.sh ZUN SAMPLE GALLERY_DATA GOLDEN_PNG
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
# A small window, and no particles: their real-time draws from the shared random generator would
# change the picture from run to run.
sed -i -e 's/^Width=.*/Width=320/' -e 's/^Height=.*/Height=240/' -e 's/^RenderParticles=.*/RenderParticles=0/' config.ini
sed -i 's/^\[RenderConfig\]/[RenderConfig]\nSimulateParticles=0/' config.ini
# The same settings merged over the player's options, whatever the detail detection chose.
cp config.ini user.ini
# Frames 2-4 empty the log with cls, 5-7 print hi, 10-12 send a line that does not compile; the
# picture is taken at frame 8. Frame 13 asks for the key list; 15 opens the console, 16 hides it
# with its key and types on, so nothing reaches the console's history.
input='2 keydown `;2 keyup `;3 text cls;4 keydown Return;4 keyup Return'
input+=';5 keydown `;5 keyup `;6 text print("hi");7 keydown Return;7 keyup Return'
input+=';10 keydown `;10 keyup `;11 text print(;12 keydown Return;12 keyup Return'
input+=';13 keydown Left Shift;13 keydown F1;13 keyup F1;13 keyup Left Shift'
input+=';15 keydown `;15 text `;15 keyup `;16 keydown `;16 text `;16 keyup `;17 text cls;17 keydown Return'
env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null XDG_RUNTIME_DIR="$work/runtime" \
  ZUN_HEADLESS_MS=600000 ZUN_TIME_STEP=250 ZUN_SEED=1234 ZUN_GAME_MS=5000 ZUN_INPUT="$input" \
  ZUN_SCREENSHOT=console.png ZUN_SCREENSHOT_FRAME=8 "$zun" -world Sample >out 2>&1 ||
  { echo "the run failed"; tail -20 out; exit 1; }
grep -qx '\[Console\] hi' out || { echo "print(\"hi\") printed nothing"; tail -20 out; exit 1; }
grep -q "Could not compile 'print('" out || { echo "the broken line was not reported"; tail -20 out; exit 1; }
printf 'print(\r\nprint("hi")\r\ncls' | cmp - ConsoleHistory.txt
for line in 'Mode _global: Keys of every mode' 'Shift-F1: List the key bindings' 'TILDE: Show the console'; do
  grep -qxF "[Console] $line" logs/*.log || { echo "the key list lacks '$line'"; tail -20 out; exit 1; }
done
"$golden" Screenshots/console.png zun-console-320x240.png

# UserSaveGame() typed twice: the main loop writes the player's next two numbered slots, and each
# loads back. Return closes the game-saved notice of the first save, which takes every key.
input='2 keydown `;2 keyup `;3 text UserSaveGame();4 keydown Return;4 keyup Return'
input+=';6 keydown Return;6 keyup Return'
input+=';7 keydown `;7 keyup `;8 text UserSaveGame();9 keydown Return;9 keyup Return'
rm -f Users/1/*.sav
env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null XDG_RUNTIME_DIR="$work/runtime" \
  ZUN_HEADLESS_MS=600000 ZUN_TIME_STEP=250 ZUN_GAME_MS=3000 ZUN_INPUT="$input" "$zun" -world Sample >out 2>&1 ||
  { echo "the saving run failed"; tail -20 out; exit 1; }
[ "$(cd Users/1 && ls *.sav)" = "$(printf 'save0000.sav\nsave0001.sav')" ] ||
  { echo "UserSaveGame() twice did not write save0000.sav and save0001.sav"; ls Users/1; tail -20 out; exit 1; }
for slot in save0000 save0001; do
  env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null XDG_RUNTIME_DIR="$work/runtime" \
    ZUN_HEADLESS_MS=300 ZUN_LOAD="Users/1/$slot.sav" "$zun" >out 2>&1 ||
    { echo "$slot.sav did not load"; tail -20 out; exit 1; }
  grep -q "Loaded Users/1/$slot.sav at game time" out || { echo "$slot.sav did not load"; tail -20 out; exit 1; }
done
# A text longer than one window event holds is typed whole. Then a world name the file system
# refuses: the line changes nothing, and the next line runs.
long='print("a line longer than one text event of the window holds, typed whole")'
input="2 keydown \`;2 keyup \`;3 text $long;4 keydown Return;4 keyup Return"
input+=';6 keydown `;6 keyup `;7 text ChangeWorld("Missions/Sample//")'
input+=';8 keydown Return;8 keyup Return'
input+=';10 keydown `;10 keyup `;11 text print("went on");12 keydown Return;12 keyup Return'
env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null XDG_RUNTIME_DIR="$work/runtime" \
  ZUN_HEADLESS_MS=600000 ZUN_TIME_STEP=250 ZUN_GAME_MS=4000 ZUN_INPUT="$input" \
  "$zun" -world Sample >out 2>&1 || { echo "the long-text run failed"; tail -20 out; exit 1; }
grep -qx '\[Console\] a line longer than one text event of the window holds, typed whole' out ||
  { echo "the long text was not typed whole"; grep -i "console\|ZUN_INPUT" out | tail -5; exit 1; }
grep -qx '\[Console\] went on' out || { echo "no line ran after ChangeWorld"; tail -20 out; exit 1; }
echo "zun console: ok"
