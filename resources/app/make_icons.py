#!/usr/bin/python3
"""Draws the program's icons (run from this folder; the PNGs are kept in git)."""
from PIL import Image, ImageDraw

S = 4  # drawn at four times the size, then reduced for smooth edges
BLUE, DARK, RED, SCREEN, WHITE = (40, 110, 200, 255), (30, 40, 60, 255), (220, 50, 40, 255), (150, 200, 245, 255), (255, 255, 255, 255)


def canvas(size):
    im = Image.new("RGBA", (size * S, size * S), (0, 0, 0, 0))
    return im, ImageDraw.Draw(im)


def save(im, size, name):
    im.resize((size, size), Image.LANCZOS).save("icons/%s.png" % name)


def p(*v):
    return [x * S for x in v]


def dashed_rect(d, box, colour, dash=3, width=1):
    x0, y0, x1, y1 = box
    for x in range(x0, x1, dash * 2):
        d.line(p(x, y0, min(x + dash, x1), y0), fill=colour, width=width * S)
        d.line(p(x, y1, min(x + dash, x1), y1), fill=colour, width=width * S)
    for y in range(y0, y1, dash * 2):
        d.line(p(x0, y, x0, min(y + dash, y1)), fill=colour, width=width * S)
        d.line(p(x1, y, x1, min(y + dash, y1)), fill=colour, width=width * S)


def monitor(d):
    d.rounded_rectangle(p(2, 4, 30, 24), radius=2 * S, fill=DARK)
    d.rectangle(p(4, 6, 28, 22), fill=SCREEN)
    d.rectangle(p(13, 24, 19, 27), fill=DARK)
    d.rectangle(p(9, 27, 23, 29), fill=DARK)


def program(size):
    im, d = canvas(size)
    u = size / 32
    q = lambda *v: [x * u * S for x in v]
    d.rounded_rectangle(q(1, 6, 31, 28), radius=4 * u * S, fill=BLUE)
    d.rectangle(q(10, 3, 20, 7), fill=BLUE)
    d.ellipse(q(9, 9, 23, 23), fill=WHITE)
    d.ellipse(q(12, 12, 20, 20), fill=DARK)
    d.ellipse(q(25, 9, 28, 12), fill=RED)
    for x0, y0, dx, dy in ((3, 8, 1, 1), (29, 26, -1, -1)):
        d.line(q(x0, y0, x0 + 4 * dx, y0), fill=WHITE, width=max(1, int(u * S)))
        d.line(q(x0, y0, x0, y0 + 4 * dy), fill=WHITE, width=max(1, int(u * S)))
    im.resize((size, size), Image.LANCZOS).save("icons/dolmarin.png" if size == 64 else "icons/dolmarin-%d.png" % size)


def capture_icons():
    im, d = canvas(32); monitor(d); save(im, 32, "capturedesktop")

    im, d = canvas(32); monitor(d)
    d.polygon(p(18, 7, 11, 15, 16, 15, 13, 22, 21, 12, 16, 12), fill=RED); save(im, 32, "speedcapturedesktop")

    im, d = canvas(32); monitor(d)
    dashed_rect(d, (5, 7, 27, 21), RED); save(im, 32, "capturewholescreen")

    im, d = canvas(32)
    d.rectangle(p(3, 5, 29, 27), fill=WHITE, outline=DARK, width=S)
    d.rectangle(p(3, 5, 29, 10), fill=BLUE)
    d.rectangle(p(24, 6, 27, 9), fill=RED); save(im, 32, "captureactivewindow")

    im, d = canvas(32)
    dashed_rect(d, (4, 6, 27, 25), DARK)
    d.rectangle(p(6, 8, 25, 23), fill=(150, 200, 245, 120)); save(im, 32, "captureselection")

    im, d = canvas(32)
    d.rectangle(p(3, 5, 24, 23), fill=WHITE, outline=DARK, width=S)
    d.rectangle(p(3, 5, 24, 9), fill=BLUE)
    d.ellipse(p(18, 17, 30, 29), outline=RED, width=S)
    d.line(p(24, 15, 24, 31), fill=RED, width=S); d.line(p(16, 23, 31, 23), fill=RED, width=S)
    save(im, 32, "captureobject")

    im, d = canvas(32)
    d.polygon(p(4, 12, 14, 4, 28, 9, 25, 27, 9, 24), fill=(150, 200, 245, 160), outline=DARK, width=S)
    for x, y in ((4, 12), (14, 4), (28, 9), (25, 27), (9, 24)):
        d.rectangle(p(x - 1, y - 1, x + 1, y + 1), fill=RED)
    save(im, 32, "capturepolygon")

    im, d = canvas(32)
    dashed_rect(d, (3, 3, 29, 29), DARK)
    d.rounded_rectangle(p(9, 9, 23, 23), radius=2 * S, fill=BLUE)
    d.ellipse(p(13, 13, 19, 19), fill=WHITE); save(im, 32, "captureicon")

    im, d = canvas(32)
    dashed_rect(d, (3, 3, 25, 21), DARK)
    d.line(p(3, 26, 25, 26), fill=RED, width=S); d.line(p(29, 3, 29, 21), fill=RED, width=S)
    for x in (3, 25):
        d.line(p(x, 24, x, 28), fill=RED, width=S)
    for y in (3, 21):
        d.line(p(27, y, 31, y), fill=RED, width=S)
    save(im, 32, "capturespecificsize")


program(64)
program(256)
capture_icons()
