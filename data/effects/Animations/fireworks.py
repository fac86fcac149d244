# Fireworks, played once: three rockets climb and burst into falling, fading sparks in the sky
# above the head, one after the other.
import math

from shapes import rng

WIDTH, HEIGHT = 480, 360
SCALE = 0.5
# (x, burst height, launch time, colour), times as parts of the whole animation
ROCKETS = [(110, 80, 0.0, "#ffd166"), (370, 70, 0.2, "#ef476f"), (240, 50, 0.42, "#06d6a0")]
CLIMB = 0.16
BURST = 0.45

random = rng("fireworks")
SPARKS = [[(2 * math.pi * k / 28 + random.uniform(-0.06, 0.06), random.uniform(0.75, 1.0))
           for k in range(28)] for _ in ROCKETS]


def frame(t):
    out = []
    for (x, top, start, colour), sparks in zip(ROCKETS, SPARKS):
        age = t - start
        if 0 <= age < CLIMB:
            y = HEIGHT - (HEIGHT - top) * age / CLIMB
            out.append(f'<path d="M{x} {y:.1f} v26" stroke="#fff3c4" stroke-width="2.5" '
                       f'stroke-linecap="round" opacity="0.9"/>')
            out.append(f'<circle cx="{x}" cy="{y:.1f}" r="3" fill="#ffffff"/>')
        elif CLIMB <= age < CLIMB + BURST:
            life = (age - CLIMB) / BURST
            reach = 90 * (1 - (1 - life) ** 3)
            fall = 40 * life * life
            opacity = max(0.0, 1 - life ** 2)
            if life < 0.15:
                out.append(f'<circle cx="{x}" cy="{top}" r="{30 * (1 - life / 0.15):.1f}" '
                           f'fill="#ffffff" opacity="0.6"/>')
            for angle, strength in sparks:
                r = reach * strength
                sx, sy = x + r * math.cos(angle), top + r * math.sin(angle) + fall
                tx, ty = x + r * 0.8 * math.cos(angle), top + r * 0.8 * math.sin(angle) + fall * 0.8
                out.append(f'<path d="M{tx:.1f} {ty:.1f} L{sx:.1f} {sy:.1f}" stroke="{colour}" '
                           f'stroke-width="2.4" stroke-linecap="round" opacity="{opacity:.2f}"/>')
                out.append(f'<circle cx="{sx:.1f}" cy="{sy:.1f}" r="1.8" fill="#ffffff" '
                           f'opacity="{opacity:.2f}"/>')
    return "\n".join(out)
