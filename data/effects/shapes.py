"""Shapes and helpers shared by the animation scripts."""

import math
import random


def rng(name):
    """A random generator of its own for each animation, so every build draws the same art."""
    return random.Random(name)


def wrap(value, period):
    """value folded into [0, period)."""
    return value % period


def star(cx, cy, r, points=5, inner=0.45, turn=0.0):
    """Path data of a star with `points` tips of radius r around (cx, cy)."""
    coords = []
    for k in range(points * 2):
        radius = r if k % 2 == 0 else r * inner
        angle = turn + math.pi * k / points - math.pi / 2
        coords.append(f"{cx + radius * math.cos(angle):.2f},{cy + radius * math.sin(angle):.2f}")
    return "M" + " L".join(coords) + " Z"


def heart(cx, cy, size):
    """Path data of a heart of width `size` centred on (cx, cy)."""
    s = size / 2
    return (f"M{cx:.2f},{cy + s * 0.9:.2f} "
            f"C{cx - s * 1.2:.2f},{cy + s * 0.1:.2f} {cx - s * 1.0:.2f},{cy - s * 0.9:.2f} "
            f"{cx:.2f},{cy - s * 0.4:.2f} "
            f"C{cx + s * 1.0:.2f},{cy - s * 0.9:.2f} {cx + s * 1.2:.2f},{cy + s * 0.1:.2f} "
            f"{cx:.2f},{cy + s * 0.9:.2f} Z")


def ease_out(t):
    """Fast start, soft landing: 0 -> 0, 1 -> 1."""
    return 1 - (1 - t) ** 3


def fade(t, fade_in=0.1, fade_out=0.3):
    """Opacity over a life t in [0, 1]: rises over fade_in, falls over the last fade_out."""
    if t < 0 or t > 1:
        return 0.0
    return max(0.0, min(1.0, t / fade_in if fade_in else 1.0, (1 - t) / fade_out))
