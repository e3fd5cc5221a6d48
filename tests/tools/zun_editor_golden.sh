#!/usr/bin/env bash
# The golden run of the map editor: the edits of a table (tests/data/editor_golden_edits.txt)
# replayed through the editor in the game over the sample world (640x480, particles off, fixed
# time step and seed), the realm then saved with the terrain file natives (heights, water, types,
# roads) and the objects in a saved game. A second run loads the save: the grids it holds, saved
# again, are the same bytes, and so are the grid files loaded with the natives and saved again.
# Two more runs load the save and save it at once, twice over: the two realms differ only in the
# marks of the loaded threads' code and the handle table (golden_run.sh explains both). The grid files and the census
# of the trees and houses match tests/data/golden_editor_run.txt; ZUN_UPDATE_GOLDEN=1 rewrites it.
# Usage: zun_editor_golden.sh ZUN DQK SAMPLE GALLERY_DATA EDITS GOLDEN
set -euo pipefail
zun=$(realpath "$1")
dqk=$(realpath "$2")
data=$(realpath "$3")
made=$(realpath "$4")
edits=$(realpath "$5")
golden=$(realpath -m "$6")
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
cp -r "$data/." "$work/"
cp -r "$made/." "$work/"
realm=Missions/Sample/Sample
mkdir -m 700 "$work/runtime"
mkdir -p "$work/edited" "$work/fromsave" "$work/reloaded"
cd "$work"
sed -i -e 's/^Width=.*/Width=640/' -e 's/^Height=.*/Height=480/' -e 's/^RenderParticles=.*/RenderParticles=0/' config.ini
sed -i 's/^\[RenderConfig\]/[RenderConfig]\nSimulateParticles=0/' config.ini
cp config.ini user.ini
grids="realm.terrain realm.water realm.type realm.road"

# Replayed input, frame by frame from frame F. A console line is opened with the console key and
# sent with Return over three frames; a text event carries at most 31 bytes, so longer lines go
# in pieces.
# The pointer leaves the corner at once: at the screen's edge it would scroll the camera.
input="0 focus 0 0;1 move 320 120;"
F=2
line() {
  input+="$F keydown \`;$F keyup \`;"
  local text=$1
  while [ -n "$text" ]; do
    input+="$((F + 1)) text ${text:0:30};"
    text=${text:30}
  done
  input+="$((F + 2)) keydown Return;$((F + 2)) keyup Return;"
  F=$((F + 4))
}
trim() { local s=$1; s=${s#"${s%%[![:space:]]*}"}; printf '%s' "${s%"${s##*[![:space:]]}"}"; }
# drag "BRUSH; MEMBER = VALUE ..." "KEY, KEY" "X,Y X,Y ..."
drag() {
  local settings=$1 keys=$2 points=($3) item key
  # One statement a line: ';' separates the replayed events.
  IFS=';' read -ra items <<<"$settings"
  line "editor.BrushType = $(trim "${items[0]}")"
  for item in "${items[@]:1}"; do line "editor.$(trim "$item")"; done
  local held=()
  IFS=',' read -ra held <<<"$keys"
  input+="$F move ${points[0]/,/ };"
  F=$((F + 1))
  for key in "${held[@]}"; do key=$(trim "$key"); [ -n "$key" ] && input+="$F keydown $key;"; done
  input+="$F ldown ${points[0]/,/ };"
  for p in "${points[@]:1}"; do F=$((F + 1)); input+="$F move ${p/,/ };"; done
  F=$((F + 1))
  input+="$F lup ${points[-1]/,/ };"
  for key in "${held[@]}"; do key=$(trim "$key"); [ -n "$key" ] && input+="$F keyup $key;"; done
  F=$((F + 2))
  # Where the drag ended on the terrain, for the run's output.
  line "print(GetTerrainCursor())"
}
save_grids() {
  line "SaveTerrainHeightMap(\"write/$1/realm.terrain\")"
  line "SaveWaterHeightMap(\"write/$1/realm.water\")"
  line "SaveTerrainTypeMap(\"write/$1/realm.type\")"
  line "SaveRoadMap(\"write/$1/realm.road\")"
}
load_grids() {
  line "LoadTerrainHeightMap(\"write/$1/realm.terrain\")"
  line "LoadWaterHeightMap(\"write/$1/realm.water\")"
  line "LoadTerrainTypeMap(\"write/$1/realm.type\")"
  line "LoadRoadMap(\"write/$1/realm.road\")"
}
census() {
  local cls
  for cls in Pine Cypress House; do
    line "WriteLn(\"census $cls \" + realm().CountObjects(\"$cls\"))"
  done
}

run() {
  local out=$1
  shift
  env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null XDG_RUNTIME_DIR="$work/runtime" \
    ZUN_HEADLESS_MS=600000 ZUN_TIME_STEP=250 ZUN_SEED=1234 "$@" "$zun" -world Sample >"$out" 2>&1 ||
    { echo "the run $out failed"; tail -20 "$out"; exit 1; }
}
step=250

# Run 1: the edits, the census, the grid files; the game saved when the run ends.
line "editor.Active = 1"
while IFS= read -r row || [ -n "$row" ]; do
  case "$row" in
    '#'* | '') continue ;;
    drag\ *)
      IFS='|' read -r settings keys points <<<"${row#drag }"
      drag "$settings" "$keys" "$points" ;;
    line\ *) line "${row#line }" ;;
    key\ *)
      input+="$F keydown ${row#key };$F keyup ${row#key };"
      F=$((F + 2)) ;;
    *) echo "unknown edit: $row"; exit 1 ;;
  esac
