#!/usr/bin/env python3
"""Writes the skinned and vertex-animated mesh fixtures of this folder with struct.pack, apart
from the C++ readers and writers. Good files:
  tri-1bone.skmsh      version 2: bone "Root_Bone" (identity, value 0.5), a triangle whose
                       vertices carry the weights 1.0, 0.009 and 0.5/0.5 (two bones named 0)
  tri-1bone-v1.skmsh   the same in version 1 (132-byte bone records, value read as 0)
  tri-1bone-container.skmsh  the same as a mesh geometry container
  two-frames.skanm     version 3: bones "ROOT_BONE" and "Arm", two frames, 1000 ms
  loop-v1.skanm        version 1, looping, F = 3, one bone: two stored 4x4 frames
  tri.vmsh             a triangle's texture coordinates and indices
  tri-loop.vanm        looping, F = 3 (two stored frames) for tri.vmsh
  tri-once.vanm        not looping, F = 2, duration 0
Every other file is refused or cut short in the way its name says.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]


def bone(name, parent, matrix, value=None):
    b = name.encode().ljust(64, b"\0") + struct.pack("<i16f", parent, *matrix)
    return b if value is None else b + struct.pack("<f", value)


def skin_vertex(pos, normal, uv, bones, weights):
    return struct.pack("<8f4B4f", *pos, *normal, *uv, *bones, *weights)


TRI_VERTICES = [
    ((0.0, 0.0, 0.0), (0.0, 0.0, 1.0), (0.0, 0.0), (0, 0, 0, 0), (1.0, 0.0, 0.0, 0.0)),
    ((1.0, 0.0, 0.0), (0.0, 0.0, 1.0), (1.0, 0.0), (0, 0, 0, 0), (0.009, 0.0, 0.0, 0.0)),
    ((0.0, 1.5, -0.25), (1.0, 0.0, 0.0), (0.0, 1.0), (0, 0, 0, 0), (0.5, 0.5, 0.0, 0.0)),
]


def skmsh(version=2, bones=None, vertices=None, indices=(0, 1, 2), magic=0x76ABD22D, count=None):
    old = version < 2
    if bones is None:
        bones = [("Root_Bone", -1, IDENTITY, 0.5)]
    if vertices is None:
        vertices = TRI_VERTICES
    b = b"".join(bone(n, p, m, None if old else v) for n, p, m, v in bones)
    v = b"".join(skin_vertex(*x) for x in vertices)
    bone_count = len(bones) if count is None else count
    head = struct.pack("<8I", magic, version, bone_count, 7, len(vertices), len(indices), 1, 0)
    return head + b + v + struct.pack("<%dH" % len(indices), *indices)


def container(indices=(0, 1, 2), bones=None):
    """The triangle of tri-1bone.skmsh as a mesh geometry container with a skeleton."""
    if bones is None:
        bones = [("Root_Bone", -1, IDENTITY, 0.5)]
    flags = 0x1 | 0x2 | 0x8 | 0x200 | 0x800 | 0x1000
    out = struct.pack("<5I", 0x80122500, 1, 3, len(indices), flags)
    out += struct.pack("<10f", 0, 0, 0, 2, 0, 0, -0.25, 1, 1.5, 0)
    out += struct.pack("<2I", len(bones), 7) + b"".join(bone(n, p, m, v) for n, p, m, v in bones)
    out += b"".join(struct.pack("<3f", *v[0]) for v in TRI_VERTICES)
    out += b"".join(struct.pack("<3f", *v[1]) for v in TRI_VERTICES)
    out += b"".join(struct.pack("<2f", *v[2]) for v in TRI_VERTICES)
    out += b"".join(struct.pack("<4B", *v[3]) for v in TRI_VERTICES)
    out += b"".join(struct.pack("<4f", *v[4]) for v in TRI_VERTICES)
    return out + struct.pack("<%dI" % len(indices), *indices)


def translation(x, y, z):
    return [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1]


def m3x4(m):
    """Rows of the 3x4 form: column r of the row-vector matrix."""
    return [m[i * 4 + r] for r in range(3) for i in range(4)]


def skanm3(frames=2, duration=1000, count=None, cut=0):
    bones = [("ROOT_BONE", -1, IDENTITY, 0.0), ("Arm", 0, translation(0, 0, 1), 0.0)]
    table = b"".join(bone(n, p, m, v) for n, p, m, v in bones)
    data = b""
    for f in range(frames):
        for k in range(2):
            data += struct.pack("<12f", *m3x4(translation(f, 0, k)))
    head = struct.pack("<6I4f", 0x54AA321F, 3, 0, frames if count is None else count, 2, duration,
                       0.5, 0.0, 1.0, 2.0)
    out = head + table + data
    return out[:len(out) - cut]


def skanm1_loop(frames=3):
    head = struct.pack("<6I4f", 0x54AA321F, 1, 1, frames, 1, 600, 0.0, 0.0, 0.0, 1.0)
    data = b"".join(struct.pack("<16f", *translation(10 * f, 0, 0)) for f in range(frames - 1))
    return head + data


TRI_UV = [(0.0, 0.0), (1.0, 0.0), (0.0, 1.0)]


def vmsh(uvs=TRI_UV, indices=(0, 1, 2), cut=0):
    out = struct.pack("<4I", 0x56AB2007, 1, len(uvs), len(indices))
    out += b"".join(struct.pack("<2f", *uv) for uv in uvs)
    out += struct.pack("<%dH" % len(indices), *indices)
    return out[:len(out) - cut]


def vanm(flags=1, frames=3, vertices=3, duration=900, stored=None, cut=0):
    stored = frames - (flags & 1) if stored is None else stored
    out = struct.pack("<6I4f", 0x667349A0, 1, flags, vertices, frames, duration, 0.5, 0.5, 0.0, 1.0)
    out += b"\0" * 24
    for f in range(stored):
        for j in range(vertices):
            out += struct.pack("<6f", 0.5 * j, 0.25 * f, 0.0, 0.0, 0.0, 1.0)
    return out[:len(out) - cut]


FILES = {
    "tri-1bone.skmsh": skmsh(),
    "tri-1bone-v1.skmsh": skmsh(version=1),
    "two-frames.skanm": skanm3(),
    "loop-v1.skanm": skanm1_loop(),
    "tri-1bone-container.skmsh": container(),
    "skmsh-container-wide-index.skmsh": container(indices=(0, 1, 0x10002)),
    "skmsh-container-no-bones.skmsh": container(bones=[]),
    "tri.vmsh": vmsh(),
    "tri-loop.vanm": vanm(),
    "tri-once.vanm": vanm(flags=0, frames=2, duration=0),
    # refused
    "skmsh-bad-magic.skmsh": skmsh(magic=0x76ABD22E),
    "skmsh-33-bones.skmsh": skmsh(bones=[("b%d" % i, -1, IDENTITY, 0.0) for i in range(33)]),
    "skmsh-no-bones.skmsh": skmsh(bones=[], vertices=[]),
    "skmsh-bone-byte-past-table.skmsh": skmsh(vertices=TRI_VERTICES[:2] + [
        ((0.0, 1.0, 0.0), (0.0, 0.0, 1.0), (0.0, 1.0), (0, 1, 0, 0), (0.5, 0.5, 0.0, 0.0))]),
    "skmsh-weight-above-one.skmsh": skmsh(vertices=TRI_VERTICES[:2] + [
        ((0.0, 1.0, 0.0), (0.0, 0.0, 1.0), (0.0, 1.0), (0, 0, 0, 0), (1.5, 0.0, 0.0, 0.0))]),
    "skmsh-parent-past-table.skmsh": skmsh(bones=[("Root", 1, IDENTITY, 0.0)]),
    "skmsh-index-past-vertices.skmsh": skmsh(indices=(0, 1, 3)),
    "skmsh-position-past-16-bits.skmsh": skmsh(vertices=TRI_VERTICES[:2] + [
        ((0.0, 170.0, 0.0), (0.0, 0.0, 1.0), (0.0, 1.0), (0, 0, 0, 0), (1.0, 0.0, 0.0, 0.0))]),
    "skanm-no-frames.skanm": skanm3(frames=0),
    "skanm-zero-duration.skanm": skanm3(duration=0),
    "skanm-looping-one-frame.skanm": skanm1_loop(frames=1),
    "vmsh-index-past-vertices.vmsh": vmsh(indices=(0, 1, 3)),
    "vmsh-uv-past-16-bits.vmsh": vmsh(uvs=TRI_UV[:2] + [(0.0, 7.0)]),
    "vanm-no-frames.vanm": vanm(flags=0, frames=0),
    "vanm-looping-one-frame.vanm": vanm(flags=1, frames=1),
    "vanm-vertex-count-not-mesh.vanm": vanm(vertices=4),
    "vanm-no-vertices.vanm": vanm(vertices=0),
    "vanm-frames-past-a-buffer.vanm": vanm(flags=0, frames=0x7FFFFFFF, stored=1),
    # cut short
    "skmsh-cut-in-vertices.skmsh": skmsh()[:32 + 136 + 60],
    "skmsh-cut-in-indices.skmsh": skmsh()[:-1],
    "skmsh-huge-vertex-count.skmsh": skmsh()[:16] + struct.pack("<I", 65536) + skmsh()[20:],
    "skanm-cut-in-frames.skanm": skanm3(cut=4),
    "skanm-huge-frame-count.skanm": skanm3(count=0x7FFFFFFF),
    "vmsh-cut-in-indices.vmsh": vmsh(cut=1),
    "vanm-cut-in-frames.vanm": vanm(cut=2),
}

if __name__ == "__main__":
    for name, data in FILES.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
