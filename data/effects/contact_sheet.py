#!/usr/bin/env python3
"""Writes the contact sheet of the effect library: every thumbnail with its name, grouped by
category in the order the program lists them, as one SVG (the thumbnails embedded).

usage: contact_sheet.py THUMBNAILS_DIR OUT.svg
"""

import base64
import html
import os
import sys

CATEGORIES = ["Animations", "Distortions", "Filters", "Scenes", "Faces", "Accessories", "Frames",
              "Backgrounds"]
COLUMNS = 10
CELL_W, CELL_H = 96, 82
THUMB_W, THUMB_H = 80, 60
MARGIN = 16
HEADING_H = 30
FONT = 'font-family="Liberation Sans"'


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    thumbnails_dir, out_path = argv[1:]
    width = MARGIN * 2 + COLUMNS * CELL_W
    parts = []
    y = MARGIN
    total = 0
    for category in CATEGORIES:
        folder = os.path.join(thumbnails_dir, category)
        names = sorted(f for f in os.listdir(folder) if f.endswith(".bmp")) \
            if os.path.isdir(folder) else []
        parts.append(f'<text x="{MARGIN}" y="{y + 20}" {FONT} font-size="17" font-weight="bold" '
                     f'fill="#2b2b33">{category} ({len(names)})</text>')
        y += HEADING_H
        for i, name in enumerate(names):
            x = MARGIN + (i % COLUMNS) * CELL_W + (CELL_W - THUMB_W) // 2
            top = y + (i // COLUMNS) * CELL_H
            with open(os.path.join(folder, name), "rb") as bmp:
                data = base64.b64encode(bmp.read()).decode("ascii")
            parts.append(f'<rect x="{x - 1}" y="{top - 1}" width="{THUMB_W + 2}" '
                         f'height="{THUMB_H + 2}" fill="#21212b"/>')
            parts.append(f'<image x="{x}" y="{top}" width="{THUMB_W}" height="{THUMB_H}" '
                         f'xlink:href="data:image/bmp;base64,{data}"/>')
            parts.append(f'<text x="{x + THUMB_W / 2}" y="{top + THUMB_H + 14}" {FONT} '
                         f'font-size="11" text-anchor="middle" fill="#2b2b33">'
                         f'{html.escape(name[:-4])}</text>')
        y += max(1, (len(names) + COLUMNS - 1) // COLUMNS) * CELL_H + 6
        total += len(names)
    height = y + MARGIN
    with open(out_path, "w", encoding="utf-8") as out:
        out.write(f'<svg xmlns="http://www.w3.org/2000/svg" '
                  f'xmlns:xlink="http://www.w3.org/1999/xlink" width="{width}" '
                  f'height="{height}" viewBox="0 0 {width} {height}">\n'
                  f'<rect width="{width}" height="{height}" fill="#eceae4"/>\n')
        out.write("\n".join(parts) + "\n</svg>\n")
    print(f"contact_sheet.py: {total} effects")


if __name__ == "__main__":
    main(sys.argv)