done <"$edits"
census
save_grids edited
saved_ms=$(((F + 2) * step))
run edited.out ${SHOT_FRAME:+ZUN_SCREENSHOT=edited.png ZUN_SCREENSHOT_FRAME=$SHOT_FRAME} ZUN_GAME_MS=$saved_ms ZUN_SAVE=edited.sav ZUN_INPUT="${input%;}"
[ -s edited.sav ] || { echo "the edited game was not saved"; tail -20 edited.out; exit 1; }
for grid in $grids; do
  [ -s "edited/$grid" ] || { echo "no $grid was saved"; tail -20 edited.out; exit 1; }
done
if grep -q "cannot \(read\|write\)\|Could not compile" edited.out; then
  echo "a console line failed"; grep "cannot \(read\|write\)\|Could not compile" edited.out; exit 1
fi
# The edits changed the ground, drained water and deleted trees.
cmp -s edited/realm.terrain "$realm/realm.terrain" && { echo "the edits left the heights as generated"; exit 1; }
cmp -s edited/realm.water "$realm/realm.water" && { echo "the edits left the water as generated"; exit 1; }
sed -n 's/^\[Console\] \(census .*\)$/\1/p' edited.out >census.txt
[ "$(wc -l <census.txt)" -eq 3 ] || { echo "no census"; tail -20 edited.out; exit 1; }

# Run 2: the save loaded; its grids saved, then the grid files loaded and saved again.
input="0 focus 0 0;1 move 320 120;"
F=2
save_grids fromsave
load_grids edited
save_grids reloaded
run reloaded.out ZUN_LOAD=edited.sav ZUN_GAME_MS=$((saved_ms + (F + 2) * step)) ZUN_INPUT="${input%;}"
for grid in $grids; do
  cmp "edited/$grid" "fromsave/$grid" || { echo "$grid: the saved game holds other bytes"; exit 1; }
  cmp "edited/$grid" "reloaded/$grid" || { echo "$grid: loaded and saved again, other bytes"; exit 1; }
done

# Runs 3 and 4: the save loaded and saved at once, twice. Beyond the load counters gone from 1 to
# 2, the two realms may differ only in the handle table (golden_run.sh says why).
run again.out ZUN_LOAD=edited.sav ZUN_GAME_MS=$saved_ms ZUN_SAVE=again.sav
run twice.out ZUN_LOAD=again.sav ZUN_GAME_MS=$saved_ms ZUN_SAVE=twice.sav
for save in again twice; do "$dqk" cat $save.sav savegame.rlm >$save.rlm; done
# Every other member of the slot is the same bytes.
"$dqk" list again.sav >again.members
cmp again.members <("$dqk" list twice.sav) || { echo "the slots hold other members"; exit 1; }
while read -r member size; do
  [ "$member" = savegame.rlm ] || [ "${member%/}" != "$member" ] && continue
  cmp <("$dqk" cat again.sav "$member") <("$dqk" cat twice.sav "$member") ||
    { echo "$member: loaded and saved again, other bytes"; exit 1; }
done <again.members
python3 - again.rlm twice.rlm <<'PY' || { echo "save, load, save: the realms differ beyond the load marks"; exit 1; }
import sys
a, b = (open(n, "rb").read() for n in sys.argv[1:3])
if len(a) != len(b):
    print("sizes differ: %d and %d" % (len(a), len(b)))
    sys.exit(1)
marks, other = 0, []
for i in range(len(a)):
    if a[i] == b[i]:
        continue
    if a[i] == 1 and b[i] == 2 and a[i - 1] == 1:
        marks += 1
    else:
        other.append(i)
# The handle table: at most 65536 entries of 5 bytes.
span = other[-1] - other[0] + 1 if other else 0
if marks == 0 or span > 5 * 65536:
    print("marks %d, other bytes %d over %d bytes" % (marks, len(other), span))
    sys.exit(1)
print("save, load, save: %d load marks, %d other bytes" % (marks, len(other)))
PY

{
  for grid in $grids; do echo "$grid $(sha256sum <"edited/$grid" | cut -d' ' -f1)"; done
  cat census.txt
} >result.txt
if [ "${ZUN_UPDATE_GOLDEN:-}" = 1 ]; then
  cp result.txt "$golden"
  echo "golden rewritten: $golden"
fi
diff -u "$golden" result.txt
echo "zun editor golden: $(grep -c '^drag\|^line\|^key' "$edits") edits; grids and save agree after loading"
