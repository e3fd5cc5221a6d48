#!/usr/bin/env bash
# Makes the sample meshes from their shape descriptions (every "*.shapes" under the data folder
# becomes the ".smsh" beside it). Usage: make_sample_meshes.sh MESHTOOL [DATA [OUT]]: OUT (the
# data folder itself by default) receives the meshes at the same relative paths.
set -euo pipefail
tool=$(realpath "$1")
data=$(realpath "${2:-"$(dirname "$0")/../../data"}")
out=$(realpath "${3:-$data}")
cd "$data"
find . -name '*.shapes' | sort | while read -r src; do
  dst="$out/${src%.shapes}.smsh"
  mkdir -p "$(dirname "$dst")"
  "$tool" "$dst" "$src"
done
