#!/usr/bin/env bash
# A town built from the menus, by replayed input at 1024x768 from the main menu: Free build starts
# the valley; a right click on the ground opens the action menu, Build, Houses and House arm the
# construction tool, and a click on the ground places a house; Build, Roads and Dirt road start the
# road builder, two clicks and a right click lay a road; a house armed again and Escape put the
# tool away, so the click after it places nothing. Escape then opens the in-game menu, whose Save
# writes the game. A second run loads that save: a thread of the realm, saved with it, counts the
# houses and reads the road between the two clicked points, in the world loaded from the save.
# With SHOTS set, the screenshots of the Build level and of the placed house are kept there.
# Usage: zun_build_town.sh ZUN SAMPLE GALLERY_DATA TEXCONV TEXTURE_SOURCES SOURCE [SHOTS]
set -euo pipefail
zun=$(realpath "$1")
data=$(realpath "$2")
made=$(realpath "$3")
texconv=$(realpath "$4")
sources=$(realpath "$5")
source=$(realpath "$6")
shots=${7:-}
work=$(mktemp -d)
if [ -n "${ZUN_KEEP_WORK:-}" ]; then echo "work folder: $work"; else trap 'rm -rf "$work"' EXIT; fi
cp -r "$data/." "$work/"
cp -r "$made/." "$work/"
mkdir -p "$work/Data/doka/Images"
for src in "$sources"/hud_*.png; do
  "$texconv" "$work/Data/doka/Images/$(basename "${src%.png}").tga" "$src" >/dev/null
done
python3 "$source/tools/pieart/make_pie_art.py" "$work"
python3 "$source/tools/modeart/make_mode_art.py" "$work"
mkdir -m 700 "$work/runtime"
cd "$work"
sed -i -e 's/^Width=.*/Width=1024/' -e 's/^Height=.*/Height=768/' -e 's/^RenderParticles=.*/RenderParticles=0/' config.ini
sed -i 's/^\[RenderConfig\]/[RenderConfig]\nSimulateParticles=0/' config.ini
cp config.ini user.ini

# The town's census, a thread of the realm: saved with the game, it goes on in the loaded one.
cat >Missions/Valley/Valley/census.vqs <<'VQS'
void main(object this) {
  // Every second: the houses, the denarii spent, and the 100-unit points with road within 3000
  // units of the first house (the valley's own road lies farther).
  int n, x, y, cells;
  point c;
  objlist houses;
  n = 0;
  while (true) {
    Sleep(1000);
    n += 1;
    cells = 0;
    houses = this.GetObjects("House", PlayerMask(0));
    if (houses.count() > 0) {
      c = houses[0].GetMapPos();
      for (y = c.y - 3000; y <= c.y + 3000; y += 100)
        for (x = c.x - 3000; x <= c.x + 3000; x += 100)
          if (this.RoadType(Point(x, y)) & 4) cells += 1;
    }
    Write("census ");
    Write(n);
    Write(" houses ");
    Write(this.CountObjects("House"));
    Write(" road ");
    Write(cells);
    Write(" spent ");
    WriteLn(this.spent);
  }
}
VQS
autorun=Missions/Valley/Valley/autorun.vqs
if [ -f "$autorun" ]; then
  sed -i '0,/^{\|) *{ *$/s//&\n  realm().RunScript("census", "Missions\/Valley\/Valley\/census.vqs");/' "$autorun"
else
  printf 'void main() {\n  realm().RunScript("census", "Missions/Valley/Valley/census.vqs");\n}\n' >"$autorun"
fi
grep -q census "$autorun"

run() {
  env SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null \
    XDG_RUNTIME_DIR="$work/runtime" ZUN_TIME_STEP=250 ZUN_SEED=1234 "$@" >out 2>&1
}
fail() { echo "$1"; grep -v "^\[.*\] \(Debug\|Info\)" out | tail -30; exit 1; }
keep() { if [ -n "$shots" ]; then mkdir -p "$shots" && cp "Screenshots/$1" "$shots/$1"; fi; }
click() { echo "$1 move $2 $3;$(($1 + 1)) ldown $2 $3;$(($1 + 1)) lup $2 $3"; }
rclick() { echo "$1 move $2 $3;$(($1 + 1)) rdown $2 $3;$(($1 + 1)) rup $2 $3"; }
key() { echo "$1 keydown $2;$1 keyup $2"; }

# Free build: the main menu's left column, ninth button, then Start; the Left key held pans the
# camera west, onto the slope beside the pond.
start="0 focus 0 0;$(click 4 358 564);$(click 8 672 636);12 move 512 400;14 keydown Left;30 keyup Left"
# The action menu opens where the right button was pressed, (512, 500); its items stand 92 pixels
# from there: Build above, then the groups (Houses above, Roads below), then their items (House
# above, Dirt road to the left). The pointer is put back on the centre after each choice.
menu_at() { rclick "$1" 512 500; }
house="$(menu_at 40);$(click 44 512 408);$(click 48 512 408);$(click 52 512 408)"
# The tool stays armed for the next house until the right button puts it away.
place="$(click 60 ${HOUSE_X:-420} ${HOUSE_Y:-380});$(rclick 64 ${HOUSE_X:-420} ${HOUSE_Y:-380})"
road="$(menu_at 70);$(click 74 512 408);$(click 78 512 592);$(click 82 420 500)"
lay="$(click 90 ${ROAD_X0:-560} ${ROAD_Y:-420});$(click 94 ${ROAD_X1:-760} ${ROAD_Y:-420});$(rclick 98 ${ROAD_X1:-760} ${ROAD_Y:-420})"
again="$(menu_at 110);$(click 114 512 408);$(click 118 512 408);$(click 122 512 408)"
cancel="126 move 640 300;$(key 128 Escape);$(click 132 640 300)"
# Escape with no tool armed opens the in-game menu; Save is its second button.
save="$(key 150 Escape);$(click 156 512 318);160 move 100 100"
run ZUN_HEADLESS_MS=900000 ZUN_GAME_MS=50000 ZUN_SCREENSHOT=build.png ZUN_SCREENSHOT_FRAME=${SHOT_FRAME:-47} \
  ZUN_INPUT="$start;$house;$place;$road;$lay;$again;$cancel;$save" timeout 600 "$zun" ||
  fail "the building run failed"
grep -qi "World on screen: missions/Valley/Valley/" out || fail "free build did not start the valley"
keep build.png
grep -q "Game saved: AppData/CurrentUser/save0000.sav" out || fail "no game was saved"
last=$(grep "\[Console\] census" out | tail -1)
echo "before saving: $last"
echo "$last" | grep -q " houses 1 road [1-9][0-9]* spent 40$" || fail "not one house paid for and a road: $last"
built=${last#* houses }

# The saved town, loaded: the census thread reports from the loaded world.
run ZUN_HEADLESS_MS=600000 ZUN_GAME_MS=60000 ZUN_LOAD=AppData/CurrentUser/save0000.sav \
  timeout 300 "$zun" || fail "the save could not be loaded"
grep -q "Loaded AppData/CurrentUser/save0000.sav" out || fail "the save was not loaded"
last=$(grep "\[Console\] census" out | tail -1)
echo "after loading: $last"
[ "${last#* houses }" = "$built" ] || fail "the loaded town is not the saved one: $last"
echo "zun build town: ok"
