#!/usr/bin/env python3
"""Draws the pie menu's pictures into a game folder: the item icons in three sizes (small for the
items round the centre, large for the centre, tiny for sub-items), each a strip of three frames
side by side (normal, highlighted, disabled); the three round frames drawn over them; the icon of
the plant-a-pine target and of the construction and road tools for the information panel; and
the attack cursor of choose-target mode and the road tools' cursor.
32-bit TGA files with alpha, stored bottom row first. Usage: make_pie_art.py GAME_FOLDER; writes
ui/Icons/menu/{small,large,tiny}/*.tga, ui/Icons/menu/frame_*.tga, UI/Icons/plant.tga,
UI/Icons/{Buildings,buildings}/small/*.tga, UI/attack.tga and UI/road.tga below it.
make_pie_art.py --list prints the files it writes, one path a line relative to the folder."""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_glyphs  # noqa: E402  (the map editor's item icons)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'common'))
import tool_output  # noqa: E402  (the drawing scripts' way out)

# Icon size and frame size of each kind.
SIZES = {"small": (32, 36), "large": (44, 48), "tiny": (18, 18)}

BRONZE_DARK = (79, 56, 22)
BRONZE = (184, 138, 69)
GOLD = (240, 200, 96)
PARCHMENT = (241, 230, 200)
INK = (59, 42, 28)
TERRA = (176, 72, 48)
GREEN = (62, 112, 58)
BLUE = (48, 96, 168)
BROWN = (128, 86, 44)


def tga(path, width, height, pixels):
    """pixels: width * height RGBA tuples, top row first; stored bottom row first as BGRA."""
    tool_output.make_folder(os.path.dirname(path))
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    data = bytearray()
    for y in reversed(range(height)):
        for x in range(width):
            r, g, b, a = pixels[y * width + x]
            data += bytes((b, g, r, a))
    tool_output.write_file(path, header + data)


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def coverage(inside, x, y, n=4):
    """The share of pixel (x, y) a shape covers, sampled n x n; inside takes coordinates in
    pixels."""
    hits = 0
    for j in range(n):
        for i in range(n):
            if inside(x + (i + 0.5) / n, y + (j + 0.5) / n):
                hits += 1
    return hits / (n * n)


# Glyphs in unit coordinates: (0, 0) the top left, (1, 1) the bottom right of the disc's box.
def glyph_info(u, v):
    if math.hypot(u - 0.5, v - 0.27) <= 0.085:
        return True
    return 0.43 <= u <= 0.57 and 0.40 <= v <= 0.78 or 0.36 <= u <= 0.64 and 0.72 <= v <= 0.78


def glyph_up(u, v):
    if 0.22 <= v <= 0.52 and abs(u - 0.5) <= (v - 0.22) * 0.95:
        return True
    return 0.41 <= u <= 0.59 and 0.5 <= v <= 0.8


def glyph_down(u, v):
    return glyph_up(u, 1.0 - v)


def glyph_level(u, v):
    # Three steps rising to the right.
    for i in range(3):
        x0 = 0.2 + 0.2 * i
        top = 0.62 - 0.18 * i
        if x0 <= u <= x0 + 0.2 and top <= v <= 0.8:
            return True
    return False


def glyph_pine(u, v):
    # Three stacked triangles on a trunk.
    for top, bottom, half in ((0.16, 0.42, 0.16), (0.3, 0.58, 0.22), (0.44, 0.72, 0.28)):
        if top <= v <= bottom and abs(u - 0.5) <= half * (v - top) / (bottom - top):
            return True
    return 0.45 <= u <= 0.55 and 0.7 <= v <= 0.84


def glyph_build(u, v):
    # A mallet: its head across the top, the handle below it.
    if 0.26 <= u <= 0.74 and 0.2 <= v <= 0.38:
        return True
    return 0.44 <= u <= 0.56 and 0.38 <= v <= 0.82


