# Autumn leaves tumbling down: each turns and swings as it falls, and falls by the pattern's
# period per loop.
import math

from shapes import rng

WIDTH, HEIGHT = 480, 360
SCALE = 0.5
PERIOD = 180
COLOURS = ["#e76f51", "#f4a261", "#e9c46a", "#d62828", "#bc6c25"]
LEAF = "M0 -12 C7 -8 9 2 0 12 C-9 2 -7 -8 0 -12 Z"

random = rng("leaves")
LEAVES = [(random.uniform(0, WIDTH), random.uniform(0, PERIOD), random.uniform(0.8, 1.4),
           random.uniform(0, 2 * math.pi), random.choice([-1, 1]), random.choice(COLOURS))
          for _ in range(14)]


def frame(t):
    out = []
    for x0, y0, size, phase, spin, colour in LEAVES:
        y = (y0 + PERIOD * t) % PERIOD - 20
        while y < HEIGHT + 20:
            x = x0 + 18 * math.sin(2 * math.pi * (t + y / PERIOD) + phase)
            angle = spin * 360 * t + math.degrees(phase)
            out.append(f'<g transform="translate({x:.1f} {y:.1f}) rotate({angle:.0f}) '
                       f'scale({size:.2f} {size * abs(math.cos(2 * math.pi * t + phase)) + 0.3:.2f})">'
                       f'<path d="{LEAF}" fill="{colour}"/>'
                       f'<path d="M0 -10 V11" stroke="#7f4f24" stroke-width="1"/></g>')
            y += PERIOD
    return "\n".join(out)
