#!/usr/bin/env python3
"""Draws the capture overlays' cursors as 32 x 32 PNG files.

CURSOR_1 (window picking) is a target with a cross; CURSOR_2 (free-hand
tracing) is a pencil whose tip is the hot spot. The hot spot travels in the
PNG's text chunks "HotSpotX" and "HotSpotY", which the program reads.
Run with /usr/bin/python3 (Pillow) from this folder to redraw them.
"""
from PIL import Image, ImageDraw
from PIL.PngImagePlugin import PngInfo

BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)


def save(img, name, hot):
    info = PngInfo()
    info.add_text("HotSpotX", str(hot[0]))
    info.add_text("HotSpotY", str(hot[1]))
    img.save(name, pnginfo=info, optimize=True)


def target():
    img = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    c = 15
    # A white halo under every black stroke keeps the cursor visible on dark screens.
    d.ellipse((c - 11, c - 11, c + 11, c + 11), outline=WHITE, width=3)
    d.ellipse((c - 10, c - 10, c + 10, c + 10), outline=BLACK, width=1)
    for a, b in (((c, 0), (c, c - 3)), ((c, c + 3), (c, 31)), ((0, c), (c - 3, c)), ((c + 3, c), (31, c))):
        d.line((a, b), fill=WHITE, width=3)
    for a, b in (((c, 1), (c, c - 3)), ((c, c + 3), (c, 30)), ((1, c), (c - 3, c)), ((c + 3, c), (30, c))):
        d.line((a, b), fill=BLACK, width=1)
    img.putpixel((c, c), BLACK)
    save(img, "CURSOR_1.png", (c, c))


def pencil():
    img = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    # The body runs from the tip at the lower left up to the right.
    body = [(6, 21), (24, 3), (29, 8), (11, 26)]
    d.polygon(body, fill=(240, 200, 60, 255), outline=BLACK)
    d.line(((21, 6), (26, 11)), fill=BLACK)  # the ferrule
    d.polygon([(24, 3), (26, 1), (31, 6), (29, 8)], fill=(230, 130, 150, 255), outline=BLACK)  # eraser
    d.polygon([(1, 30), (6, 21), (11, 26)], fill=(245, 225, 190, 255), outline=BLACK)  # wood
    d.polygon([(1, 30), (3, 26), (5, 28)], fill=BLACK)  # lead
    save(img, "CURSOR_2.png", (1, 30))


if __name__ == "__main__":
    target()
    pencil()
