#!/usr/bin/env python3
"""Writes the corrupt image and font files of the interface tests (doka-*.bmp, .tga, .sfnt).

Run from anywhere: python3 tests/data/make-doka-fixtures.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def put(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def bmp(width, height, bits, info_size=40, data_offset=None, palette=b"", pixels=b""):
    if data_offset is None:
        data_offset = 14 + info_size + len(palette)
    info = struct.pack("<IiiHHIIiiII", info_size, width, height, 1, bits, 0, 0, 0, 0, 0, 0)
    if info_size <= 1024:
        info = (info + bytes(max(0, info_size - len(info))))[:max(info_size, 16)]
    body = info + palette + pixels
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, data_offset) + body


# The data offset lies before the end of the info header: (offset - size - 14) / 4 unsigned
# would be a palette of about a billion entries.
put("doka-bmp-palette-underflow.bmp", bmp(1, 1, 8, data_offset=20, palette=bytes(4), pixels=bytes(4)))
# An info header that claims 2 GiB in a 70-byte file.
put("doka-bmp-oversized-info-header.bmp", bmp(1, 1, 24, info_size=0x7FFFFFF0, data_offset=54, pixels=bytes(16)))
# 300 palette entries for an 8-bit picture, all present in the file.
put("doka-bmp-too-many-palette-entries.bmp", bmp(1, 1, 8, palette=bytes(300 * 4), pixels=bytes(4)))
# 8 x 100000 at 32 bits in a file of one row.
put("doka-bmp-pixels-past-end.bmp", bmp(8, 100000, 32, pixels=bytes(4 * 8)))


def tga(width, height, image_type, data, id_len=0):
    header = struct.pack("<BBBHHBHHHHBB", id_len, 0, image_type, 0, 0, 0, 0, 0, width, height, 32, 8)
    return header + bytes(id_len) + data


# 2 x 2 image: a run packet of 2 pixels, then one of 128 where 2 remain.
put("doka-tga-run-past-end.tga", tga(2, 2, 10, bytes([0x81, 1, 2, 3, 4, 0xFF, 5, 6, 7, 8])))
# A literal packet of 3 pixels where only 2 remain.
put("doka-tga-literal-past-end.tga", tga(2, 1, 10, bytes([0x02]) + bytes(12)))
# 1000 x 1000 true-colour image with one pixel of data.
put("doka-tga-pixels-past-end.tga", tga(1000, 1000, 2, bytes(4)))


def sfnt(height, cell_width, widths, offsets, data):
    header = bytearray(562)
    struct.pack_into("<hhh", header, 32, height, cell_width, cell_width)
    struct.pack_into("<H", header, 48, 1)
    for c, w in widths.items():
        header[50 + c] = w
    offs = [0] * 256
    for c, o in offsets.items():
        offs[c] = o
    return (b"SFNT" + bytes(header) + struct.pack("<256h", *offs) + struct.pack("<I", len(data))
            + bytes(data))


# Character 'A' (4 wide cell, 2 rows): row 0 paints 15 pixels from column 0.
put("doka-sfnt-row-past-cell.sfnt", sfnt(2, 4, {65: 4}, {65: 0}, [1, 0x0F, 1, 0x01]))
# Character 'A' starts beyond the 4 bytes of glyph data.
put("doka-sfnt-glyph-offset-past-data.sfnt", sfnt(2, 4, {65: 4}, {65: 40}, [1, 0x0F, 1, 0x01]))
# Character 'A' at a negative offset.
put("doka-sfnt-glyph-offset-negative.sfnt", sfnt(2, 4, {65: 4}, {65: -2}, [1, 0x0F, 1, 0x01]))
# The second row record of 'A' claims 9 run bytes of which 1 exists.
put("doka-sfnt-row-record-past-data.sfnt", sfnt(2, 4, {65: 4}, {65: 0}, [1, 0x0F, 9, 0x01]))
