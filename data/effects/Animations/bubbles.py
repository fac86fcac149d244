# Soap bubbles drifting up and wobbling, with a rainbow sheen and a highlight. Each bubble rises
# by the whole picture height per loop.
import math

from shapes import rng

WIDTH, HEIGHT = 480, 360
SCALE = 0.5
DEFS = """
<radialGradient id="bubble" cx="0.5" cy="0.5" r="0.5">
  <stop offset="0.7" stop-color="#ffffff" stop-opacity="0.05"/>
  <stop offset="0.9" stop-color="#bde0fe" stop-opacity="0.45"/>
  <stop offset="1" stop-color="#ffc8dd" stop-opacity="0.8"/>
</radialGradient>
"""

random = rng("bubbles")
BUBBLES = [(random.uniform(20, 460), random.uniform(0, HEIGHT + 60), random.uniform(10, 26),
            random.uniform(0, 2 * math.pi)) for _ in range(16)]


def frame(t):
    out = []
    for x0, y0, r, phase in BUBBLES:
        y = (y0 - (HEIGHT + 60) * t) % (HEIGHT + 60) - 30
        x = x0 + 14 * math.sin(2 * math.pi * t * 2 + phase)
        out.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="{r:.1f}" fill="url(#bubble)" '
                   f'stroke="#ffffff" stroke-opacity="0.6" stroke-width="1"/>')
        out.append(f'<ellipse cx="{x - r * 0.4:.1f}" cy="{y - r * 0.45:.1f}" rx="{r * 0.28:.1f}" '
                   f'ry="{r * 0.16:.1f}" fill="#ffffff" opacity="0.85" '
                   f'transform="rotate(-35 {x - r * 0.4:.1f} {y - r * 0.45:.1f})"/>')
    return "\n".join(out)
