#!/usr/bin/env bash
# Configures build/release, the Release build players run (scripts/run.sh) and the Release pass of
# scripts/test.sh test, with clang; further arguments go to CMake. A folder configured for another
# compiler is made anew.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -f build/release/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*=.*clang++' build/release/CMakeCache.txt; then
  rm -rf build/release
fi
# Its game folder (the target game_folder) is build/game.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DZUN_BENCH=OFF -DZUN_GAME_DIR="$(pwd)/build/game" "$@" >/dev/null
