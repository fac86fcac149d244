# Snow falling in three layers: far flakes small and slow, near flakes large and fast. Each
# layer's pattern repeats vertically with the distance it falls in one loop, so the loop closes.
import math

from shapes import rng

WIDTH, HEIGHT = 480, 360
SCALE = 0.5
DEFS = """
<radialGradient id="flake">
  <stop offset="0" stop-color="#ffffff"/>
  <stop offset="0.55" stop-color="#ffffff" stop-opacity="0.95"/>
  <stop offset="1" stop-color="#ffffff" stop-opacity="0"/>
</radialGradient>
"""

# (flakes, radius range, fall per loop in pixels, sway in pixels)
LAYERS = [(60, (1.5, 2.5), 120, 4), (36, (3.0, 4.5), 180, 8), (14, (5.5, 7.5), 360, 12)]

random = rng("snow")
FLAKES = [(random.uniform(0, WIDTH), random.uniform(0, fall), random.uniform(*radii),
           random.uniform(0, 2 * math.pi), fall, sway)
          for count, radii, fall, sway in LAYERS for _ in range(count)]


def frame(t):
    out = []
    for x0, y0, r, phase, fall, sway in FLAKES:
        x = x0 + sway * math.sin(2 * math.pi * t + phase)
        y = (y0 + fall * t) % fall
        while y - r < HEIGHT:
            out.append(f'<circle cx="{x:.1f}" cy="{y - r:.1f}" r="{r:.1f}" fill="url(#flake)"/>')
            y += fall
    return "\n".join(out)
