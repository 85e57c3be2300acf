#!/usr/bin/env python3
"""Draws the program's icon (a small bus, 32x32 and 16x16 in 256 and 16 colours) and the hand
pointer (32x32 monochrome, hot spot at the fingertip 6,0) and writes them as .ico/.cur files.
Run from anywhere: python3 scripts/lib/make-icons.py  (writes app/res/qinghe.ico and app/res/hand.cur)
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
RES = os.path.join(HERE, "..", "..", "app", "res")

# The standard 16-colour palette; the 256-colour images add softer shades after it.
VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
         (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
         (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
EXTRA = {"body": (46, 160, 110), "body_dark": (28, 110, 76), "glass": (170, 220, 245),
         "light": (255, 214, 80), "hub": (150, 150, 150)}
# Each role's colour index in the 16-colour palette.
ROLE16 = {"body": 2, "body_dark": 2, "glass": 14, "light": 11, "hub": 7, "outline": 0,
          "stripe": 15, "tyre": 0}


def in_round_rect(x, y, x0, y0, x1, y1, r):
    if not (x0 <= x <= x1 and y0 <= y <= y1):
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def bus_role(x, y, px):
    """Role of the point (x, y) of a 32-unit square; px is one pixel in units (outline width)."""
    for wx in (9.0, 23.0):  # wheels over the body's lower edge
        d2 = (x - wx) ** 2 + (y - 26.0) ** 2
        if d2 <= 1.6 ** 2:
            return "hub"
        if d2 <= 3.6 ** 2:
            return "tyre"
    if not in_round_rect(x, y, 1.5, 4.5, 30.5, 26.0, 3.0):
        return None
    if not in_round_rect(x, y, 1.5 + px, 4.5 + px, 30.5 - px, 26.0 - px, max(3.0 - px, 0.5)):
        return "outline"
    if 8.0 <= y <= 14.5:  # window band with pillars between the panes
        for x0, x1 in ((4.0, 9.0), (10.5, 15.5), (17.0, 22.0), (23.5, 28.5)):
            if x0 <= x <= x1:
                return "glass"
        return "body_dark"
    if 17.0 <= y <= 18.5:
        return "stripe"
    if 20.5 <= y <= 22.5 and (3.0 <= x <= 5.5 or 26.5 <= x <= 29.0):
        return "light"
    return "body"


def draw_bus(size):
    px = 32.0 / size
    return [[bus_role((i + 0.5) * px, (j + 0.5) * px, px) for i in range(size)] for j in range(size)]


def row_bytes(bits_per_row):
    return ((bits_per_row + 31) // 32) * 4


def pack_rows(rows, bpp):
    """Bottom-up DIB rows, each padded to 4 bytes."""
    out = bytearray()
    for row in reversed(rows):
        width_bits = len(row) * bpp
        line = bytearray(row_bytes(width_bits))
        for i, v in enumerate(row):
            bit = i * bpp
            line[bit // 8] |= (v << (8 - bpp - bit % 8)) & 0xFF
        out += line
    return bytes(out)


def dib(size, index_rows, mask_rows, bpp, palette):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bpp, 0, 0, 0, 0, 0, 0)
    pal = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in palette)
    return header + pal + pack_rows(index_rows, bpp) + pack_rows(mask_rows, 1)


def icon_image(size, bpp):
    roles = draw_bus(size)
    if bpp == 4:
        palette = VGA16
        index = lambda role: ROLE16[role]
    else:
        palette = VGA16 + list(EXTRA.values())
        palette += [(0, 0, 0)] * (256 - len(palette))
        extra_index = {name: 16 + k for k, name in enumerate(EXTRA)}
        index = lambda role: extra_index.get(role, ROLE16[role])
    idx = [[0 if r is None else index(r) for r in row] for row in roles]
    mask = [[1 if r is None else 0 for r in row] for row in roles]
    return dib(size, idx, mask, bpp, palette)


def write_ico(path):
    images = [(32, 8), (16, 8), (32, 4), (16, 4)]
    blobs = [icon_image(s, b) for s, b in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (s, b), blob in zip(images, blobs):
        colours = 16 if b == 4 else 0
        out += struct.pack("<BBBBHHII", s, s, colours, 0, 1, b, len(blob), offset)
        offset += len(blob)
    with open(path, "wb") as f:
        f.write(out + b"".join(blobs))


# X outline (black), o fill (white), . transparent; the fingertip's top pixel is column 6, row 0.
HAND = """
.....XX.
....XooX
....XooX
....XooX
....XooX
....XooXXX
....XooXooXXX
....XooXooXooXX
.XX.XooXooXooXoX
XooXXooooooooXooX
XoooXoooooooooooX
.XooXoooooooooooX
..XoooooooooooooX
..XoooooooooooooX
...XooooooooooooX
...XoooooooooooX
....XooooooooooX
....XoooooooooX
.....XooooooooX
.....XooooooooX
.....XXXXXXXXXX
"""


def write_cur(path, hot_x=6, hot_y=0):
    art = [line for line in HAND.strip("\n").split("\n")]
    size = 32
    xor = [[0] * size for _ in range(size)]
    mask = [[1] * size for _ in range(size)]
    for y, line in enumerate(art):
        for x, c in enumerate(line):
            if c == "X":
                mask[y][x] = 0
            elif c == "o":
                mask[y][x], xor[y][x] = 0, 1
    assert art[hot_y][hot_x] == "X"
    blob = dib(size, xor, mask, 1, [(0, 0, 0), (255, 255, 255)])
    out = struct.pack("<HHH", 0, 2, 1)
    out += struct.pack("<BBBBHHII", size, size, 2, 0, hot_x, hot_y, len(blob), 6 + 16)
    with open(path, "wb") as f:
        f.write(out + blob)


if __name__ == "__main__":
    os.makedirs(RES, exist_ok=True)
    write_ico(os.path.join(RES, "qinghe.ico"))
    write_cur(os.path.join(RES, "hand.cur"))
