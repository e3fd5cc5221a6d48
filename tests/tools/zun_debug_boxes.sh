#!/usr/bin/env bash
# The debug boxes in the game over the sample world, answered by replayed keys: a console line
# waits in Choose until Down, Down and Return pick the second entry, and in TextInput until a
# typed name and Return; the console's xj form changes a render setting that the next line reads
# back, and a line using the editor form compiles (it switches the map editor on).
# Usage: zun_debug_boxes.sh ZUN SAMPLE GALLERY_DATA
set -euo pipefail
zun=$(realpath "$1")
data=$(realpath "$2")
made=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$data/." "$work/"
cp -r "$made/." "$work/"
mkdir -m 700 "$work/runtime"
cd "$work"
sed -i -e 's/^Width=.*/Width=320/' -e 's/^Height=.*/Height=240/' -e 's/^RenderParticles=.*/RenderParticles=0/' config.ini
cp config.ini user.ini
# A replayed text carries at most 31 bytes: longer lines come in pieces within one frame.
line() {  # FRAME TEXT...: open the console at FRAME, type the pieces next, send the frame after
  local frame=$1
  shift
  input+=";$frame keydown \`;$frame keyup \`"
  for piece in "$@"; do input+=";$((frame + 1)) text $piece"; done
  input+=";$((frame + 2)) keydown Return;$((frame + 2)) keyup Return"
}
input='0 focus 0 0'
line 2 'xj.ShowDebugInfo = 1'
line 5 'print(xj.ShowDebugInfo)'
line 8 'print("got " + Choose("Pick' ' one", "alpha,beta,gamma"))'
input+=';12 keydown Down;12 keyup Down;13 keydown Down;13 keyup Down;14 keydown Return;14 keyup Return'
line 16 'print("name " + TextInput(' '"Your name?"))'
input+=';20 text Marcus Aurelius;21 keydown Return;21 keyup Return'
line 23 'editor.Active = 1'
env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null XDG_RUNTIME_DIR="$work/runtime" \
  ZUN_HEADLESS_MS=600000 ZUN_TIME_STEP=250 ZUN_SEED=1234 ZUN_GAME_MS=8000 ZUN_INPUT="$input" \
  timeout 300 "$zun" -world Sample >out 2>&1 || { echo "the run failed"; tail -20 out; exit 1; }
for expected in '[Console] 1' '[Console] got beta' '[Console] name Marcus Aurelius'; do
  grep -qxF "$expected" out || { echo "missing: $expected"; tail -30 out; exit 1; }
done
! grep -qF "Could not compile 'editor.Active = 1'" out || { echo "the editor line was refused"; tail -20 out; exit 1; }
! grep -q "Invalid object\|was refused" out || { echo "unexpected reports"; grep "Invalid object\|was refused" out; exit 1; }
echo "zun debug boxes: ok"
