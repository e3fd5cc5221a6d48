#!/usr/bin/env bash
# Makes the impostor atlas of the classes marked "use_billboards": the game runs the sample world
# headless in a scratch copy of the game folder, where a script calls GenerateBillboards once the
# renderer is up; the atlas and table it writes through write/textures/ (the scratch folder's
# textures/) are then copied into the game folder's textures/. Usage: make_billboards.sh ZUN GAME.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: make_billboards.sh ZUN GAME" >&2; exit 2; }
# The game and its folder are named with their fault before anything is copied.
if [ ! -e "$1" ]; then echo "make_billboards.sh: $1: no such file" >&2; exit 1; fi
if [ ! -f "$1" ] || [ ! -x "$1" ]; then echo "make_billboards.sh: $1: is not a program" >&2; exit 1; fi
if [ ! -e "$2" ]; then echo "make_billboards.sh: $2: no such folder" >&2; exit 1; fi
if [ ! -d "$2" ]; then echo "make_billboards.sh: $2: is not a folder" >&2; exit 1; fi
if [ ! -r "$2" ] || [ ! -x "$2" ]; then echo "make_billboards.sh: $2: cannot be read" >&2; exit 1; fi
zun=$(realpath "$1")
game=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game" "$work/run"
chmod 700 "$work/run"
cp -r "$game/." "$work/game/"
# Nothing stale may pass for this run's output.
rm -rf "$work/game/textures/billboards.tga" "$work/game/textures/billboards.ini"
# Nor may the splash sequences play before the world starts.
rm -rf "$work/game/Data/Splash"
mkdir -p "$work/game/Data/Scripts"
# Runs when the world starts, before the renderer exists: the call waits in a thread of the realm
# for the first game update.
cat >"$work/game/Data/Scripts/autorun.vqs" <<'VQS'
void main() {
  realm().RunScript("billboards", "Data/Scripts/billboards.vqs");
}
VQS
cat >"$work/game/Data/Scripts/billboards.vqs" <<'VQS'
void main(object this) {
  Sleep(1);
  GenerateBillboards();
  WriteLn("billboards: generated");
}
VQS
status=0
(cd "$work/game" && env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null \
  XDG_RUNTIME_DIR="$work/run" ZUN_HEADLESS_MS=20000 ZUN_TIME_STEP=250 ZUN_GAME_MS=1000 \
  "$zun" -world Sample >"$work/out.txt" 2>&1) || status=$?
written="$work/game/textures"
if [ $status -ne 0 ] || ! grep -q "billboards: generated" "$work/out.txt" ||
   [ ! -s "$written/billboards.ini" ] || [ ! -s "$written/billboards.tga" ]; then
  echo "make_billboards.sh: the game wrote no impostor atlas (exit $status); its output ends:" >&2
  tail -20 "$work/out.txt" >&2
  exit 1
fi
mkdir -p "$game/textures"
cp "$written/billboards.tga" "$written/billboards.ini" "$game/textures/"
echo "make_billboards.sh: $(grep -c '=' "$written/billboards.ini") class(es) in $game/textures/billboards.tga"