def glyph_house(u, v):
    # A gable roof over a wall with a door.
    if 0.2 <= v <= 0.45 and abs(u - 0.5) <= (v - 0.2) * 1.3:
        return True
    if 0.3 <= u <= 0.7 and 0.45 <= v <= 0.8:
        return not (0.45 <= u <= 0.55 and 0.6 <= v <= 0.8)
    return False


def glyph_houses(u, v):
    # Two small houses side by side.
    return glyph_house((u - 0.22) * 1.6, (v - 0.3) * 1.6) or glyph_house((u - 0.02) * 1.6, (v - 0.05) * 1.6) \
        if 0.0 <= u <= 1.0 else False


def glyph_temple(u, v):
    # A pediment on four columns on a step.
    if 0.2 <= v <= 0.36 and abs(u - 0.5) <= (v - 0.2) * 1.9:
        return True
    if 0.36 <= v <= 0.72 and any(abs(u - c) <= 0.035 for c in (0.28, 0.42, 0.58, 0.72)):
        return True
    return 0.2 <= u <= 0.8 and 0.72 <= v <= 0.8


def glyph_public(u, v):
    return glyph_temple(u, v)


def glyph_forum(u, v):
    # A square of columns seen from above: a ring of dots round an open court.
    for i in range(8):
        a = math.pi * 2 * i / 8
        if math.hypot(u - (0.5 + 0.26 * math.cos(a)), v - (0.5 + 0.26 * math.sin(a))) <= 0.06:
            return True
    return False


def glyph_monument(u, v):
    # A column on a base.
    if 0.44 <= u <= 0.56 and 0.24 <= v <= 0.7:
        return True
    return 0.36 <= u <= 0.64 and (0.18 <= v <= 0.24 or 0.7 <= v <= 0.8)


def glyph_capitol(u, v):
    # A temple under a dome.
    if v <= 0.36 and math.hypot(u - 0.5, v - 0.36) <= 0.18:
        return True
    if 0.36 <= v <= 0.72 and any(abs(u - c) <= 0.03 for c in (0.25, 0.38, 0.5, 0.62, 0.75)):
        return True
    return 0.18 <= u <= 0.82 and (0.34 <= v <= 0.38 or 0.72 <= v <= 0.8)


def glyph_road(u, v, paved=False):
    # A road running away into the distance, its middle dashed; paved: stones across it.
    half = 0.08 + 0.22 * v
    if abs(u - 0.5) > half or not 0.18 <= v <= 0.84:
        return False
    if paved:
        return abs(u - 0.5) >= half - 0.05 or int(v * 14) % 2 == 0 and abs(u - 0.5) <= half - 0.1
    return abs(u - 0.5) >= half - 0.05 or (abs(u - 0.5) <= 0.025 and int(v * 10) % 2 == 0)


def glyph_roads(u, v):
    return glyph_road(u, v)


def glyph_paved(u, v):
    return glyph_road(u, v, True)


def glyph_deleteroad(u, v):
    # The road crossed out.
    d1 = abs((u - 0.5) - (v - 0.5))
    d2 = abs((u - 0.5) + (v - 0.5))
    if (d1 <= 0.05 or d2 <= 0.05) and abs(u - 0.5) <= 0.3 and abs(v - 0.5) <= 0.3:
        return True
    return glyph_road(u, v) and abs(u - 0.5) >= 0.2


def glyph_water(u, v):
    # A drop.
    if v >= 0.5:
        return math.hypot(u - 0.5, v - 0.58) <= 0.2
    return 0.18 <= v and abs(u - 0.5) <= (v - 0.18) * 0.62


def glyph_well(u, v):
    # A round well with its roof.
    if 0.22 <= v <= 0.4 and abs(u - 0.5) <= (v - 0.22) * 1.6:
        return True
    if 0.4 <= v <= 0.58 and (abs(u - 0.3) <= 0.03 or abs(u - 0.7) <= 0.03):
        return True
    return 0.26 <= u <= 0.74 and 0.58 <= v <= 0.8


