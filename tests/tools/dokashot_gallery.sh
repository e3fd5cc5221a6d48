#!/usr/bin/env bash
# The control gallery through dokashot: its object list as the expected text holds it, and its
# picture idle, with the pointer over a button, with a button held down and after a click on a
# toggle, each matching its golden image. The source's data folder and the made pictures and
# fonts are mounted as the game's folder is. Usage: dokashot_gallery.sh DOKASHOT GOLDEN_PNG
# SOURCE GALLERY_DATA
set -euo pipefail
tool=$1 golden=$2 source=$3 made=$4
tests=$source/tests/data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
layout=$source/data/Data/doka/ControlGallery.ini
mounts=(--data "$source/data" --data "$made")

"$tool" --dump "$layout" "${mounts[@]}" >dump.txt
diff -u "$tests/doka-gallery-dump.txt" dump.txt

status=0
for shot in idle hover held toggle; do
  input=()
  [ "$shot" = idle ] || input=(--input "$tests/doka-gallery-$shot.events")
  "$tool" "$layout" "$shot.png" --size 640x480 "${mounts[@]}" "${input[@]}"
  "$golden" "$shot.png" "doka-gallery-$shot-640x480.png" || status=1
done
# A data folder that does not exist is refused.
if "$tool" --dump "$layout" --data "$work/none" >/dev/null 2>&1; then
  echo "a missing data folder was accepted"; exit 1
fi
[ $status -eq 0 ] && echo "dokashot gallery: ok"
exit $status
