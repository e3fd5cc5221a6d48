#!/usr/bin/env python3
"""Writes the corrupt saved-game fixtures, one slot file per fault, named after the fault.

A slot is a block pool whose root block is a pack folder; every fixture holds a complete
description and info texts unless its fault is their absence."""
import os
import struct
import sys




def pool(blocks, root=1, spans=1):
    """blocks: list of bytes, handle i + 1 each; one span per block, the table after them."""
    header = 28 + 8 * spans
    data, table, at = b"", b"", header
    for b in blocks:
        entry = struct.pack("<II", at, len(b)) if b else b""
        table += entry.ljust(8 * spans, b"\0")
        data += b
        at += len(b)
    fat = struct.pack("<II", at, len(table)).ljust(8 * spans, b"\0")
    head = b"BPUL" + struct.pack("<IIIIII", header, spans, 0xFFFFFFFF, 0, 0, root)
    return head + fat + data + table


def slot(files):
    """files: {path: bytes}, paths with at most one folder level."""
    blocks = [None]  # the root folder, filled in last
    root_entries, folders = [], {}
    for path, content in files.items():
        blocks.append(content)
        handle = len(blocks)
        if "/" in path:
            folder, name = path.split("/", 1)
            folders.setdefault(folder, []).append((handle, 0, name.encode()))
        else:
            root_entries.append((handle, 0, path.encode()))
    for folder, entries in folders.items():
        blocks.append(b"".join(struct.pack("<IIH", h, a, len(n)) + n for h, a, n in entries))
        root_entries.append((len(blocks), 1, folder.encode()))
    blocks[0] = b"".join(struct.pack("<IIH", h, a, len(n)) + n for h, a, n in root_entries)
    return pool(blocks)


def ini(**over):
    keys = [("Control", "game", "ZUN"), ("Control", "version", "1.0"), ("Control", "sg_version", "8"),
            ("Game", "type", "normal"), ("Game", "mission", "Sample"), ("Game", "autosave", "0"),
            ("Game", "world", "missions/Sample/"), ("Game", "camera", "1,2,3"),
            ("Game", "lookat", "4,5,6"), ("Game", "challenge_score", "0"),
            ("Game", "current_challenge", "4"), ("Info", "gtime", "0"), ("Info", "user", "")]
    text, section = "", None
    for s, k, v in keys:
        v = over.get(k, v)
        if v is None:
            continue
        if s != section:
            text += ("\r\n" if section else "") + "[%s]\r\n" % s
            section = s
        text += "%s=%s\r\n" % (k, v)
    return (text + "\r\n").encode()


def save(**over):
    files = {"bonuses.state": b"", "missions.state": b"", "savegame.ini": ini(**over),
             "info/realm.txt": b"A realm", "info/mission.txt": b"", "info/description.txt": b"",
             "info/comment.txt": b"", "fbtitle.txt": b"", "fbmessage.txt": b""}
    return files


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


os.chdir(os.path.dirname(os.path.abspath(__file__)))
write("sg-version-7.sav", slot(save(sg_version="7")))
write("sg-version-9.sav", slot(save(sg_version="9")))
write("other-game-id.sav", slot(save(game="ZUX")))
write("unknown-type.sav", slot(save(type="sandbox")))
write("no-mission.sav", slot(save(mission=None)))
write("empty-world.sav", slot(save(world="")))
write("world-with-parent-step.sav", slot(save(world="missions/../Data/")))
write("world-absolute.sav", slot(save(world="/etc/")))
write("world-mount-prefix.sav", slot(save(world="write/missions/Sample/")))
write("world-outside-missions.sav", slot(save(world="Data/Worlds/Sample/")))
write("world-not-listed.sav", slot(save(world="missions/Nowhere/")))
write("world-without-slash.sav", slot(save(world="missions/Sample")))
files = save()
del files["info/comment.txt"]
write("missing-info-text.sav", slot(files))
write("no-description.sav", slot({"bonuses.state": b""}))
good = slot(save())
write("truncated-pool.sav", good[: len(good) // 2])
write("not-a-pool.sav", b"PK\3\4 some other archive")

# The save list's fixtures: slots whose pool is broken in other ways, and good slots whose
# thumbnail is not a picture the list may show.
write("wrong-pool-tag.sav", b"BPUX" + good[4:])


def huge_block(files, member):
    """A slot whose block table gives member's block a size far past the end of the file."""
    data = slot(files)
    names = list(files)
    handle = names.index(member) + 2  # the root folder is block 1
    table_at, table_size = struct.unpack_from("<II", data, 28)
    entry = table_at + (handle - 1) * 8
    return data[:entry + 4] + struct.pack("<I", 0xFFFFFFF0) + data[entry + 8:]


write("huge-description-size.sav", huge_block(save(), "savegame.ini"))


def bmp(width, height, bits=32, tag=b"BM", pixels=b""):
    header = 54
    return (tag + struct.pack("<IHHI", header + len(pixels), 0, 0, header) +
            struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 0, 0, 0, 0) + pixels)


def with_thumbnail(picture):
    files = save()
    files["info/thumbnail.bmp"] = picture
    return slot(files)


write("thumbnail-huge-size.sav", with_thumbnail(bmp(100000, 100000)))
write("thumbnail-wrong-tag.sav", with_thumbnail(bmp(320, 240, tag=b"XM", pixels=b"\0" * 64)))
write("thumbnail-truncated.sav", with_thumbnail(bmp(320, 240, pixels=b"\x80" * 1000)))
files = save()
files["info/thumbnail.bmp"] = bmp(320, 240, pixels=b"\x80" * 16)
write("huge-thumbnail-block.sav", huge_block(files, "info/thumbnail.bmp"))

# A slot whose description is whole but which lacks the session every free-play save holds.
write("missing-session.sav", slot(save()))