def glyph_aqueduct(u, v):
    # A channel on three round arches.
    if not (0.12 <= u <= 0.88 and 0.26 <= v <= 0.8):
        return False
    for c in (0.25, 0.5, 0.75):
        if abs(u - c) <= 0.09 and (v >= 0.52 or math.hypot(u - c, v - 0.52) <= 0.09):
            return False
    return True


def glyph_nature(u, v):
    return glyph_pine(u, v)


def glyph_decoration(u, v):
    # A statue: a head and a draped figure on a plinth.
    if math.hypot(u - 0.5, v - 0.24) <= 0.07:
        return True
    if 0.32 <= v <= 0.68 and abs(u - 0.5) <= 0.08 + (v - 0.32) * 0.25:
        return True
    return 0.32 <= u <= 0.68 and 0.68 <= v <= 0.8


GLYPHS = {
    "build": (glyph_build, INK),
    "info": (glyph_info, INK),
    "level": (glyph_level, INK),
    "raise": (glyph_up, GREEN),
    "lower": (glyph_down, TERRA),
    "plant": (glyph_pine, GREEN),
    # The Build level: its groups, then what each group builds.
    "houses": (glyph_houses, INK),
    "public": (glyph_public, INK),
    "roads": (glyph_roads, INK),
    "water": (glyph_water, BLUE),
    "nature": (glyph_nature, GREEN),
    "house": (glyph_house, TERRA),
    "temple": (glyph_temple, INK),
    "forum": (glyph_forum, INK),
    "monument": (glyph_monument, INK),
    "capitol": (glyph_capitol, INK),
    "dirtroad": (glyph_roads, BROWN),
    "pavedroad": (glyph_paved, INK),
    "deleteroad": (glyph_deleteroad, TERRA),
    "well": (glyph_well, BLUE),
    "aqueduct": (glyph_aqueduct, BLUE),
    "decoration": (glyph_decoration, INK),
}

# The information panel's icons of the construction and road tools (below UI/Icons/): one
# picture each, the normal frame, as large as the panel's icon box. The construction panel's
# picture serves every building the tool places (a well as much as a house): the Build mallet.
PANEL_ICON = 64
PANEL_ICONS = {
    "Buildings/small/House01.tga": "build",
    "Buildings/small/Tree.tga": "plant",
    "Buildings/small/Statue1.tga": "decoration",
    "buildings/small/AqueductBase.tga": "aqueduct",
    "Buildings/small/BuildRoad.tga": "dirtroad",
    "Buildings/small/DeleteRoad.tga": "deleteroad",
}
GLYPHS.update(editor_glyphs.GLYPHS)


def icon_frame(size, glyph, colour, state):
    """One frame of an icon: a disc with the glyph. state 0 normal, 1 highlighted, 2 disabled."""
    r = size / 2.0
    disc_in = lambda x, y: math.hypot(x - r, y - r) <= r - 0.5
    glyph_in = lambda x, y: glyph((x) / size, (y) / size)
    out = []
    for y in range(size):
        for x in range(size):
            a = coverage(disc_in, x, y)
            if a == 0:
                out.append((0, 0, 0, 0))
                continue
            # The disc, lit from the top left.
            d = math.hypot(x + 0.5 - r * 0.7, y + 0.5 - r * 0.7) / (r * 1.7)
            base = PARCHMENT if state != 1 else (255, 214, 120)
            c = mix(base, (196, 176, 132), min(1.0, d))
            ink = colour if state != 2 else (120, 112, 100)
            g = coverage(glyph_in, x, y)
            c = mix(c, ink, g)
            if state == 2:
                grey = sum(c) // 3
                c = mix(c, (grey, grey, grey), 0.7)
            out.append(c + (int(round(255 * a)),))
    return out


