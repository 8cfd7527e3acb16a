#!/usr/bin/env python3
"""Writes a small TrueType font of the project's own for the tests of bundle fonts.

usage: make_test_font.py OUT.ttf FAMILY

The face FAMILY (PostScript name FAMILY-Regular) has three glyphs: .notdef and one block for every
printable ASCII character, both an outlined rectangle, and an empty space.
"""
import struct
import sys

UNITS = 1000


def box(x0, y0, x1, y1):
    # One closed contour of four on-curve points, coordinates as 16-bit deltas.
    points = [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
    data = struct.pack(">hhhhh", 1, x0, y0, x1, y1)
    data += struct.pack(">HH", len(points) - 1, 0)  # end point of the contour, no instructions
    data += bytes([0x01] * len(points))  # on curve, 16-bit x and y
    xs, ys, px, py = b"", b"", 0, 0
    for x, y in points:
        xs += struct.pack(">h", x - px)
        ys += struct.pack(">h", y - py)
        px, py = x, y
    data += xs + ys
    return data + b"\0" * (len(data) % 2)  # short offsets need even lengths


def cmap():
    # Format 4: space to glyph 1, '!'..'~' to glyph 2, and the closing segment.
    first, last = 0x21, 0x7E
    ends, starts = [0x20, last, 0xFFFF], [0x20, first, 0xFFFF]
    deltas, offsets = [(1 - 0x20) & 0xFFFF, 0, 1], [0, 4, 0]
    segs = len(ends)
    body = struct.pack(">HHHH", segs * 2, 4, 1, segs * 2 - 4)
    body += struct.pack(">%dH" % segs, *ends) + b"\0\0"
    body += struct.pack(">%dH" % segs, *starts)
    body += struct.pack(">%dH" % segs, *deltas)
    body += struct.pack(">%dH" % segs, *offsets)
    body += struct.pack(">%dH" % (last - first + 1), *([2] * (last - first + 1)))
    sub = struct.pack(">HHH", 4, 6 + len(body), 0) + body
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub


def name(family):
    records = [(1, family), (2, "Regular"), (4, family + " Regular"), (6, family + "-Regular")]
    strings, entries = b"", b""
    for name_id, text in records:
        data = text.encode("utf-16-be")
        entries += struct.pack(">HHHHHH", 3, 1, 0x409, name_id, len(data), len(strings))
        strings += data
    return struct.pack(">HHH", 0, len(records), 6 + 12 * len(records)) + entries + strings


def os2():
    data = struct.pack(">HhHHH", 4, 500, 400, 5, 0)
    data += struct.pack(">10h", 650, 600, 0, 75, 650, 600, 0, 350, 50, 250)
    data += struct.pack(">h", 0) + bytes(10)  # family class, panose
    data += struct.pack(">IIII", 1, 0, 0, 0) + b"QVRL"
    data += struct.pack(">HHH", 0x40, 0x20, 0x7E)
    data += struct.pack(">hhhHH", 800, -200, 0, 800, 200)
    data += struct.pack(">II", 1, 0)
    data += struct.pack(">hhHHH", 500, 700, 0, 0x20, 1)
    return data


def font(family):
    glyphs = [box(50, 0, 450, 700), b"", box(50, 0, 450, 700)]
    loca, at = [], 0
    for g in glyphs:
        loca.append(at // 2)
        at += len(g)
    loca.append(at // 2)
    tables = {
        b"OS/2": os2(),
        b"cmap": cmap(),
        b"glyf": b"".join(glyphs),
        b"head": struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B,
                             UNITS, 0, 0, 0, 0, 500, 700, 0, 8, 2, 0, 0),
        b"hhea": struct.pack(">Ihhh" + "Hhhhhhh" + "4h" + "hH", 0x00010000, 800, -200, 0,
                             500, 0, 0, 450, 1, 0, 0, 0, 0, 0, 0, 0, len(glyphs)),
        b"hmtx": struct.pack(">6h", 500, 50, 250, 0, 500, 50),
        b"loca": struct.pack(">%dH" % len(loca), *loca),
        b"maxp": struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, len(glyphs), 4, 1, 0, 0, 2, 0, 0, 0,
                             0, 0, 0, 0, 0),
        b"name": name(family),
        b"post": struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0),
    }
    count = len(tables)
    power = 1 << (count.bit_length() - 1)
    header = struct.pack(">IHHHH", 0x00010000, count, power * 16, power.bit_length() - 1,
                         count * 16 - power * 16)
    offset = len(header) + 16 * count
    directory, body = b"", b""

    def checksum(data):
        data += b"\0" * (-len(data) % 4)
        return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF

    head_at = 0
    for tag in sorted(tables):
        data = tables[tag]
        if tag == b"head":
            head_at = offset + len(body)
        directory += struct.pack(">4sIII", tag, checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    whole = bytearray(header + directory + body)
    struct.pack_into(">I", whole, head_at + 8, (0xB1B0AFBA - checksum(bytes(whole))) & 0xFFFFFFFF)
    return bytes(whole)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as out:
        out.write(font(sys.argv[2]))
