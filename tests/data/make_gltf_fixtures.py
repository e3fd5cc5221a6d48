#!/usr/bin/env python3
"""Writes the mesh tool's glTF fixtures: one triangle, and files whose counts, strides or offsets
reach past their buffers only once the arithmetic wraps."""
import base64
import json
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Three positions (36 bytes), indices 0 1 2 (6 bytes) and two bytes of padding.
BUFFER = struct.pack('<9f', 0, 0, 0, 1, 0, 0, 0, 1, 0) + struct.pack('<3H', 0, 1, 2) + bytes(2)


def triangle(extra_accessor=None, attribute=None, indices=1):
    """The one-triangle file, with an extra accessor (index 2) as an attribute or the indices."""
    accessors = [
        {'bufferView': 0, 'componentType': 5126, 'count': 3, 'type': 'VEC3',
         'min': [0, 0, 0], 'max': [1, 1, 0]},
        {'bufferView': 1, 'componentType': 5123, 'count': 3, 'type': 'SCALAR'},
    ]
    attributes = {'POSITION': 0}
    if extra_accessor:
        accessors.append(extra_accessor)
        if attribute:
            attributes[attribute] = 2
    return {
        'asset': {'version': '2.0'},
        'scene': 0,
        'scenes': [{'nodes': [0]}],
        'nodes': [{'mesh': 0}],
        'meshes': [{'primitives': [{'attributes': attributes, 'indices': indices}]}],
        'buffers': [{'byteLength': len(BUFFER),
                     'uri': 'data:application/octet-stream;base64,' + base64.b64encode(BUFFER).decode()}],
        'bufferViews': [{'buffer': 0, 'byteOffset': 0, 'byteLength': 36},
                        {'buffer': 0, 'byteOffset': 36, 'byteLength': 6}],
        'accessors': accessors,
    }


FIXTURES = {
    # Tangents (16 bytes each) of count 2^62 + 1: 16 x 2^62 wraps to 0 in 64 bits, so the last
    # element seems to start at the first, and count x 4 floats wraps to 4.
    'mesh-accessor-count-overflow.gltf': triangle(
        {'bufferView': 0, 'componentType': 5126, 'count': 2**62 + 1, 'type': 'VEC4'}, 'TANGENT'),
    # Indices of count 2^63 + 1: 2 bytes x 2^63 wraps to 0; the list would need 2^63 entries.
    'mesh-huge-index-count.gltf': triangle(
        {'bufferView': 1, 'componentType': 5123, 'count': 2**63 + 1, 'type': 'SCALAR'}, indices=2),
}

# No scene: node 0 holds node 1, which shows the triangle; only node 0 is a root.
NO_SCENE = triangle()
del NO_SCENE['scene'], NO_SCENE['scenes']
NO_SCENE['nodes'] = [{'children': [1], 'translation': [0, 0, 2]}, {'mesh': 0}]
FIXTURES['mesh-no-scene-parent-child.gltf'] = NO_SCENE

if __name__ == '__main__':
    for name, doc in FIXTURES.items():
        with open(os.path.join(HERE, name), 'w') as f:
            json.dump(doc, f, indent=1)
            f.write('\n')
