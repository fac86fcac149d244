#!/usr/bin/env python3
"""Renders an animation script into the SVG of its picture strip.

usage: animate.py ANIMATION.py MANIFEST.json OUT.svg

The script draws one frame for a phase t in [0, 1): it defines WIDTH and HEIGHT (the frame size
it draws in), optionally SCALE (picture pixels per unit, default 1: below 1 for large, soft
art that the effect scales up, to keep the picture small), optionally DEFS (SVG definitions
shared by every frame), and frame(t) returning the frame's SVG elements. The manifest's frameDurations give the number of frames; frame i is drawn
at t = i / count, so a looping animation whose motion repeats over t closes seamlessly. The
frames are stacked top to bottom, each clipped to its own rectangle, as the package format
wants.
"""

import json
import os
import runpy
import sys


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    script, manifest_path, out_path = argv[1:]
    with open(manifest_path, encoding="utf-8") as manifest:
        count = len(json.load(manifest).get("frameDurations", []))
    if count < 1:
        sys.exit(f"animate.py: {manifest_path} has no frameDurations")
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    animation = runpy.run_path(script)
    width, height = animation["WIDTH"], animation["HEIGHT"]
    scale = animation.get("SCALE", 1)
    # Each frame starts on a whole picture row.
    step = round(height * scale) / scale
    parts = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{round(width * scale)}" '
        f'height="{round(height * scale) * count}" '
        f'viewBox="0 0 {width} {step * count:g}">',
        f'<defs>{animation.get("DEFS", "")}</defs>',
    ]
    for i in range(count):
        parts.append(f'<svg x="0" y="{i * step:g}" width="{width}" height="{height}" '
                     f'viewBox="0 0 {width} {height}" overflow="hidden">')
        parts.append(animation["frame"](i / count))
        parts.append('</svg>')
    parts.append('</svg>')
    with open(out_path, "w", encoding="utf-8") as out:
        out.write("\n".join(parts) + "\n")


if __name__ == "__main__":
    main(sys.argv)
