#!/usr/bin/env python3
"""Writes the small pack fixtures: a valid one and one per fault, named after the fault."""
import struct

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

def folder(*entries):
    return b"".join(struct.pack("<IIH", h, a, len(n)) + n for h, a, n in entries)

def write(name, data):
    with open(name, "wb") as f:
        f.write(data)

root = folder((2, 1, b"d"))
d = folder((3, 0, b"a.txt"))
valid = pool([root, d, b"hello"])
write("valid.dqk", valid)
write("bad-magic.dqk", b"BPUX" + valid[4:])
# The file's block claims 500 bytes where 5 are stored.
write("span-past-end.dqk", valid[:-8] + struct.pack("<II", 36 + len(root) + len(d), 500))
# Folder d lists the root folder again under the name "up".
write("looping-folder.dqk", pool([root, folder((3, 0, b"a.txt"), (1, 1, b"up")), b"hello"]))
write("truncated-table.dqk", valid[:-10])
# An entry's name runs past the end of its folder's block.
write("entry-past-folder-end.dqk", pool([root, d[:-2], b"hello"]))
