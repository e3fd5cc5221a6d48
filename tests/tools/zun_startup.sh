#!/usr/bin/env bash
# zun starts on the sample data and logs what it loaded: the terrain texture table, the entity
# files with the fallback one, none of them refused, and the meshes of the precache list.
set -euo pipefail
zun=$(realpath "$1")
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$data/." "$work/"
mkdir -m 700 "$work/runtime"
cd "$work"
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null XDG_RUNTIME_DIR="$work/runtime" \
  ZUN_HEADLESS_MS=200 "$zun" >/dev/null 2>&1
grep -h "Terrain textures: 2 terrain(s), 2 road(s)" logs/*.log
grep -h "Entities loaded: 9, 3 state name(s), 7 spot type(s)" logs/*.log
# The rule data: three city levels of needs, three prestige bonuses, six male names.
grep -h "Needs city levels: 3, prestige bonuses: 3, proper names: 6" logs/*.log
# The precache list's house and tree bring their static meshes, the unit its skinned mesh and cycles.
grep -h "Static meshes cached: 2" logs/*.log
grep -h "Skinned meshes cached: 1, animations: 2" logs/*.log
! grep -h "meet twice\|can not be loaded\|not well-formed\|Parsing needs xml\|Parsing prestige\|xml file -" logs/*.log
