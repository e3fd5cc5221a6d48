"""The glyphs of the map editor's menu items, drawn by make_pie_art.py beside the game's own. Each
glyph takes unit coordinates: (0, 0) the top left, (1, 1) the bottom right of the disc's box."""
import math

INK = (59, 42, 28)
GREEN = (62, 112, 58)
TERRA = (176, 72, 48)
WATER = (48, 96, 168)
STONE = (110, 104, 96)
DIRT = (140, 100, 52)


def hill(u, v):
    # A rounded hill standing on a base line.
    return 0.72 <= v <= 0.78 and 0.18 <= u <= 0.82 or v >= 0.78 - 0.36 * math.cos((u - 0.5) * 2.6) and 0.2 <= u <= 0.8 and v <= 0.76


def waves(u, v):
    # Two wavy bands.
    for base in (0.42, 0.62):
        if 0.18 <= u <= 0.82 and abs(v - (base + 0.05 * math.sin(u * 14))) <= 0.05:
            return True
    return False


def drop(u, v):
    # A drop: a circle with a point above it.
    if math.hypot(u - 0.5, v - 0.58) <= 0.2:
        return True
    return 0.2 <= v <= 0.58 and abs(u - 0.5) <= (v - 0.2) * 0.5


def drop_crossed(u, v):
    cross = abs((u - 0.5) - (v - 0.5)) <= 0.05 and 0.2 <= u <= 0.8
    return cross or drop(u, v) and not abs((u - 0.5) - (v - 0.5)) <= 0.1


def smooth(u, v):
    # A gentle swell over a base line.
    return 0.7 <= v <= 0.76 and 0.18 <= u <= 0.82 or 0.2 <= u <= 0.8 and 0.7 - 0.16 * math.sin((u - 0.2) / 0.6 * math.pi) <= v <= 0.7


def flatten(u, v):
    # A flat block with a level line above it.
    return 0.52 <= v <= 0.76 and 0.2 <= u <= 0.8 or 0.34 <= v <= 0.4 and 0.2 <= u <= 0.8


def tiles(u, v):
    # A two by two chequer.
    if not (0.22 <= u <= 0.78 and 0.22 <= v <= 0.78):
        return False
    return (u < 0.5) != (v < 0.5)


def blades(u, v):
    # Three blades of grass.
    for x in (0.32, 0.5, 0.68):
        if 0.3 <= v <= 0.78 and abs(u - x - (0.78 - v) * 0.15) <= 0.04:
            return True
    return False


def rock(u, v):
    # A boulder: a lumpy polygon.
    pts = [(0.2, 0.76), (0.28, 0.46), (0.46, 0.3), (0.66, 0.36), (0.8, 0.58), (0.78, 0.76)]
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        (xi, yi), (xj, yj) = pts[i], pts[j]
        if (yi > v) != (yj > v) and u < (xj - xi) * (v - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def road(u, v):
    # A road narrowing to the horizon, with a dashed middle line cut out.
    half = 0.08 + 0.22 * (v - 0.2) / 0.58
    if not (0.2 <= v <= 0.78 and abs(u - 0.5) <= half):
        return False
    return not (abs(u - 0.5) <= 0.025 and int(v * 10) % 2 == 0)


def road_cleared(u, v):
    cross = (abs(u - v) <= 0.05 or abs(u + v - 1) <= 0.05) and 0.22 <= u <= 0.78
    return cross


def box(u, v):
    # A crate: a square outline with a diagonal.
    inside = 0.24 <= u <= 0.76 and 0.24 <= v <= 0.76
    edge = inside and not (0.31 <= u <= 0.69 and 0.31 <= v <= 0.69)
    return edge or inside and abs(u - v) <= 0.04


def scatter(u, v):
    # Five dots.
    return any(math.hypot(u - x, v - y) <= 0.07
               for x, y in ((0.3, 0.32), (0.68, 0.3), (0.5, 0.52), (0.3, 0.72), (0.7, 0.7)))


def delete(u, v):
    # A cross.
    return (abs(u - v) <= 0.06 or abs(u + v - 1) <= 0.06) and 0.24 <= u <= 0.76 and 0.24 <= v <= 0.76


def select(u, v):
    # A dashed rectangle round an arrow.
    ring = 0.2 <= u <= 0.8 and 0.2 <= v <= 0.8 and not (0.25 <= u <= 0.75 and 0.25 <= v <= 0.75)
    if ring and int((u + v) * 12) % 2 == 0:
        return True
    return 0.36 <= u <= 0.64 and 0.36 <= v <= 0.64 and v - 0.36 >= (u - 0.36) * 0.5 and u - 0.36 >= (v - 0.36) * 0.5


GLYPHS = {
    "edit_height": (hill, GREEN),
    "edit_smooth": (smooth, GREEN),
    "edit_flatten": (flatten, INK),
    "edit_water": (waves, WATER),
    "edit_addwater": (drop, WATER),
    "edit_removewater": (drop_crossed, TERRA),
    "edit_terrain": (tiles, GREEN),
    "edit_grass": (blades, GREEN),
    "edit_rock": (rock, STONE),
    "edit_roads": (road, DIRT),
    "edit_dirtroad": (road, DIRT),
    "edit_pavedroad": (road, STONE),
    "edit_clearroad": (road_cleared, TERRA),
    "edit_objects": (box, INK),
    "edit_scatter": (scatter, GREEN),
    "edit_delete": (delete, TERRA),
    "edit_select": (select, INK),
}