def strip(size, glyph, colour):
    frames = [icon_frame(size, glyph, colour, s) for s in range(3)]
    out = []
    for y in range(size):
        for f in frames:
            out.extend(f[y * size:(y + 1) * size])
    return size * 3, size, out


def ring(size, width):
    """A bronze ring with a gold rim light, transparent inside and out."""
    r = size / 2.0
    out = []
    for y in range(size):
        for x in range(size):
            outer = coverage(lambda px, py: math.hypot(px - r, py - r) <= r - 0.25, x, y)
            inner = coverage(lambda px, py: math.hypot(px - r, py - r) < r - width, x, y)
            a = outer - inner
            if a <= 0:
                out.append((0, 0, 0, 0))
                continue
            # Lighter on the upper left half of the ring.
            t = ((x + 0.5 - r) + (y + 0.5 - r)) / (2 * r) + 0.5
            c = mix(GOLD, BRONZE_DARK, max(0.0, min(1.0, t)))
            out.append(c + (int(round(255 * a)),))
    return out


def attack_cursor():
    """24 x 24: a short sword pointing to the top left, where the hot spot is."""
    s = 24
    out = []
    for y in range(s):
        for x in range(s):
            u, v = x + 0.5, y + 0.5
            along = (u + v) / math.sqrt(2)          # distance from the tip along the blade
            across = (u - v) / math.sqrt(2)         # distance from the blade's axis
            blade = 0.5 <= along <= 20 and abs(across) <= min(2.2, along * 0.6)
            guard = 19 <= along <= 21.5 and abs(across) <= 6
            grip = 21.5 < along <= 27 and abs(across) <= 1.4
            edge = 0.5 <= along <= 22 and abs(across) <= min(3.2, along * 0.6 + 1)
            if blade:
                c = mix((236, 236, 240), (150, 150, 160), max(0.0, across / 2.2 + 0.5))
                out.append(c + (255,))
            elif guard or grip:
                out.append(BRONZE + (255,))
            elif edge or (18 <= along <= 28 and abs(across) <= 7 and (guard or abs(across) <= 2.4)):
                out.append((20, 16, 12, 255))
            else:
                out.append((0, 0, 0, 0))
    return out


def outputs():
    """The files written, relative to the game folder, each with the function drawing it."""
    out = []

    def strip_file(rel, size, glyph, colour):
        out.append((rel, lambda p: tga(p, *strip(size, glyph, colour))))

    for kind, (icon, frame) in SIZES.items():
        for name, (glyph, colour) in GLYPHS.items():
            strip_file('ui/Icons/menu/%s/%s.tga' % (kind, name), icon, glyph, colour)
        width = {"small": 3, "large": 4, "tiny": 2}[kind]
        frame_name = {"small": "frame_small", "large": "frame_large", "tiny": "frame_hint"}[kind]
        out.append(('ui/Icons/menu/%s.tga' % frame_name,
                    lambda p, frame=frame, width=width: tga(p, frame, frame, ring(frame, width))))
    strip_file('UI/Icons/plant.tga', SIZES["small"][0], glyph_pine, GREEN)
    out.append(('UI/attack.tga', lambda p: tga(p, 24, 24, attack_cursor())))
    # The road tools' mouse cursor.
    out.append(('UI/road.tga', lambda p: tga(p, 24, 24, icon_frame(24, glyph_roads, BROWN, 0))))
    for path, name in PANEL_ICONS.items():
        glyph, colour = GLYPHS[name]
        out.append(('UI/Icons/' + path, lambda p, glyph=glyph, colour=colour: tga(
            p, PANEL_ICON, PANEL_ICON, icon_frame(PANEL_ICON, glyph, colour, 0))))
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if sys.argv[1] == '--list':
        for rel, _ in outputs():
            print(rel)
        return
    for rel, draw in outputs():
        path = os.path.join(sys.argv[1], *rel.split('/'))
        tool_output.make_folder(os.path.dirname(path))
        draw(path)

if __name__ == '__main__':
    tool_output.run(main)
