#!/usr/bin/env bash
# The README's example of a script line run in the game: its autorun.vqs and its replayed mouse
# events, taken from the README as they stand, place a house in the sample world. A thread of the
# test counts the realm's houses after the click: five, where a run without the clicks has four.
set -euo pipefail
zun=$(realpath "$1")
data=$(realpath "$2")
readme=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game"
cp -r "$data/." "$work/game/"
mkdir -m 700 "$work/runtime"
cd "$work/game"

# The README's files, without the code blocks' indent.
mkdir -p Data/Scripts
for file in arm_house.vqs autorun.vqs; do
  sed -n "/^    cat >build\/game\/Data\/Scripts\/$file <<'EOF'\$/,/^    EOF\$/p" "$readme" |
    sed '1d;$d;s/^    //' >"Data/Scripts/$file"
done
grep -q 'SetConstructionCursor("House");' Data/Scripts/arm_house.vqs
grep -q 'RunScript("arm", "Data/Scripts/arm_house.vqs");' Data/Scripts/autorun.vqs
# The README's run that clicks and places (other examples click too): its variables in front of scripts/run.sh -world Sample.
settings=$(sed -n "s/^    \(ZUN_INPUT='[^']*ldown[^']*'.*ZUN_SCREENSHOT=placed\.png\) scripts\/run\.sh -world Sample\$/\1/p" "$readme")
[ -n "$settings" ] || { echo "no ZUN_INPUT example in the README"; exit 1; }

# The houses on the realm once the clicks are long past.
cat >Data/Scripts/count_houses.vqs <<'VQS'
void main(object this) {
  Sleep(3500);
  Write("houses ");
  WriteLn(this.CountObjects("House"));
}
VQS
sed -i 's|^  WriteLn("world: "|  r.RunScript("count", "Data/Scripts/count_houses.vqs");\n&|' Missions/Sample/Sample/autorun.vqs
grep -q 'count_houses' Missions/Sample/Sample/autorun.vqs

run() {
  rm -rf logs
  env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null XDG_RUNTIME_DIR="$work/runtime" \
    ZUN_HEADLESS_MS=120000 "$@" "$zun" -world Sample >out 2>&1 || { echo "run failed: $*"; tail -20 out; exit 1; }
}
# shellcheck disable=SC2086
eval "run $settings"
grep -h "\[Console\] houses 5$" logs/*.log || { echo "no house placed"; grep -h "Console\|Error" logs/*.log; exit 1; }
[ -s Screenshots/placed.png ]
# Without the clicks the tool stays armed and places nothing.
run ZUN_TIME_STEP=250 ZUN_GAME_MS=4000
grep -h "\[Console\] houses 4$" logs/*.log
echo "readme example: a house placed"
