#!/usr/bin/env bash
# zun's command line: --help prints the usage (the options and the ZUN_* variables) on standard
# output and exits 0; an unknown option, a stray word, "-world" without a name (or with an empty
# one) and "-autotest" after the first word are refused with one line on standard error and exit
# status 2, before anything starts; so is "-packs:" naming a folder that is not there. The
# options of the game's command line stay accepted.
set -euo pipefail
zun=$(realpath "$1")
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$data/." "$work/"
mkdir -m 700 "$work/runtime"
mkdir -p "$work/Packs" "$work/Other"
touch "$work/NotAFolder"
cd "$work"
run() {
  rm -rf logs
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null XDG_RUNTIME_DIR="$work/runtime" \
    ZUN_HEADLESS_MS=200 "$zun" "$@" >out 2>err
}

for help in --help -h -HELP "-world Sample --help"; do
  # shellcheck disable=SC2086
  run $help || { echo "zun $help: non-zero exit"; exit 1; }
  [ ! -s err ] || { echo "zun $help: wrote to standard error"; cat err; exit 1; }
  head -n 1 out | grep -q '^usage: zun' || { echo "zun $help: no usage"; cat out; exit 1; }
  for word in -world -test -autotest -packs: ZUN_HEADLESS_MS ZUN_GAME_MS ZUN_TIME_STEP ZUN_SEED \
              ZUN_SAVE ZUN_LOAD ZUN_SCREENSHOT ZUN_SCREENSHOT_FRAME ZUN_INPUT; do
    grep -q -- "$word" out || { echo "zun $help: the usage lacks $word"; exit 1; }
  done
  [ ! -e logs ] || { echo "zun $help: the game started"; exit 1; }
done

# word list | what standard error names
while IFS='|' read -r words message; do
  status=0
  # shellcheck disable=SC2086
  run $words || status=$?
  [ "$status" -eq 2 ] || { echo "zun $words: status $status, not 2"; exit 1; }
  [ ! -s out ] || { echo "zun $words: wrote to standard output"; exit 1; }
  [ "$(wc -l <err)" -eq 1 ] || { echo "zun $words: not one line"; cat err; exit 1; }
  grep -qF -- "$message" err || { echo "zun $words: $(cat err)"; exit 1; }
  [ ! -e logs ] || { echo "zun $words: the game started"; exit 1; }
done <<'CASES'
--bogus|zun: unknown option '--bogus'
-world Sample -x|zun: unknown option '-x'
Sample|zun: unknown word 'Sample'
-world|zun: -world needs a world name
-world -x Sample|zun: -world needs a world name
-packs:Packs -world|zun: -world needs a world name
-world Sample -autotest|zun: -autotest counts only as the first word
-packs:Missing|zun: -packs: the folder 'Missing' does not exist
-world Sample -packs:Packs -packs:NotAFolder|zun: -packs: the folder 'NotAFolder' does not exist
CASES

# An empty word after -world is no name either.
status=0
run -world "" || status=$?
[ "$status" -eq 2 ] || { echo "zun -world \"\": status $status, not 2"; exit 1; }
[ "$(cat err)" = "zun: -world needs a world name, a folder of Missions/ (zun --help)" ] ||
  { echo "zun -world \"\": $(cat err)"; exit 1; }
[ ! -e logs ] || { echo "zun -world \"\": the game started"; exit 1; }

# Accepted: the pack folder option in any case (the folder's name too), -test (whose world this data lacks), and
# -autotest first.
run -PACKS:Packs -packs:other
grep -h "Frames drawn" logs/*.log
status=0
run -test || status=$?
[ "$status" -eq 1 ] || { echo "zun -test: status $status"; exit 1; }
grep -q "zun: the world missions/__ExportedForTest/ cannot be loaded: missions/__ExportedForTest/realms.xml is missing" err
run -autotest
echo "zun_cli: ok"
