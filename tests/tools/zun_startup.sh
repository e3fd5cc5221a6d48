#!/usr/bin/env bash
# zun starts on the sample world and logs what it loaded: the terrain texture table, the entity
# files with the fallback one, none of them refused, and the meshes of the precache list. A normal
# start logs no error and no warning, and the run's timed span counts from its first frame. A
# folder without config.ini is refused, a run without a renderer stops, and data in pack
# archives is read.
set -euo pipefail
zun=$(realpath "$1")
data=$2
dqk=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$data/." "$work/"
# Without config.ini the program says it runs in the wrong folder and ends with a failure status.
mkdir -m 700 "$work/runtime" "$work/empty"
status=0
(cd "$work/empty" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null \
  XDG_RUNTIME_DIR="$work/runtime" "$zun" >out 2>err) || status=$?
[ "$status" -ne 0 ] || { echo "zun without config.ini exited 0"; exit 1; }
# The box is the last line on standard error, after the log lines echoed there.
[ "$(tail -n 1 "$work/empty/err")" = "Wrong Folder: config.ini not found, are you running in the wrong folder?" ] ||
  { echo "zun without config.ini did not end with Wrong Folder:"; tail -5 "$work/empty/err"; exit 1; }
# The log says so too, and nothing started after the box.
grep -q "config.ini not found" "$work"/empty/logs/*.log
if grep -h "Renderer started\|Classes loaded" "$work"/empty/logs/*.log; then
  echo "zun without config.ini went on starting"; exit 1
fi
rm -rf "$work/empty"
# Without a renderer the run stops with the "Critical Error" box and a failure status.
status=0
(cd "$work" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null \
  XDG_RUNTIME_DIR="$work/runtime" ZUN_HEADLESS_MS=200 "$zun" >"$work/out" 2>"$work/err") || status=$?
[ "$status" -ne 0 ] || { echo "zun without a renderer exited 0"; exit 1; }
# The box's two lines end standard error.
tail -n 2 "$work/err" | head -n 1 | grep -q "^Critical Error: You need a supported 3D hardware accelerator" &&
  [ "$(tail -n 1 "$work/err")" = "Please install an OpenGL 3.3 driver." ] ||
  { echo "zun without a renderer did not end with the box:"; tail -5 "$work/err"; exit 1; }
rm -rf "$work/logs" "$work/out" "$work/err"
# Data in pack archives: Data/const.ini only in an LZSS-compressed pack of Packs/, an empty
# patch, and Data/Needs.xml only in the pack of a "-PACKS:" folder; the game reads both.
pf="$work/packed"
mkdir -p "$pf/src/Data" "$pf/extra/Data"
cp -r "$data/." "$pf/"
mv "$pf/Data/const.ini" "$pf/src/Data/"
mv "$pf/Data/Needs.xml" "$pf/extra/Data/"
mkdir -p "$pf/Packs" "$pf/Patches" "$pf/Mods" "$pf/empty"
"$dqk" create --compress LZSS "$pf/Packs/base.dqk" "$pf/src"
"$dqk" create "$pf/Patches/none.dqk" "$pf/empty"
"$dqk" create "$pf/Mods/more.dqk" "$pf/extra"
rm -rf "$pf/src" "$pf/extra"
(cd "$pf" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null \
  XDG_RUNTIME_DIR="$work/runtime" ZUN_HEADLESS_MS=100 "$zun" -PACKS:Mods/ >out 2>&1) ||
  { echo "zun over packs failed"; tail -5 "$pf/out"; exit 1; }
# Every key of the sample's const.ini.
keys=$(grep -cE '^[[:space:]]*[^;[[:space:]][^=]*=' "$data/Data/const.ini")
grep -q "Script constants: $keys from Data/const.ini" "$pf"/logs/*.log ||
  { echo "the constants were not read from the pack"; grep "Script constants" "$pf"/logs/*.log; exit 1; }
grep -q "Needs city levels: 3," "$pf"/logs/*.log ||
  { echo "the needs were not read from the -PACKS: folder"; grep "Needs" "$pf"/logs/*.log; exit 1; }
rm -rf "$pf"
cd "$work"
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null XDG_RUNTIME_DIR="$work/runtime" \
  ZUN_HEADLESS_MS=200 "$zun" -world Sample >/dev/null 2>&1
grep -h "World on screen: missions/Sample/Sample/" logs/*.log
grep -h "Terrain textures: 2 terrain(s), 2 road(s)" logs/*.log
# One entity for every entity file of the data.
grep -h "Entities loaded: $(find "$data" -name '*.ent.xml' | wc -l), 2 state name(s), 7 spot type(s)" logs/*.log
# The rule data: three city levels of needs, three prestige bonuses, six male names.
grep -h "Needs city levels: 3, prestige bonuses: 3, proper names: 6" logs/*.log
# The precache list's house and tree bring their static meshes, the unit its skinned mesh and cycles.
grep -h "Static meshes cached: 2" logs/*.log
grep -h "Skinned meshes cached: 1, animations: 2" logs/*.log
! grep -h "meet twice\|can not be loaded\|not well-formed\|Parsing needs xml\|Parsing prestige\|xml file -" logs/*.log
# No error line, and no shadow-map effect that names another shadow-map effect.
! grep -h " Error\] \|referenced another shadowmap shader" logs/*.log
# Start-up and the first frame do not eat the 200 ms: a second frame follows the first, and the
# game's last line says how many frames were drawn and their mean time.
tail -n 8 logs/*.log | grep -E "^\[Game\] Frames drawn: ([2-9]|[1-9][0-9]+), mean frame time [0-9]+\.[0-9] ms$"
