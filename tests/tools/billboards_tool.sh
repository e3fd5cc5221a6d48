#!/usr/bin/env bash
# The impostor atlas of the sample data, made by tools/billboards/make_billboards.sh through a
# headless run of the game: the table lists the two marked tree classes, each drawn in all eight
# cells of its atlas row on the see-through background, every other cell left empty; the game
# folder's own start-up script is left alone. A game that cannot make the atlas (no world) fails
# the tool with a message and leaves no table behind.
set -euo pipefail
zun=$(realpath "$1")
realmgen=$(realpath "$2")
data=$(realpath "$3")
tool=$(realpath "$4")
dqk=$(realpath "$5")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game"
cp -r "$data/." "$work/game/"
mkdir -p "$work/game/Data/Scripts"
# The folder's own start-up script plants a wood north of the crossing.
cat >"$work/game/Data/Scripts/autorun.vqs" <<'VQS'
void main() {
  object r, t;
  int x, y, n;
  string cls;
  r = realm();
  n = 0;
  y = 62000;
  while (y < 96000) {
    x = 30000;
    while (x < 74000) {
      cls = "Pine";
      if ((x / 1400 + y / 1400) % 3 == 0) cls = "Cypress";
      if (x < 49000 || x > 53400) {
        t = r.PlaceObject(cls, -1, Point(x + y % 700, y), (x + y) % 360, 100);
        if (t.IsValid()) n += 1;
      }
      x += 1400;
    }
    y += 1400;
  }
  Write("wood ");
  WriteLn(n);
}
VQS
cp "$work/game/Data/Scripts/autorun.vqs" "$work/autorun.vqs"

# Without the sample realm's grid files the world cannot start.
if "$tool" "$zun" "$work/game" >"$work/out" 2>&1; then
  echo "the tool succeeded without a world"; cat "$work/out"; exit 1
fi
grep -q "make_billboards.sh: the game wrote no impostor atlas" "$work/out" || { echo "no message"; cat "$work/out"; exit 1; }
[ ! -e "$work/game/textures/billboards.ini" ] || { echo "a table was left after the failure"; exit 1; }

"$realmgen" "$data/Missions/Sample/Sample/realm.gen" "$work/game/Missions/Sample/Sample" >/dev/null
"$tool" "$zun" "$work/game" >"$work/out" 2>&1 || { echo "the tool failed"; cat "$work/out"; exit 1; }
cmp "$work/autorun.vqs" "$work/game/Data/Scripts/autorun.vqs" || { echo "the game folder's autorun changed"; exit 1; }
[ ! -e "$work/game/Data/Scripts/billboards.vqs" ] || { echo "the tool's script was left in the game folder"; exit 1; }
ini="$work/game/textures/billboards.ini"
grep -q '^\[BillboardMap\]' "$ini" || { echo "no BillboardMap section"; cat "$ini"; exit 1; }
# Both tree classes, in some order, as indices 0 and 1.
indices=$(tr -d '\r' <"$ini" | sed -n -E 's/^(Cypress|Pine) *= *([0-9]+)$/\2/p' | sort | tr '\n' ' ')
[ "$indices" = "0 1 " ] || { echo "tree indices '$indices'"; cat "$ini"; exit 1; }
python3 - "$work/game/textures/billboards.tga" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
idlen, cmap, kind = data[0], data[1], data[2]
w, h, bpp, desc = struct.unpack('<HHBB', data[12:18])
assert (kind, w, h, bpp) == (2, 1024, 1024, 32), (kind, w, h, bpp)
pixels = data[18 + idlen:]
top_down = bool(desc & 0x20)
def alpha(x, y):
    row = y if top_down else h - 1 - y
    return pixels[(row * w + x) * 4 + 3]
def opaque(cx, cy):
    return sum(1 for y in range(cy, cy + 64, 2) for x in range(cx, cx + 64, 2) if alpha(x, y) > 127)
def green(cx, cy):
    # Opaque samples whose green stands out: the trees' leaves from their diffuse maps.
    n = 0
    for y in range(cy, cy + 64, 2):
        for x in range(cx, cx + 64, 2):
            row = y if top_down else h - 1 - y
            b, g, r, a = pixels[(row * w + x) * 4:(row * w + x) * 4 + 4]
            n += a > 127 and g > r + 16 and g > b + 16
    return n
# Index n: row band (n / 2) * 64, x from (n % 2) * 512, eight 64-pixel views.
for n in (0, 1):
    for view in range(8):
        count = opaque((n % 2) * 512 + view * 64, (n // 2) * 64)
        if count < 20:
            sys.exit(f"index {n} view {view}: {count} opaque samples")
        leaves = green((n % 2) * 512 + view * 64, (n // 2) * 64)
        if leaves * 2 < count:
            sys.exit(f"index {n} view {view}: {leaves} of {count} opaque samples green")
for n in (2, 3, 31):
    for view in range(8):
        count = opaque((n % 2) * 512 + view * 64, (n // 2) * 64)
        if count:
            sys.exit(f"unused index {n} view {view}: {count} opaque samples")
PY

# The impostors draw and leave the simulation alone: the wood's world run to the same game time
# with and without the atlas saves the same realm (the slot's "savegame.rlm"; its thumbnail shows
# the impostors) and writes the same trace.
mkdir -m 700 "$work/runtime"
play() {
  (cd "$work/game" && env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null \
    XDG_RUNTIME_DIR="$work/runtime" ZUN_HEADLESS_MS=600000 ZUN_TIME_STEP=250 ZUN_SEED=1234 ZUN_GAME_MS=6000 \
    ZUN_SAVE="$1.sav" "$zun" -world Sample >"$work/$1.out" 2>&1) || { echo "run $1 failed"; tail -20 "$work/$1.out"; exit 1; }
  sed -n 's/^\[Console\] //p' "$work/$1.out" >"$work/$1.trace"
}
play with
grep -q "^wood [1-9]" "$work/with.trace" || { echo "no wood planted"; cat "$work/with.trace"; exit 1; }
grep -q "textures/billboards.ini: 2 class(es) drawn as impostors" "$work/with.out" || { echo "no impostors"; exit 1; }
mv "$work/game/textures/billboards.ini" "$work/billboards.ini"
play without
"$dqk" cat "$work/game/with.sav" savegame.rlm >"$work/with.rlm"
"$dqk" cat "$work/game/without.sav" savegame.rlm >"$work/without.rlm"
cmp "$work/with.rlm" "$work/without.rlm" || { echo "the impostors changed the save"; exit 1; }
diff -u "$work/with.trace" "$work/without.trace" || { echo "the impostors changed the trace"; exit 1; }
echo "billboards tool: $(tr -d '\r' <"$work/billboards.ini" | tr '\n' ' '), $(grep '^wood' "$work/with.trace")"
