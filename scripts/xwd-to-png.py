#!/usr/bin/env python3
"""Turns an X window dump (xwd, true colour, 24 or 32 bits a pixel) into a PNG, optionally
cropped.

Usage: xwd-to-png.py IN.xwd OUT.png [X Y WIDTH HEIGHT]
"""
import struct
import sys
import zlib


def read_xwd(path):
    data = open(path, "rb").read()
    header = struct.unpack(">25I", data[:100])
    header_size, width, height = header[0], header[4], header[5]
    lsb_first, bytes_per_pixel, bytes_per_line = header[7] == 0, header[11] // 8, header[12]
    masks = header[14:17]
    ncolors = header[19]
    if bytes_per_pixel not in (3, 4):
        sys.exit("xwd-to-png: only 24- and 32-bit true-colour dumps are supported")
    start = header_size + ncolors * 12
    shifts = [(m & -m).bit_length() - 1 for m in masks]

    def pixel(x, y):
        offset = start + y * bytes_per_line + x * bytes_per_pixel
        value = int.from_bytes(data[offset:offset + bytes_per_pixel], "little" if lsb_first else "big")
        return bytes((value & m) >> s for m, s in zip(masks, shifts))

    return width, height, pixel


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + row for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def main():
    if len(sys.argv) not in (3, 7):
        sys.exit(__doc__)
    width, height, pixel = read_xwd(sys.argv[1])
    x, y, w, h = (int(v) for v in sys.argv[3:7]) if len(sys.argv) == 7 else (0, 0, width, height)
    rows = [b"".join(pixel(x + c, y + r) for c in range(w)) for r in range(h)]
    write_png(sys.argv[2], w, h, rows)


if __name__ == "__main__":
    main()
