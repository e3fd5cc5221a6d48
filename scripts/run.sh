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
# The game and its folder build/game (cmake/GameFolder.cmake: the data, and what the tools make
# from their sources); CMAKE_BUILD_PARALLEL_LEVEL, where set, limits the jobs.
cmake --build build/release -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target all game_folder
game=build/game

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  source scripts/headless-env.sh
  trap 'rm -rf "$ZUN_RUNTIME_DIR"' EXIT
  export ZUN_HEADLESS_MS="${ZUN_HEADLESS_MS:-2000}"
  echo "run.sh: no display, running headless for ${ZUN_HEADLESS_MS} ms"
fi

status=0
(cd "$game" && ../release/src/main/zun "$@") || status=$?
if [ -d "$game/logs" ]; then
  echo "run.sh: logs in $(cd "$game/logs" && pwd)"
fi
exit $status
