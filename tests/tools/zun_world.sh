#!/usr/bin/env bash
# zun -world NAME starts the world folder Missions/NAME: the sample world's walkers write
# where they stand into the log; the word is matched without regard to case. A world that cannot
# be loaded (no grid files, a truncated one, a name no folder can have) or a truncated save given
# by ZUN_LOAD is named in the log and in one line on standard error, starts no script and ends the
# run with exit status 1.
set -euo pipefail
zun=$(realpath "$1")
data=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$data/." "$work/"
mkdir -m 700 "$work/runtime"
cd "$work"
run() {
  rm -rf logs
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null XDG_RUNTIME_DIR="$work/runtime" \
    ZUN_HEADLESS_MS="${ZUN_HEADLESS_MS:-1500}" "$zun" "$@" >out 2>err
}
# fails STATUS ARGS...: the run ends with STATUS and says why in one line of its own on standard
# error (where the log is echoed too), kept in why.
fails() {
  local want=$1 status=0
  shift
  run "$@" || status=$?
  [ "$status" -eq "$want" ] || { echo "zun $*: status $status, not $want"; cat err; exit 1; }
  grep '^zun: ' err >why || true
  [ "$(wc -l <why)" -eq 1 ] || { echo "zun $*: not one line of its own on standard error"; cat err; exit 1; }
}
# The name in another letter case starts the world under its folder's own name.
run -WORLD sample
grep -h "World: missions/Sample/" logs/*.log
grep -h "\[Console\] world: missions/Sample/Sample/, houses 4, units 4" logs/*.log
# The rule data reached the world's scripts: a need text, a title, a need group's buildings.
grep -h "\[Console\] rules: Water, Aedile, Temple" logs/*.log
# Each of the four walkers has written where it stands.
[ "$(grep -h '\[Console\] walk ' logs/*.log | awk '{print $5}' | sort -u | wc -l)" -eq 4 ]
# A world folder without a realm list.
fails 1 -world Nowhere
grep -qx "zun: the world missions/Nowhere/ cannot be loaded: missions/Nowhere/realms.xml is missing" why
! grep -h "Frames drawn" logs/*.log
# Names no folder can have, on the command line and as [Game] World of user.ini: one line of its
# own, its characters shown escaped, exit status 1, and no crash report.
fails 1 -world $'Sam\tple'
grep -qxF 'zun: the world "Sam\tple" names no folder of missions/' why
fails 1 -world 'Sam"ple'
grep -qxF 'zun: the world "Sam"ple" names no folder of missions/' why
printf '[Game]\nWorld=Sam\033ple\n' >user.ini
fails 1
grep -qxF 'zun: the world "Sam\x1Bple" names no folder of missions/' why
rm user.ini
if grep -h "Fatal signal" err logs/*.log; then echo "a refused world name crashed"; exit 1; fi
[ ! -e crashes ] || [ -z "$(ls crashes)" ] || { echo "a crash report was written"; exit 1; }

mkdir -p Missions/Bare/Bare
printf '<realms><realm name="Bare" dir="Bare" desc="No grids"/><default realm="Bare"/></realms>\n' >Missions/Bare/realms.xml
fails 1 -world Bare
grep -h "World missions/Bare/Bare not loaded: Missing realm-heightmap file." logs/*.log
grep -qx "zun: the world missions/Bare/ cannot be loaded: Missing realm-heightmap file. (missions/Bare/Bare/realm.terrain)" why
! grep -h "Frames drawn" logs/*.log

# A save of the running world, and the same save cut short.
ZUN_HEADLESS_MS=600000 ZUN_TIME_STEP=250 ZUN_GAME_MS=1000 ZUN_SAVE=whole.sav run -world Sample
grep -h "Saved at game time 1000: whole.sav" logs/*.log
head -c "$(($(wc -c <whole.sav) / 2))" whole.sav >cut.sav
ZUN_LOAD=cut.sav fails 1 -world Sample
grep -qx "zun: the save cut.sav (ZUN_LOAD) cannot be loaded; the log in logs/ says why" why
grep -h "Loading failed: the save file cannot be opened" logs/*.log
grep -h "Save cut.sav not loaded" logs/*.log
! grep -h "Frames drawn" logs/*.log
# The whole save loads and runs.
ZUN_LOAD=whole.sav run
grep -h "Loaded whole.sav at game time 1000" logs/*.log

# A realm file cut short: the log and standard error name the file and what is wrong, not a place
# in the engine's source, and the world's scripts never start.
for grid in realm.terrain realm.road; do
  cp "Missions/Sample/Sample/$grid" whole.grid
  head -c 3000 whole.grid >"Missions/Sample/Sample/$grid"
  fails 1 -world Sample
  reason="missions/Sample/Sample/$grid: damaged or truncated (neither the raw grid nor a whole compressed block of it)"
  grep -qxF "zun: the world missions/Sample/ cannot be loaded: $reason" why
  grep -hF "World missions/Sample/Sample not loaded: $reason" logs/*.log
  ! grep -h "\.cpp line\|\[Console\]" logs/*.log
  mv whole.grid "Missions/Sample/Sample/$grid"
done
run -world Sample
grep -h "\[Console\] world: missions/Sample/Sample/" logs/*.log
