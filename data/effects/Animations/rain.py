# Rain: slanted streaks falling fast over a slightly darkened, bluish picture. The streak
# pattern repeats with the distance it falls in one loop.
from shapes import rng

WIDTH, HEIGHT = 480, 360
SCALE = 0.5
PERIOD = 120
SLANT = 0.25

random = rng("rain")
DROPS = [(random.uniform(-60, WIDTH), random.uniform(0, PERIOD), random.uniform(14, 26),
          random.uniform(0.35, 0.7)) for _ in range(70)]


def frame(t):
    out = ['<rect width="480" height="360" fill="#1d3557" opacity="0.18"/>']
    for x0, y0, length, opacity in DROPS:
        y = (y0 + PERIOD * t) % PERIOD - PERIOD
        while y < HEIGHT:
            x = x0 + SLANT * (y + PERIOD)
            out.append(f'<path d="M{x:.1f} {y:.1f} l{-SLANT * length:.1f} {-length:.1f}" '
                       f'stroke="#dbeafe" stroke-opacity="{opacity:.2f}" stroke-width="1.6" '
                       f'stroke-linecap="round"/>')
            y += PERIOD
    return "\n".join(out)
