#!/usr/bin/env bash
# Makes the sample meshes from their shape descriptions: every "*.shapes" under the data folder
# becomes the ".smsh" beside it; every "*.animshapes" its walker's ".skmsh" with "_idle.skanm" and
# "_walk.skanm", and its flag's "vmsh" and "vanm". Usage: make_sample_meshes.sh MESHTOOL [DATA
# [OUT]]: OUT (the data folder itself by default) receives the meshes at the same relative paths.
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
find . -name '*.animshapes' | sort | while read -r src; do
  dst="$out/${src%.animshapes}"
  mkdir -p "$(dirname "$dst")"
  if grep -q '^[[:space:]]*walker' "$src"; then
    "$tool" "$dst.skmsh" "$src"
    for cycle in idle walk; do "$tool" --cycle "$cycle" "${dst}_$cycle.skanm" "$src"; done
  fi
  if grep -q '^[[:space:]]*flag' "$src"; then
    "$tool" "$dst.vmsh" "$src"
    "$tool" "$dst.vanm" "$src"
  fi
done
