#!/usr/bin/env bash
# Writes the pictures and the movie of the splash sequences (data/Data/splash.ini names them) and
# the campaign's intro movie into a game folder. A folder without them skips those items.
# Usage: make_sample_movies.sh MOVIEGEN GAME
set -euo pipefail
gen=$1
game=$2
mkdir -p "$game/Data/Splash" "$game/Missions/Campaign"
"$gen" --size 800x600 --picture 1 "$game/Data/Splash/logo.bmp"
"$gen" --size 800x600 --picture 0 "$game/Data/Splash/exit.bmp"
"$gen" --size 640x360 --fps 25 --frames 100 --tone 440 "$game/Data/Splash/intro.ogv"
"$gen" --size 640x360 --fps 25 --frames 125 --tone 330 "$game/Missions/Campaign/intro1.ogv"
