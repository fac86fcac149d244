# A band of golden stars twinkling across the top of the picture, above the head.
import math

from shapes import rng, star

WIDTH, HEIGHT = 480, 120

random = rng("stars")
STARS = [(16 + i * 28 + random.uniform(-6, 6), random.uniform(14, 60) + (i % 2) * 20,
          random.uniform(6, 12), random.uniform(0, 1)) for i in range(17)]


def frame(t):
    out = []
    for x, y, r, phase in STARS:
        glow = 0.55 + 0.45 * math.sin(2 * math.pi * (t + phase))
        out.append(f'<path d="{star(x, y, r * (0.8 + 0.3 * glow))}" fill="#ffd43b" '
                   f'opacity="{0.35 + 0.65 * glow:.2f}" stroke="#fff3bf" stroke-width="1"/>')
    return "\n".join(out)
