#!/usr/bin/env python3
"""Writes the viewer's icon: a 32x32 true-colour .ico of a blue book with a gold band."""
import struct
import sys

SIZE = 32
rows = []
for y in range(SIZE):  # bottom-up, as the format keeps its rows
    row = b""
    for x in range(SIZE):
        inside = 4 <= x < 28 and 2 <= y < 30
        if not inside:
            row += bytes((0, 0, 0, 0))
        elif 13 <= y < 17:
            row += bytes((40, 180, 230, 255))  # gold, BGRA
        elif x < 7:
            row += bytes((90, 30, 10, 255))  # the spine
        else:
            row += bytes((160, 60, 20, 255))
    rows.append(row)
pixels = b"".join(rows)
mask = bytes(SIZE * SIZE // 8)  # the alpha channel says it all
header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 32, 0, len(pixels) + len(mask),
                     0, 0, 0, 0)
image = header + pixels + mask
ico = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32,
                                                 len(image), 22) + image
with open(sys.argv[1], "wb") as out:
    out.write(ico)
