# Sparkles twinkling in a small patch of the picture, each growing and fading on its own beat.
import math

from shapes import rng, star

WIDTH, HEIGHT = 160, 120
DEFS = """
<radialGradient id="glow">
  <stop offset="0" stop-color="#fffbe0" stop-opacity="0.9"/>
  <stop offset="1" stop-color="#ffe066" stop-opacity="0"/>
</radialGradient>
"""

random = rng("sparkles")
SPARKLES = [(random.uniform(15, 145), random.uniform(15, 105), random.uniform(9, 17),
             random.uniform(0, 1)) for _ in range(7)]


def frame(t):
    out = []
    for x, y, r, phase in SPARKLES:
        size = max(0.0, math.sin(2 * math.pi * (t + phase)))
        if size < 0.05:
            continue
        out.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="{r * 1.4 * size:.1f}" fill="url(#glow)"/>')
        out.append(f'<path d="{star(x, y, r * size, 4, 0.22, 2 * math.pi * t / 8)}" fill="#fff8c4" '
                   f'stroke="#ffd43b" stroke-width="0.8"/>')
    return "\n".join(out)
