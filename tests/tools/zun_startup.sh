#!/usr/bin/env bash
# zun starts on the sample world and logs what it loaded: the terrain texture table, the entity
# files with the fallback one, none of them refused, and the meshes of the precache list. A normal
# start logs no error and no warning, and the run's timed span counts from its first frame.
set -euo pipefail
zun=$(realpath "$1")
data=$2
realmgen=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$data/." "$work/"
"$realmgen" "$data/Data/Worlds/Sample/realm.gen" "$work/Data/Worlds/Sample" >/dev/null
mkdir -m 700 "$work/runtime"
cd "$work"
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null XDG_RUNTIME_DIR="$work/runtime" \
  ZUN_HEADLESS_MS=200 "$zun" -world Sample >/dev/null 2>&1
grep -h "World on screen: Data/Worlds/Sample/" logs/*.log
grep -h "Terrain textures: 2 terrain(s), 2 road(s)" logs/*.log
grep -h "Entities loaded: 9, 2 state name(s), 7 spot type(s)" logs/*.log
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
