#!/usr/bin/env bash
# Writes the splash sequences (Data/splash.ini), their pictures and movie, and the campaign's intro
# movie into a game folder. data/ has no splash.ini: program folders copied from it show no splash.
# Usage: make_sample_movies.sh MOVIEGEN GAME
set -euo pipefail
gen=$1
game=$2
here=$(dirname "$0")
mkdir -p "$game/Data/Splash" "$game/Missions/Campaign"
"$gen" --size 800x600 --picture 1 "$game/Data/Splash/logo.bmp"
"$gen" --size 800x600 --picture 0 "$game/Data/Splash/exit.bmp"
"$gen" --size 640x360 --fps 25 --frames 100 --tone 440 "$game/Data/Splash/intro.ogv"
"$gen" --size 640x360 --fps 25 --frames 125 --tone 330 "$game/Missions/Campaign/intro1.ogv"
cp "$here/splash.ini" "$game/Data/splash.ini"
