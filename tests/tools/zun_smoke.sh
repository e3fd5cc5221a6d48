#!/usr/bin/env bash
# The game's main path in a short run, kept in the sanitizer pass: the sample world played for two
# seconds of game time with its walkers, saved, then loaded from that save and played two more.
set -euo pipefail
zun=$(realpath "$1")
data=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$data/." "$work/"
mkdir -m 700 "$work/runtime"
# A small window: the run is about memory errors on the main path, not the pictures.
sed -i 's/^Width=.*/Width=320/; s/^Height=.*/Height=240/' "$work/config.ini"
cd "$work"
run() {
  rm -rf logs
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null XDG_RUNTIME_DIR="$work/runtime" \
    ZUN_HEADLESS_MS=600000 ZUN_TIME_STEP=500 "$zun" "$@" >out 2>err \
    || { echo "zun $*: exit status $?"; cat err; exit 1; }
}
ZUN_GAME_MS=2000 ZUN_SAVE=smoke.sav run -world Sample
grep -h "\[Console\] world: missions/Sample/Sample/, houses 4, units 4" logs/*.log
grep -h "Saved at game time 2000: smoke.sav" logs/*.log
ZUN_GAME_MS=4000 ZUN_LOAD=smoke.sav run
grep -h "Loaded smoke.sav at game time 2000" logs/*.log
grep -h "Frames drawn" logs/*.log
