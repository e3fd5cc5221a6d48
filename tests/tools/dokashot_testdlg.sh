#!/usr/bin/env bash
# The options test dialog's layout through dokashot: its object list as the expected text holds
# it, and its picture idle and with the first combo box's list open matching the golden images.
# Mounted as dokashot_gallery.sh mounts the gallery.
# Usage: dokashot_testdlg.sh DOKASHOT GOLDEN_PNG SOURCE GALLERY_DATA
set -euo pipefail
tool=$1 golden=$2 source=$3 made=$4
tests=$source/tests/data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
layout=$source/data/Data/doka/TestDlg.ini
mounts=(--data "$source/data" --data "$made")

"$tool" --dump "$layout" "${mounts[@]}" >dump.txt
diff -u "$tests/doka-testdlg-dump.txt" dump.txt
"$tool" "$layout" testdlg.png --size 640x480 "${mounts[@]}"
"$golden" testdlg.png doka-testdlg-640x480.png
"$tool" "$layout" open.png --size 640x480 "${mounts[@]}" --input "$tests/doka-testdlg-open.events"
"$golden" open.png doka-testdlg-open-640x480.png
echo "dokashot test dialog: ok"
