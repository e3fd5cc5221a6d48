#!/usr/bin/env bash
# zun -world NAME starts the world folder Data/Worlds/NAME: the sample world's walkers write
# where they stand into the log; the word is matched without regard to case, a name starting
# with '-' is no name, and a folder without its grid files is logged and the run goes on.
set -euo pipefail
zun=$(realpath "$1")
realmgen=$(realpath "$2")
data=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$data/." "$work/"
"$realmgen" "$data/Data/Worlds/Sample/realm.gen" "$work/Data/Worlds/Sample" >/dev/null
mkdir -m 700 "$work/runtime"
cd "$work"
run() {
  rm -rf logs
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null XDG_RUNTIME_DIR="$work/runtime" \
    ZUN_HEADLESS_MS=1500 "$zun" "$@" >/dev/null 2>&1
}
run -WORLD Sample
grep -h "World: Data/Worlds/Sample/" logs/*.log
grep -h "\[Console\] world: Data/Worlds/Sample/, houses 4, units 4" logs/*.log
# The rule data reached the world's scripts: a need text, a title, a need group's buildings.
grep -h "\[Console\] rules: Water, Aedile, Temple" logs/*.log
# Each of the four walkers has written where it stands.
[ "$(grep -h '\[Console\] walk ' logs/*.log | awk '{print $5}' | sort -u | wc -l)" -eq 4 ]
run -world -x Sample
! grep -h "World: " logs/*.log
run -world Nowhere
grep -h "World Data/Worlds/Nowhere/ not loaded: Missing realm-heightmap file." logs/*.log
