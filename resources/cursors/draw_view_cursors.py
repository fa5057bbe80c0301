#!/usr/bin/env python3
"""Draws the image view's cursors as 32 x 32 PNG files.

Zoom in and out, crosses for the selection modes (with a plus or a minus
while Shift adds or removes), a hand, a pen, an eraser and the move arrows.
The hot spot travels in the PNG's text chunks "HotSpotX" and "HotSpotY",
which the program reads. Run with /usr/bin/python3 (Pillow) from this folder
to redraw them.
"""
from PIL import Image, ImageDraw
from PIL.PngImagePlugin import PngInfo

BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
C = 15  # centre of the crosses


def save(img, name, hot):
    info = PngInfo()
    info.add_text("HotSpotX", str(hot[0]))
    info.add_text("HotSpotY", str(hot[1]))
    img.save(name + ".png", pnginfo=info, optimize=True)


def new():
    img = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def haloed_line(d, a, b):
    # A white halo under every black stroke keeps the cursor visible on dark screens.
    d.line((a, b), fill=WHITE, width=3)
    d.line((a, b), fill=BLACK, width=1)


def cross(d, gap=0, arm=10):
    segs = [((C, C - arm), (C, C - gap - 1)), ((C, C + gap + 1), (C, C + arm)),
            ((C - arm, C), (C - gap - 1, C)), ((C + gap + 1, C), (C + arm, C))]
    for a, b in segs:
        d.line((a, b), fill=WHITE, width=3)
    for a, b in segs:
        d.line((a, b), fill=BLACK, width=1)
    if gap == 0:
        d.point((C, C), fill=BLACK)


def sign(d, kind, x=25, y=25):
    if kind is None:
        return
    d.rectangle((x - 4, y - 4, x + 4, y + 4), fill=WHITE)
    d.line(((x - 3, y), (x + 3, y)), fill=BLACK)
    if kind == "+":
        d.line(((x, y - 3), (x, y + 3)), fill=BLACK)


def hint(d, shape):
    """A small picture of what the mode selects, below right of the cross."""
    box = (19, 19, 29, 29)
    if shape == "rect":
        d.rectangle(box, outline=WHITE, width=3)
        d.rectangle(box, outline=BLACK)
    elif shape == "ellipse":
        d.ellipse(box, outline=WHITE, width=3)
        d.ellipse(box, outline=BLACK)
    elif shape == "polygon":
        pts = [(19, 29), (23, 19), (29, 24), (26, 29)]
        d.polygon(pts, outline=BLACK)
    elif shape == "lasso":
        d.arc(box, 200, 520, fill=BLACK)
        d.line(((20, 27), (18, 30)), fill=BLACK)
    elif shape == "wand":
        d.line(((19, 29), (27, 21)), fill=WHITE, width=3)
        d.line(((19, 29), (27, 21)), fill=BLACK)
        for dx, dy in ((0, -3), (3, 0), (0, 3), (-3, 0)):
            d.point((27 + dx, 21 + dy), fill=BLACK)
    elif shape == "zoom":
        d.ellipse((19, 19, 27, 27), outline=BLACK)
        d.line(((26, 26), (29, 29)), fill=BLACK, width=2)


def selection_cross(name, gap, shape, kind):
    img, d = new()
    cross(d, gap)
    if kind is None:
        hint(d, shape)
    else:
        sign(d, kind)
    save(img, name, (C, C))


def magnifier(name, kind):
    img, d = new()
    d.ellipse((2, 2, 20, 20), fill=WHITE, outline=BLACK, width=2)
    d.line(((18, 18), (29, 29)), fill=BLACK, width=4)
    d.line(((6, 11), (16, 11)), fill=BLACK, width=2)
    if kind == "+":
        d.line(((11, 6), (11, 16)), fill=BLACK, width=2)
    save(img, name, (11, 11))


def hand():
    img, d = new()
    d.rounded_rectangle((8, 12, 24, 28), radius=4, fill=WHITE, outline=BLACK)
    for x in (8, 12, 16, 20):
        d.rounded_rectangle((x, 4, x + 4, 16), radius=2, fill=WHITE, outline=BLACK)
    d.polygon([(8, 20), (3, 14), (5, 12), (10, 16)], fill=WHITE, outline=BLACK)
    save(img, "MANO", (16, 16))


def pen():
    img, d = new()
    d.polygon([(6, 21), (24, 3), (29, 8), (11, 26)], fill=WHITE, outline=BLACK)
    d.polygon([(1, 30), (6, 21), (11, 26)], fill=WHITE, outline=BLACK)
    d.polygon([(1, 30), (3, 26), (5, 28)], fill=BLACK)
    save(img, "PENNA", (1, 30))


def eraser():
    img, d = new()
    d.polygon([(2, 22), (16, 8), (28, 20), (14, 30), (6, 30)], fill=WHITE, outline=BLACK)
    d.line(((9, 15), (21, 27)), fill=BLACK)
    save(img, "GOMMA", (4, 29))


def arrow(d, a, b):
    """A double-headed arrow from a to b."""
    haloed_line(d, a, b)
    for p, q in ((a, b), (b, a)):
        dx, dy = q[0] - p[0], q[1] - p[1]
        n = max(abs(dx), abs(dy))
        ux, uy = dx / n, dy / n
        left = (p[0] + 4 * ux - 3 * uy, p[1] + 4 * uy + 3 * ux)
        right = (p[0] + 4 * ux + 3 * uy, p[1] + 4 * uy - 3 * ux)
        d.polygon([p, left, right], fill=BLACK, outline=WHITE)


def move(name, segments):
    img, d = new()
    for a, b in segments:
        arrow(d, a, b)
    save(img, name, (C, C))


if __name__ == "__main__":
    magnifier("ZOOMMENO", "-")
    magnifier("ZOOMPIU", "+")
    hand()
    pen()
    eraser()
    selection_cross("CROCE", 0, None, None)
    selection_cross("CROCE1", 2, None, None)
    for suffix, kind in (("", None), ("+", "+"), ("-", "-")):
        selection_cross("CROCE3" + suffix, 2, "rect", kind)
        selection_cross("CROCE2" + suffix, 2, "ellipse", kind)
    # The numbered crosses: polygon, lasso, magic wand and zoom box, each
    # plain, adding and removing.
    numbered = ["1795", "1796", "1797", "1798", "1799", "1800", "1801", "1802", "1803", "1805", "1806", "1807",
                "1808"]
    looks = [("polygon", None), ("polygon", "+"), ("polygon", "-"), ("lasso", None), ("lasso", "+"),
             ("lasso", "-"), ("wand", None), ("wand", "+"), ("wand", "-"), ("zoom", None), ("zoom", "+"),
             ("zoom", "-"), ("rect", None)]
    for name, (shape, kind) in zip(numbered, looks):
        selection_cross(name, 2, shape, kind)
    move("MOVE2", [((5, 5), (26, 26))])
    move("MOVE1", [((26, 5), (5, 26))])
    move("MOVEX", [((2, C), (29, C))])
    move("MOVEY", [((C, 2), (C, 29))])
    move("MOVE", [((2, C), (29, C)), ((C, 2), (C, 29))])
