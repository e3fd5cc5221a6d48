#!/usr/bin/env bash
# The pie-art tool's information-panel pictures: the construction panel's picture, shown for every
# building the tool places (a well as much as a house), is the Build item's mallet, not the House
# item's house; every panel picture is written at the panel's size.
set -euo pipefail
tools=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$tools/pieart/make_pie_art.py" "$work"
python3 - "$tools/pieart" "$work" <<'PY'
import struct, sys
sys.path.insert(0, sys.argv[1])
import make_pie_art as art

def read(path):
    with open(path, 'rb') as f:
        data = f.read()
    width, height = struct.unpack('<HH', data[12:16])
    rows = [data[18 + y * width * 4:18 + (y + 1) * width * 4] for y in range(height)]
    pixels = []
    for row in reversed(rows):
        for x in range(width):
            b, g, r, a = row[x * 4:x * 4 + 4]
            pixels.append((r, g, b, a))
    return width, height, pixels

def drawn(name):
    glyph, colour = art.GLYPHS[name]
    return [tuple(p) for p in art.icon_frame(art.PANEL_ICON, glyph, colour, 0)]

for path in art.PANEL_ICONS:
    w, h, _ = read(sys.argv[2] + '/UI/Icons/' + path)
    assert (w, h) == (art.PANEL_ICON, art.PANEL_ICON), (path, w, h)
_, _, construction = read(sys.argv[2] + '/UI/Icons/Buildings/small/House01.tga')
assert construction != drawn('house'), 'the construction panel shows the house'
assert construction == drawn('build'), 'the construction panel shows the Build mallet'
print('ok')
PY
