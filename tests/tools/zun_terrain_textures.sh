#!/usr/bin/env bash
# zun reads the sample data's terrain texture table at start-up and logs what it found.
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
