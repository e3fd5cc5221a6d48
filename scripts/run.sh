#!/usr/bin/env bash
# Builds the game and runs it on the project's own sample data. Without a display it runs
# headless (drawing off screen) and stops by itself after a short run. ZUN_SCREENSHOT=name.png
# writes a screenshot of frame ZUN_SCREENSHOT_FRAME (5 unless set) into build/game/Screenshots/.
# Without arguments it starts the main-menu world with the main menu over it. "-world Sample"
# starts the sample world, whose walkers and marching squad print where they stand, and whose
# walkers every fourth second print their homes' accounts of goods from the resource log; its two
# players are enemies.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
scripts/configure-release.sh -DZUN_TESTS=OFF
cmake --build build/release -j "$(nproc)"

# The program folder: the sample data, with the logs the game writes beside it.
game=build/game
mkdir -p "$game"
cp -r data/. "$game/"
# The grid files of every world's realms, shaped from their descriptions.
for gen in data/Missions/*/*/realm.gen; do
  realm=$(dirname "${gen#data/}")
  build/release/tools/zunrealm/realmgen "$gen" "$game/$realm" >/dev/null
done
# The sample meshes, shaped from their descriptions.
tools/meshtool/make_sample_meshes.sh build/release/tools/meshtool/meshtool data "$game"
# The sample page fonts, rasterised from the system's DejaVu fonts.
tools/apftool/make_sample_fonts.sh build/release/tools/apftool/apftool "$game"
# The interface's sample pictures (button strips, frames, scroll and spin parts), drawn from
# their descriptions.
for art in data/Data/doka/art/*.art; do
  [ "$art" = data/Data/doka/art/flags.art ] && continue
  build/release/tools/uiart/uiart "$art" "$game/Data/doka/Images"
done
# The countries' flags of the player choice.
build/release/tools/uiart/uiart data/Data/doka/art/flags.art "$game/ui/flags"
# The main menu's background pictures, drawn by a script of ours.
python3 tools/menuart/make_backgrounds.py "$game/ui/doka/assets/MainMenu/background"
# The in-game interface's buttons from their PNG sources (tools/texconv/make_hud_sources.py).
for src in tools/texconv/sources/hud_*.png; do
  build/release/tools/texconv/texconv "$game/Data/doka/Images/$(basename "${src%.png}").tga" "$src"
done
# The information panel's object icons, buttons and line pictures from their PNG sources
# (tools/texconv/make_infopanel_sources.py).
mkdir -p "$game/UI/Icons" "$game/ui/doka/InfoPanel"
for src in tools/texconv/sources/infopanel_icon_*.png; do
  name=$(basename "${src%.png}")
  build/release/tools/texconv/texconv "$game/UI/Icons/${name#infopanel_icon_}.tga" "$src"
done
for src in tools/texconv/sources/infopanel_ui_*.png; do
  name=$(basename "${src%.png}")
  build/release/tools/texconv/texconv "$game/ui/doka/InfoPanel/${name#infopanel_ui_}.tga" "$src"
done
# The challenge screens' town and rank icons and the free-build map's preview.
python3 tools/modeart/make_mode_art.py "$game"
# The pie menu's icons and rings, and the attack cursor of choose-target mode.
python3 tools/pieart/make_pie_art.py "$game"
# The campaign's intro pictures from their PNG sources, and the voice of its first mission.
mkdir -p "$game/Missions/Campaign"
for intro in intro1 intro2; do
  build/release/tools/texconv/texconv "$game/Missions/Campaign/$intro.tga" "tools/texconv/sources/$intro.png"
done
build/release/tools/sndgen/sndgen --voice "$game/Missions/Campaign/intro1.ogg"
# The notification icons and picture and the Rome approval window's level bar from their PNG
# sources (tools/texconv/make_notify_sources.py), and the sample notification's voice.
mkdir -p "$game/ui/doka/assets/notifications"
for name in scroll default letter; do
  build/release/tools/texconv/texconv "$game/ui/doka/assets/notifications/$name.tga" "tools/texconv/sources/notify_$name.png"
done
build/release/tools/texconv/texconv "$game/Data/doka/Images/approval_bar.tga" tools/texconv/sources/approval_bar.png
build/release/tools/sndgen/sndgen --voice "$game/Data/Sounds/Voice/sample_notice.ogg"
# The map editor's status icons from their PNG sources (tools/texconv/make_editor_sources.py).
mkdir -p "$game/ui/editor/status"
for src in tools/texconv/sources/editor_*.png; do
  name=$(basename "${src%.png}")
  name=${name#editor_}
  build/release/tools/texconv/texconv "$game/ui/editor/status/${name//_/ }.tga" "$src"
done
# The editor's icons of the terrain types and roads, named after their textures in terrain.xml,
# and the mark over a steep type's icon (tools/texconv/make_type_icon_sources.py).
for src in tools/texconv/sources/edtype_*_*.png; do
  name=$(basename "${src%.png}")
  name=${name#edtype_}
  mkdir -p "$game/UI/editor/${name%%_*}"
  build/release/tools/texconv/texconv "$game/UI/editor/${name%%_*}/${name#*_}.dds" "$src"
done
mkdir -p "$game/ui/editor/Terrain"
build/release/tools/texconv/texconv "$game/ui/editor/Terrain/vertical.tga" tools/texconv/sources/edtype_vertical.png
# The campaign map, its town icon and the campaign screen's default town icon.
python3 tools/modeart/make_campaign_map.py "$game"
# The impostor atlas and its table for the classes marked "use_billboards", made by the game itself
# (a headless run of the sample world that calls GenerateBillboards). The game runs without them,
# only with no impostors.
tools/billboards/make_billboards.sh build/release/src/ZUN/zun "$game" ||
  echo "run.sh: no impostor atlas was made; far objects are not drawn as impostors" >&2

# The splash sequences with their pictures and movie (numbered frames, a tone), and the campaign's
# intro movie; after the impostor run, which so starts without the splash.
tools/moviegen/make_sample_movies.sh build/release/tools/moviegen/moviegen "$game"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  source scripts/headless-env.sh
  trap 'rm -rf "$ZUN_RUNTIME_DIR"' EXIT
  export ZUN_HEADLESS_MS="${ZUN_HEADLESS_MS:-2000}"
  echo "run.sh: no display, running headless for ${ZUN_HEADLESS_MS} ms"
fi

status=0
(cd "$game" && ../release/src/ZUN/zun "$@") || status=$?
if [ -d "$game/logs" ]; then
  echo "run.sh: logs in $(cd "$game/logs" && pwd)"
fi
exit $status
