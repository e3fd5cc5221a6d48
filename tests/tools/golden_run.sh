#!/usr/bin/env bash
# The golden run: the sample world, headless, over a fixed span of game time with a fixed time
# step and seed. Two runs save the same bytes. A save loaded and saved again differs only in the
# marks that tag the code of loaded threads (bytes 1, n in front of each key, n counting loads)
# and in the handle table, whose free list the scripts run by loading turn,
# so: a loaded save saved again and loaded and saved once more differs from it only in those; a
# run saved half-way, loaded and continued ends with the save of the uninterrupted run loaded
# once and saved; the trace of the walkers, the players' relations and the resource
# log matches the expected one, also for a run saved and loaded half-way through the main loop's
# requests; the save holds the game's realm with its diplomacy and log.
# Saves are slot files (pack archives of the save set); the session and realm they compare are the
# slot's "savegame.rlm" member, read out with the pack tool.
# ZUN_GOLDEN_UPDATE=1 rewrites the expected traces (the walkers', and the squad's march beside it).
set -euo pipefail
zun=$(realpath "$1")
data=$(realpath "$2")
expected=$(realpath "$3")
dqk=$(realpath "$4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$data/." "$work/"
mkdir -m 700 "$work/runtime"
cd "$work"

span=20000
half=10000
# run NAME GAME_MS [SAVE_TO_LOAD]: the world (or the save) run to game time GAME_MS, saved as
# NAME.sav, its output in NAME.out. RELOAD_MS, when set, saves and loads the game back through the
# main loop's requests once game time reaches it.
run() {
  env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null \
    XDG_RUNTIME_DIR="$work/runtime" ZUN_HEADLESS_MS=600000 ZUN_TIME_STEP=250 ZUN_SEED=1234 \
    ZUN_GAME_MS="$2" ZUN_SAVE="$1.sav" ZUN_LOAD="${3:-}" ZUN_RELOAD_MS="${RELOAD_MS:-}" \
    "$zun" -world Sample >"$1.out" 2>&1 || {
    echo "run $1 failed"; tail -20 "$1.out"; exit 1; }
  [ -s "$1.sav" ] || { echo "run $1 wrote no save"; tail -20 "$1.out"; exit 1; }
  "$dqk" list "$1.sav" >"$1.members"
  for member in savegame.ini savegame.rlm bonuses.state missions.state info/realm.txt fbtitle.txt; do
    grep -q "^$member " "$1.members" || { echo "run $1: the slot lacks $member"; cat "$1.members"; exit 1; }
  done
  "$dqk" cat "$1.sav" savegame.rlm >"$1.rlm"
}
same() {
  cmp "$1" "$2" || { echo "$3: $1 and $2 differ"; exit 1; }
}

run full "$span"
run again "$span"
same full.rlm again.rlm "two runs"
run reloaded "$span" full.sav
run twice "$span" reloaded.sav
# Beyond the load counters gone from 1 to 2 (when asked for), the two realms differ at most in the
# handle table: loading closes the in-game windows and starts the game, which runs the interface's
# selection scripts, and the script data they take and give back turns the handles' free list
# (first in, first out) at another point of the run.
alike() {
  python3 - "$@" <<'PY'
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
if (sys.argv[3] == "marks") != (marks > 0) or span > 5 * 65536:
    print("marks %d, other bytes %d over %d bytes" % (marks, len(other), span))
    sys.exit(1)
PY
}
alike reloaded.rlm twice.rlm marks || { echo "save, load, save: the saves differ beyond the load counters"; exit 1; }
run first "$half"
run second "$span" first.sav
alike reloaded.rlm second.rlm none || { echo "saved half-way and continued: the saves differ"; exit 1; }

# The same half-way in one run, through the main loop: the save request and, two passes later, the
# load request, whose load recompiles the scripts first.
RELOAD_MS=$half run cycled "$span"
grep -q "Game saved: AppData/CurrentUser/reload.sgf" cycled.out && grep -q "Game loaded: AppData/CurrentUser/reload.sgf" cycled.out ||
  { echo "the cycled run did not save and load through its requests"; exit 1; }
alike reloaded.rlm cycled.rlm none || { echo "saved and loaded half-way through the requests: the saves differ"; exit 1; }

trace() { sed -n -E 's/^\[Console\] ((walk|ledger|realm) )/\1/p'; }
trace <full.out >trace.txt
# Both halves print the same trace as the whole run.
cat first.out second.out | trace | cmp - trace.txt || { echo "the continued run's trace differs"; exit 1; }
# So does the cycled run, but for what the passes between its save and its load printed: the load
# takes the game back to the save.
sed '/Game saved: AppData\/CurrentUser\/reload.sgf/,/Game loaded: AppData\/CurrentUser\/reload.sgf/d' cycled.out |
  trace | cmp - trace.txt || { echo "the cycled run's trace differs"; exit 1; }
# The class ids of the game's realm, its diplomacy and its resource log, as the stream writes them
# (little-endian): "zunr", "dipl", "rlog"; the engine's own realm ("city") is not there.
for id in rnuz lpid golr; do
  [ "$(grep -c -a "$id" full.rlm)" -ge 1 ] || { echo "the save lacks the class id $id"; exit 1; }
done
[ "$(grep -c -a ytic full.rlm)" -eq 0 ] || { echo "the save holds the engine's realm"; exit 1; }
if [ "${ZUN_GOLDEN_UPDATE:-}" = 1 ]; then
  cp trace.txt "$expected"
  echo "expected trace rewritten: $expected"
fi
diff -u "$expected" trace.txt
# The squad's march, the same in both halves, against its own expected trace beside the walkers'.
march_expected="$(dirname "$expected")/golden_sample_march.txt"
sed -n 's/^\[Console\] march /march /p' full.out >march.txt
cat first.out second.out | sed -n 's/^\[Console\] march /march /p' | cmp - march.txt || { echo "the continued run's march differs"; exit 1; }
if [ "${ZUN_GOLDEN_UPDATE:-}" = 1 ]; then
  cp march.txt "$march_expected"
  echo "expected march rewritten: $march_expected"
fi
diff -u "$march_expected" march.txt
# The walkers move: every one of them leaves where it started.
[ "$(awk '$1 == "walk" {print $4}' trace.txt | sort -u | wc -l)" -eq 4 ]
# The two players are enemies, and the walkers' homes keep their accounts.
grep -q "^realm players 2 enemies 33554432 16777216 relation 1 1$" trace.txt
[ "$(grep -c "^ledger .* unit " trace.txt)" -ge 8 ]
echo "golden run: $(wc -l <trace.txt) trace lines, saved realms of $(wc -c <full.rlm) bytes agree"
