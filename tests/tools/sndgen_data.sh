#!/usr/bin/env bash
# The sample data's sound files are exactly what the generator writes today.
set -euo pipefail
sndgen=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$sndgen" "$work"
for f in "$work"/*; do
  cmp "$f" "$data/Data/Sounds/Wav/$(basename "$f")"
done
