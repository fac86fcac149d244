# Hearts rising along both sides of the picture, swaying and fading out near the top; the middle,
# where the face usually is, stays clear. Each heart rises by the pattern's period per loop.
import math

from shapes import heart, rng

WIDTH, HEIGHT = 480, 360
SCALE = 0.5
PERIOD = 180
COLOURS = ["#ff4d6d", "#ff8fab", "#e5383b", "#ff70a6"]

random = rng("hearts")
HEARTS = [(random.choice([random.uniform(16, 120), random.uniform(360, 464)]),
           random.uniform(0, PERIOD), random.uniform(16, 30), random.uniform(0, 2 * math.pi),
           random.choice(COLOURS)) for _ in range(14)]


def frame(t):
    out = []
    for x0, y0, size, phase, colour in HEARTS:
        y = HEIGHT + size - (y0 + PERIOD * t) % PERIOD
        while y > -size:
            x = x0 + 10 * math.sin(2 * math.pi * (t + y / PERIOD) + phase)
            opacity = max(0.0, min(1.0, y / 120))
            out.append(f'<path d="{heart(x, y, size)}" fill="{colour}" opacity="{opacity:.2f}" '
                       f'stroke="#ffffff" stroke-width="1.5"/>')
            y -= PERIOD
    return "\n".join(out)
