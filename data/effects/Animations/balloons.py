# Balloons, played once: a bunch of balloons rises from below the picture and floats out at the
# top, swaying on their strings.
import math

from shapes import rng

WIDTH, HEIGHT = 480, 360
SCALE = 0.5
COLOURS = ["#ef476f", "#ffd166", "#06d6a0", "#118ab2", "#9b5de5", "#f15bb5"]
DEFS = "".join(
    f'<radialGradient id="b{i}" cx="0.35" cy="0.3" r="0.75">'
    f'<stop offset="0" stop-color="#ffffff" stop-opacity="0.9"/>'
    f'<stop offset="0.25" stop-color="{c}"/><stop offset="1" stop-color="{c}"/></radialGradient>'
    for i, c in enumerate(COLOURS))

random = rng("balloons")
BALLOONS = [(random.uniform(30, 450), random.uniform(0, 0.35), random.uniform(0.8, 1.15),
             random.uniform(0, 2 * math.pi), i % len(COLOURS)) for i in range(12)]


def balloon(x, y, size, index, sway):
    rx, ry = 20 * size, 25 * size
    knot = y + ry
    return (f'<path d="M{x:.1f} {knot:.1f} q{6 * sway:.1f} 20 0 40 t0 40" fill="none" '
            f'stroke="#6c757d" stroke-width="1.2"/>'
            f'<ellipse cx="{x:.1f}" cy="{y:.1f}" rx="{rx:.1f}" ry="{ry:.1f}" fill="url(#b{index})"/>'
            f'<path d="M{x - 3:.1f} {knot + 4:.1f} h6 l-3 -5 z" fill="{COLOURS[index]}"/>')


def frame(t):
    out = []
    for x0, delay, size, phase, index in BALLOONS:
        rise = max(0.0, (t - delay) / (1 - delay))
        y = HEIGHT + 40 - (HEIGHT + 160) * rise
        sway = math.sin(2 * math.pi * 1.5 * t + phase)
        out.append(balloon(x0 + 10 * sway, y, size, index, sway))
    return "\n".join(out)
