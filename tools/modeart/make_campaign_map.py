#!/usr/bin/env python3
"""Draws the sample campaign's map pictures into a game folder: the map of the land (river, hills
and the ford), the town icon its realms are marked with and the campaign screen's default town
icon, as 32-bit TGA files. A town icon has three rows: selected (ringed in gold), available, and
visited (faded to grey). Usage: make_campaign_map.py GAME_FOLDER; writes map.tga and town.tga
into each of Missions/Campaign, Missions/CampaignMap and Missions/Collection (the worlds with a
"maps.xml"), and ui/doka/assets/GMSIconTown.tga below it. make_campaign_map.py --list prints the
files it writes, one path a line relative to the folder."""
import math
import os
import sys

from make_mode_art import ICON_H, ICON_W, shade, tga, town_cell
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'common'))
import tool_output  # noqa: E402  (the drawing scripts' way out)

MAP_W, MAP_H = 1024, 768


def land():
    px = []
    for y in range(MAP_H):
        for x in range(MAP_W):
            # A river winding from the top down to the bottom right, hills darker with height.
            river_x = 420 + 180 * math.sin(y / 160) + y * 0.25
            hill = math.exp(-((x - 640) ** 2 + (y - 250) ** 2) / 30000.0)
            if abs(x - river_x) < 14 + y / 80:
                c = (64, 104, 156)
            else:
                c = shade((122, 156, 86), 0.85 + 0.1 * math.sin(x / 37) * math.cos(y / 29) - 0.35 * hill)
            px.append(c + (255,))
    return px


def visited(cells):
    """The available look faded towards grey: a town whose missions are over."""
    out = []
    for r, g, b, a in cells:
        grey = (r * 30 + g * 59 + b * 11) // 100
        out.append((min(255, (grey * 3 + r) // 4 + 10), min(255, (grey * 3 + g) // 4 + 10),
                    min(255, (grey * 3 + b) // 4 + 10), a))
    return out


def town_icon(roof):
    return town_cell(roof, True) + town_cell(roof, False) + visited(town_cell(roof, False))


WORLDS = ('Campaign', 'CampaignMap', 'Collection')
DEFAULT_TOWN = 'ui/doka/assets/GMSIconTown.tga'


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if sys.argv[1] == '--list':
        for world in WORLDS:
            print('Missions/%s/map.tga' % world)
            print('Missions/%s/town.tga' % world)
        print(DEFAULT_TOWN)
        return
    # The folders first: nothing is drawn for a folder that cannot be made.
    folders = [os.path.join(sys.argv[1], 'Missions', world) for world in WORLDS]
    default = os.path.join(sys.argv[1], *DEFAULT_TOWN.split('/'))
    for folder in folders + [os.path.dirname(default)]:
        tool_output.make_folder(folder)
    picture = land()
    town = town_icon((176, 72, 48))
    for folder in folders:
        tga(os.path.join(folder, 'map.tga'), MAP_W, MAP_H, picture)
        tga(os.path.join(folder, 'town.tga'), ICON_W, ICON_H * 3, town)
    tga(default, ICON_W, ICON_H * 3, town_icon((120, 96, 64)))


if __name__ == '__main__':
    tool_output.run(main)
