#!/usr/bin/env bash
# The realm tools end to end: the sample realm is generated, inspected, saved and re-read; every
# command's errors give one line on stderr and a non-zero exit.
set -euo pipefail
zunrealm=$1
realmgen=$2
data=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
# Runs a command that must fail with exactly one line on stderr.
refused() {
  local out
  if out=$("$@" 2>&1 >/dev/null); then fail "accepted: $*"; fi
  [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "not one line: $* -> $out"
  printf '%s\n' "$out"
}

# new: four raw grids of the exact sizes.
"$zunrealm" new flat 1234
for f in terrain:132098 water:132098 type:262144 road:2097152; do
  [ "$(stat -c %s "flat/realm.${f%%:*}")" -eq "${f##*:}" ] || fail "size of realm.${f%%:*}"
done
[ "$("$zunrealm" height flat 0 0 51200 51200 102400 102400)" = "$(printf '1234 0\n1234 0\n1234 0')" ] ||
  fail "height of a flat realm"
# Points off the map are refused, not clamped.
refused "$zunrealm" height flat 0 0 -500 999999 | grep -qx "zunrealm: point -500 999999 is off the map (0 to 102400)" ||
  fail "height off the map"
refused "$zunrealm" height flat 102401 0 >/dev/null

# pass on flat dry ground: only the outer ring of 2048 x 2048 cells is blocked.
"$zunrealm" pass flat flat.pass
[ "$(stat -c %s flat.pass)" -eq 2097152 ] || fail "pass size"
python3 - flat.pass <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
P = 2048
def cell(i, j):
    b = d[j * (P // 2) + i // 2]
    return (b >> 4) if i & 1 else (b & 15)
ring = 4 * P - 4
blocked = sum(((b & 8) >> 3) + ((b >> 7) & 1) for b in d)
assert blocked == ring, blocked
assert cell(0, 5) == 8 and cell(2047, 9) == 8 and cell(7, 0) == 8 and cell(1, 1) == 0
PY

# import-raw: an 8-bit ramp; the last column and row repeat their neighbours.
python3 -c "import sys; sys.stdout.buffer.write(bytes((a % 256) for b in range(256) for a in range(256)))" > ramp8.raw
"$zunrealm" import-raw ramp8.raw 100 355 flat
[ "$("$zunrealm" height flat 0 0 400 0 102000 0 102400 0)" = "$(printf '100 0\n101 0\n355 0\n355 0')" ] ||
  fail "imported heights"
refused "$zunrealm" import-raw flat/realm.water 0 100 flat | grep -q "must be 65536 (8-bit, single channel RAW) or 131072 (16-bit, single channel RAW)" ||
  fail "size message"

# The sample realm: generated, its features where the description puts them.
# A river along y = 51200 from x = 20000 eastwards: its bed within 2000, the banks blending back
# to the ground by 6000, water at 900 over the whole channel and nowhere else; beyond the
# segment's end the distance counts from the end point.
printf 'ground 1000 0\nriver 20000 51200 200000 51200 2000 6000 400 900\n' >river.gen
"$realmgen" river.gen river
[ "$("$zunrealm" height river 51200 51200 51200 53200 51200 55200 51200 58000 16000 51200 10000 51200)" = \
  "$(printf '400 900\n400 900\n700 900\n1000 0\n700 900\n1000 0')" ] || fail "river"
"$realmgen" "$data/Missions/Sample/Sample/realm.gen" sample
out=$("$zunrealm" height sample 28000 26000 74000 74000 24000 76000 51200 51200)
[ "$out" = "$(printf '3600 0\n300 900\n4600 0\n1000 0')" ] || fail "sample heights: $out"
"$zunrealm" pass sample sample.pass
"$zunrealm" pass sample steep.pass --slope 0 --water 1000
python3 - sample.pass steep.pass <<'PY'
import sys
P = 2048
def load(path):
    d = open(path, 'rb').read()
    return lambda i, j: (d[j * (P // 2) + i // 2] >> (4 * (i & 1))) & 15
p, s = load(sys.argv[1]), load(sys.argv[2])
c = lambda x, y: (x // 50, y // 50)
assert p(*c(74000, 74000)) & 8, "lake blocked"
assert not s(*c(74000, 74000)) & 8, "lake passable under a water depth of 1000"
assert p(*c(24000 + 7100, 76000)) & 8, "cliff side blocked"
assert not p(*c(24000, 76000)) & 8, "plateau top passable"
assert p(*c(30000, 51200)) & 4 and (p(*c(30000, 51200)) & 3) == 1, "paved road"
assert p(*c(51200, 20000)) & 4 and (p(*c(51200, 20000)) & 3) == 0, "dirt road"
assert s(*c(28000 + 6000, 26000)) & 8, "hill side blocked at slope 0"
assert not p(*c(28000 + 6000, 26000)) & 8, "hill side passable at 45 degrees"
PY

# save: compressed grids that read back to the same heights and passability.
"$zunrealm" save sample packed
[ "$(head -c 4 packed/realm.road)" = "LZIS" ] || fail "compressed"
[ "$("$zunrealm" height packed 28000 26000 74000 74000)" = "$(printf '3600 0\n300 900')" ] || fail "saved heights"
"$zunrealm" pass packed packed.pass
cmp packed.pass sample.pass

# path: the search on the sample realm with the sample costs.
ini="$data/Data/pathfind.ini"
# Along the paved road from west to east: found, end first, the exact points at both ends.
out=$("$zunrealm" path sample "$ini" 0 10000 51300 90000 51300)
[ "$(head -1 <<<"$out")" = "found 4" ] || fail "road path: $out"
[ "$(sed -n 2p <<<"$out")" = "90000 51300" ] && [ "$(tail -1 <<<"$out")" = "10000 51300" ] ||
  fail "road path ends: $out"
# Every waypoint between the ends lies on the road (rows of the paved road's cells).
python3 - sample.pass <<PY
import sys
P = 2048
d = open(sys.argv[1], 'rb').read()
cell = lambda i, j: (d[j * (P // 2) + i // 2] >> (4 * (i & 1))) & 15
pts = [tuple(map(int, l.split())) for l in """$out""".splitlines()[1:]]
for x, y in pts[1:-1]:
    assert cell(x // 50, y // 50) & 4, (x, y)
PY
# The same request twice gives the same waypoints.
[ "$("$zunrealm" path sample "$ini" 0 10000 51300 90000 51300)" = "$out" ] || fail "repeatable"
# A goal in the start's own cell.
[ "$("$zunrealm" path sample "$ini" 0 10010 10010 10040 10020)" = "$(printf 'found 2\n10040 10020\n10010 10010')" ] ||
  fail "start cell"
# The lake's middle is more than 10 cells from dry ground: no path.
[ "$("$zunrealm" path sample "$ini" 0 10000 10000 74000 74000)" = "null" ] || fail "lake"
# A stat with a tiny depth stops short; a stat beyond the table, or one the costs file lacks, is
# refused.
[ "$("$zunrealm" path sample "$ini" 6 10000 51300 90000 51300 | head -1 | cut -d' ' -f1)" = "partial" ] ||
  fail "short depth"
refused "$zunrealm" path sample "$ini" 99 10000 51300 90000 51300 | grep -q "bad STAT '99' (a whole number from 0 to 6)" ||
  fail "stat beyond the table"
refused "$zunrealm" path sample "$ini" -1 10000 51300 90000 51300 >/dev/null
grep -v '^\[stat6\]' "$ini" >five.ini
refused "$zunrealm" path sample five.ini 6 10000 51300 90000 51300 | grep -qxF "zunrealm: $(pwd -P)/five.ini: has no [stat6], so no stat 6 (a path-cost file cut short, or of another kind)" ||
  fail "stat missing from the costs"
# Several goals and the pass options.
out=$("$zunrealm" path sample "$ini" 0 51300 10000 51300 90000 51300 30000 --slope 45 --water 0)
[ "$(head -1 <<<"$out")" = "found 2" ] && [ "$(sed -n 2p <<<"$out")" = "51300 30000" ] || fail "several goals: $out"
refused "$zunrealm" path sample "$ini" 0 -5 10 100 100 | grep -qx "zunrealm: point -5 10 is off the map (0 to 102399)" ||
  fail "start off the map"
refused "$zunrealm" path sample "$ini" 0 100 100 5 102400 >/dev/null
refused "$zunrealm" path sample "$ini" 0 1 2 3 >/dev/null
refused "$zunrealm" path sample "$ini" 0 1 2 3 x >/dev/null
refused "$zunrealm" path sample nowhere.ini 0 1 2 3 4 | grep -qxF "zunrealm: $(pwd -P)/nowhere.ini: no such file" || fail "missing ini"
refused "$zunrealm" path nowhere "$ini" 0 1 2 3 4 | grep -qxF "zunrealm: $(pwd -P)/nowhere: no such folder" ||
  fail "missing realm"
refused "$zunrealm" path sample "$ini" 0 1 2 3 4 --slope >/dev/null

# Errors.
refused "$zunrealm" height nowhere 0 0 | grep -qxF "zunrealm: $(pwd -P)/nowhere: no such folder" || fail "missing folder"
rm flat/realm.road
refused "$zunrealm" save flat out | grep -qxF "zunrealm: $(pwd -P)/flat/realm.road: no such file (Missing realm-roadmap files.)" || fail "missing road"
printf 'junk' > flat/realm.road
refused "$zunrealm" pass flat x.pass | grep -qF "$(pwd -P)/flat/realm.road: not a grid file" || fail "corrupt grid"
# Errors name the whole path of the file they are about.
refused "$zunrealm" import-raw missing.raw 0 100 flat | grep -qxF "zunrealm: $(pwd -P)/missing.raw: no such file" ||
  fail "missing raw"
refused "$zunrealm" pass sample no/such/folder/x.pass | grep -qF "$(pwd -P)/no/such/folder/x.pass: " ||
  fail "unwritable pass file"
refused "$zunrealm" new bad 70000 >/dev/null
refused "$zunrealm" height sample 1 >/dev/null
refused "$zunrealm" height sample 1 x >/dev/null
refused "$zunrealm" pass sample y.pass --slope >/dev/null
refused "$zunrealm" pass sample y.pass --bogus 3 >/dev/null
refused "$zunrealm" frobnicate >/dev/null
refused "$zunrealm" >/dev/null
printf 'hill 1 2 3\n' > bad.gen
refused "$realmgen" bad.gen out | grep -q "bad.gen(1): hill takes 5 numbers, not 3" || fail "realmgen error"
# Values the grids cannot hold are refused: road classes beyond two bits, roads too narrow for
# the 50-unit cells or wider than the map, heights beyond 16 bits, types beyond a byte.
for line in "road 0 0 1000 1000 150 4:road class 4 out of range (0 to 3)" \
            "road 0 0 1000 1000 150 -1:road class -1 out of range (0 to 3)" \
            "road 0 0 1000 1000 20 1:road radius 20 out of range (36 to 102400)" \
            "road 0 0 1000 1000 -150 1:road radius -150 out of range (36 to 102400)" \
            "road 0 0 1000 1000 200000 1:road radius 200000 out of range (36 to 102400)" \
            "ground 70000 0:height 70000 out of range (0 to 65535)" \
            "type 0 0 100 256:terrain type 256 out of range (0 to 255)" \
            "river 0 0 1000 1000 2000 6000 400 70000:height 70000 out of range (0 to 65535)" \
            "river 0 0 1000 1000 2000 1000 400 900:outer 1000 below inner 2000"; do
  printf 'ground 1000 0\n%s\n' "${line%%:*}" >range.gen
  refused "$realmgen" range.gen out | grep -qxF "realmgen: range.gen(2): ${line%% *}: ${line#*:}" ||
    fail "realmgen range: $line"
  [ ! -e out ] || fail "realmgen wrote a realm for: $line"
done
# Binary input is never echoed back: neither the file as a whole nor a word of it.
head -c 200 "$zunrealm" >binary.gen
out=$(refused "$realmgen" binary.gen out)
[ "$out" = "realmgen: $(pwd -P)/binary.gen: not a text description" ] || fail "binary description: $out"
printf 'ground 1000 0\n\000road 1 2 3 4 150 1\n' >zero-byte.gen
[ "$(refused "$realmgen" zero-byte.gen out)" = "realmgen: $(pwd -P)/zero-byte.gen: not a text description" ] || fail "NUL byte"
printf 'road\xff\xfe 1 2\n' >word.gen
out=$(refused "$realmgen" word.gen out)
[ "$out" = "realmgen: word.gen(1): unknown command 'road\xFF\xFE'" ] || fail "binary word: $out"
printf 'hill 1 2 3 4 5\xc3\n' >number.gen
refused "$realmgen" number.gen out | grep -qxF "realmgen: number.gen(1): bad number '5\xC3'" || fail "binary number"
echo "zunrealm: all passed"
