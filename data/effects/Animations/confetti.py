# A confetti burst, played once: pieces shoot up from both bottom corners, tumble and fall,
# and fade at the end.
import math

from shapes import rng

WIDTH, HEIGHT = 480, 360
SCALE = 0.5
GRAVITY = 900.0  # pixels per square loop
COLOURS = ["#ff595e", "#ffca3a", "#8ac926", "#1982c4", "#6a4c93", "#ff70a6"]

random = rng("confetti")
PIECES = []
for side in (0, 1):
    for _ in range(45):
        angle = math.radians(random.uniform(50, 80))
        speed = random.uniform(420, 700)
        vx = speed * math.cos(angle) * (1 if side == 0 else -1)
        PIECES.append((WIDTH * side, HEIGHT, vx, -speed * math.sin(angle),
                       random.uniform(0, 360), random.uniform(-900, 900),
                       random.choice(COLOURS), random.uniform(8, 13)))


def frame(t):
    out = []
    opacity = min(1.0, (1 - t) / 0.25)
    for x0, y0, vx, vy, turn, spin, colour, size in PIECES:
        drag = 1 - 0.45 * t
        x = x0 + vx * t * drag
        y = y0 + vy * t + GRAVITY * t * t / 2
        angle = turn + spin * t
        out.append(f'<rect x="{-size / 2:.1f}" y="{-size / 4:.1f}" width="{size:.1f}" '
                   f'height="{size / 2:.1f}" fill="{colour}" opacity="{opacity:.2f}" '
                   f'transform="translate({x:.1f} {y:.1f}) rotate({angle:.0f}) '
                   f'scale(1 {abs(math.cos(math.radians(angle * 1.3))) + 0.2:.2f})"/>')
    return "\n".join(out)
