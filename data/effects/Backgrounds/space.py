# Deep space behind the person: a nebula, stars that twinkle, a ringed planet that turns slowly
# and a shooting star crossing the top once per loop.
import math

from shapes import rng, star

WIDTH, HEIGHT = 480, 360
SCALE = 0.5

DEFS = """
<radialGradient id="void" cx="0.5" cy="0.35" r="0.8">
  <stop offset="0" stop-color="#1b1f4a"/><stop offset="1" stop-color="#05060f"/>
</radialGradient>
<radialGradient id="nebula" cx="0.5" cy="0.5" r="0.5">
  <stop offset="0" stop-color="#b05cd6" stop-opacity="0.55"/>
  <stop offset="1" stop-color="#b05cd6" stop-opacity="0"/>
</radialGradient>
<radialGradient id="nebula2" cx="0.5" cy="0.5" r="0.5">
  <stop offset="0" stop-color="#3fa7d6" stop-opacity="0.45"/>
  <stop offset="1" stop-color="#3fa7d6" stop-opacity="0"/>
</radialGradient>
<linearGradient id="planet" x1="0" y1="0" x2="1" y2="1">
  <stop offset="0" stop-color="#ffcf8a"/><stop offset="1" stop-color="#c4683a"/>
</linearGradient>
<clipPath id="ball"><circle cx="388" cy="92" r="40"/></clipPath>
<linearGradient id="trail" x1="0" y1="0" x2="1" y2="0">
  <stop offset="0" stop-color="#ffffff" stop-opacity="0"/><stop offset="1" stop-color="#ffffff"/>
</linearGradient>
"""

random = rng("space")
STARS = [(random.uniform(0, WIDTH), random.uniform(0, HEIGHT), random.uniform(0.6, 1.8),
          random.uniform(0, 1)) for _ in range(110)]
BRIGHT = [(random.uniform(10, WIDTH - 10), random.uniform(10, 200), random.uniform(4, 7),
           random.uniform(0, 1)) for _ in range(8)]


def frame(t):
    out = ['<rect width="480" height="360" fill="url(#void)"/>',
           '<ellipse cx="120" cy="110" rx="150" ry="90" fill="url(#nebula)"/>',
           '<ellipse cx="360" cy="250" rx="170" ry="100" fill="url(#nebula2)"/>']
    for x, y, r, phase in STARS:
        glow = 0.5 + 0.5 * math.sin(2 * math.pi * (t + phase))
        out.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="{r:.2f}" fill="#ffffff" '
                   f'opacity="{0.35 + 0.65 * glow:.2f}"/>')
    for x, y, r, phase in BRIGHT:
        glow = 0.5 + 0.5 * math.sin(2 * math.pi * (t + phase))
        out.append(f'<path d="{star(x, y, r * (0.7 + 0.4 * glow))}" fill="#fff6d5" '
                   f'opacity="{0.5 + 0.5 * glow:.2f}"/>')
    # The planet (its outline is the clip path "ball"), its bands drifting round once per loop.
    cx, cy, r = 388, 92, 40
    shift = 2 * r * t
    out.append(f'<g transform="rotate(-18 {cx} {cy})">')
    out.append(f'<ellipse cx="{cx}" cy="{cy}" rx="{r * 1.9}" ry="{r * 0.45}" fill="none" '
               f'stroke="#e8d3a8" stroke-width="5" opacity="0.8"/>')
    out.append(f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="url(#planet)"/>')
    out.append('<g clip-path="url(#ball)" opacity="0.35">')
    for k in range(3):
        y0 = cy - r + (k * 2 * r / 3 + shift) % (2 * r)
        out.append(f'<ellipse cx="{cx}" cy="{y0:.1f}" rx="{r * 1.2}" ry="{r * 0.12:.1f}" '
                   f'fill="#8a3d1e"/>')
    out.append('</g>')
    out.append(f'<path d="M{cx - r * 1.9} {cy} A{r * 1.9} {r * 0.45} 0 0 0 {cx + r * 1.9} {cy}" '
               f'fill="none" stroke="#f3e2bf" stroke-width="5" opacity="0.9"/>')
    out.append('</g>')
    # A shooting star in the first third of the loop.
    if t < 0.34:
        p = t / 0.34
        x, y = -40 + 300 * p, 20 + 90 * p
        out.append(f'<g transform="translate({x:.1f} {y:.1f}) rotate(17)" '
                   f'opacity="{math.sin(math.pi * p):.2f}">'
                   '<rect x="-70" y="-1.5" width="70" height="3" rx="1.5" fill="url(#trail)"/>'
                   '<circle r="3" fill="#ffffff"/></g>')
    return "\n".join(out)
