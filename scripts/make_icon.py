#!/usr/bin/python3
"""Draws the application icon: a portrait poster on a blue tile, laid out as a
three-cell collage (a landscape photo on the left, two plain photos on the right).

One list of shapes drives both outputs, so the SVG and the PNGs cannot drift apart:
  resources/icons/tessory.svg          the scalable icon
  resources/icons/tessory-<N>.png      N = 16 … 512, drawn at 8× and reduced with Lanczos

Run with Debian's python3 (it needs python3-pil): /usr/bin/python3 scripts/make_icon.py
"""
import os
import sys

from PIL import Image, ImageDraw

GRID = 256  # design units; every coordinate below is in these
SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512]
SUPERSAMPLE = 8

# (kind, colour, geometry...)  Colours come from the program's own palette.
SHAPES = [
    # the tile
    ("rrect", "#0C447C", (8, 8, 248, 248), 44),
    # soft shadow under the poster
    ("rrect", "#082F57", (50, 38, 214, 234), 6),
    # the poster sheet; its white margin doubles as the dividers
    ("rrect", "#F4F4F4", (44, 30, 208, 226), 6),
    # left cell: sky, sun, two hills
    ("rect", "#7EC3F0", (58, 44, 120, 212)),
    ("circle", "#FFD34D", (100, 74), 12),
    ("poly", "#2E8B57", [(58, 168), (86, 124), (120, 176), (120, 212), (58, 212)]),
    ("poly", "#2ECC71", [(58, 212), (58, 190), (96, 150), (120, 172), (120, 212)]),
    # right cells
    ("rect", "#2ECC71", (132, 44, 194, 122)),
    ("rect", "#FFAA00", (132, 134, 194, 212)),
    # a text line across the top-right photo, as a caption would sit
    ("rrect", "#F4F4F4", (140, 98, 186, 108), 5),
]


def svg_text():
    out = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{GRID}" height="{GRID}" '
        f'viewBox="0 0 {GRID} {GRID}">',
        "  <title>Tessory</title>",
    ]
    for shape in SHAPES:
        kind, colour = shape[0], shape[1]
        if kind in ("rect", "rrect"):
            x0, y0, x1, y1 = shape[2]
            r = shape[3] if kind == "rrect" else 0
            out.append(f'  <rect x="{x0}" y="{y0}" width="{x1 - x0}" height="{y1 - y0}" '
                       f'rx="{r}" ry="{r}" fill="{colour}" stroke="none"/>')
        elif kind == "circle":
            (cx, cy), r = shape[2], shape[3]
            out.append(f'  <circle cx="{cx}" cy="{cy}" r="{r}" fill="{colour}" stroke="none"/>')
        elif kind == "poly":
            pts = " ".join(f"{x},{y}" for x, y in shape[2])
            out.append(f'  <polygon points="{pts}" fill="{colour}" stroke="none"/>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def draw_png(size):
    big = size * SUPERSAMPLE
    k = big / GRID
    img = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    for shape in SHAPES:
        kind, colour = shape[0], shape[1]
        if kind in ("rect", "rrect"):
            x0, y0, x1, y1 = (v * k for v in shape[2])
            r = (shape[3] if kind == "rrect" else 0) * k
            # PIL's boxes include their last pixel; SVG's do not.
            d.rounded_rectangle((x0, y0, x1 - 1, y1 - 1), radius=r, fill=colour)
        elif kind == "circle":
            (cx, cy), r = shape[2], shape[3]
            d.ellipse(((cx - r) * k, (cy - r) * k, (cx + r) * k - 1, (cy + r) * k - 1), fill=colour)
        elif kind == "poly":
            d.polygon([(x * k, y * k) for x, y in shape[2]], fill=colour)
    return img.resize((size, size), Image.LANCZOS)


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out_dir = os.path.join(here, "resources", "icons")
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "tessory.svg"), "w", encoding="utf-8") as f:
        f.write(svg_text())
    for size in SIZES:
        draw_png(size).save(os.path.join(out_dir, f"tessory-{size}.png"), optimize=True)
    print(f"wrote {out_dir}: tessory.svg and {len(SIZES)} PNGs", file=sys.stderr)


if __name__ == "__main__":
    main()
