#!/usr/bin/python3
"""Independent model of the camera RAW reader's output stage, written from
its description: the white point from the brightness histogram, the gamma
table and the rows (border dropped, clamped, each row repeated).

Usage: camraw_model.py output W H BORDER REPEAT BRIGHT GAMMA FUJI SIXTEEN
prints the expected output as hex, one line per output row (8-bit: R G B
bytes; 16-bit: R G B little-endian words)."""
import math
import sys

import numpy as np


def sample(r, c, k):
    # The same synthetic pixels the test writes into the sample array.
    if k < 3:
        return (r * 613 + c * 271 + k * 1009) % 4096
    return (r * 4099 + c * 1543 + 7) % 60000


def output(w, h, border, repeat, bright, gamma, fuji, sixteen):
    bright = float(np.float32(bright))
    gamma = float(np.float32(gamma))
    p = np.array([[[sample(r, c, k) for k in range(4)] for c in range(w)] for r in range(h)], dtype=np.int64)
    hist = np.bincount((p[:, :, 3] >> 3).ravel(), minlength=8192)
    n = int(np.trunc((0.005 if fuji else 0.01) * w * h))
    total = 0
    v = 0
    for i in range(8191, 0, -1):
        total += int(hist[i])
        if total > n:
            v = i
            break
    mx = v * 16 or 1
    mul = bright * 442.0 / mx
    scale = 65535.0 / 255.0 if sixteen else 1.0

    def table(i):
        # libm's pow, entry by entry, as the table is defined
        return 0.0 if i == 0 else mul * math.pow(2.0 * i / mx, gamma - 1.0) * scale

    top = 65535 if sixteen else 255
    out = []
    for r in range(border, h - border):
        row = bytearray()
        for c in range(border, w - border):
            t = table(int(p[r, c, 3]))
            for k in range(3):
                val = int(min(p[r, c, k] * t, float(top)))
                row += val.to_bytes(2 if sixteen else 1, "little")
        out.extend([row.hex()] * repeat)
    print("\n".join(out))


if __name__ == "__main__":
    if sys.argv[1] == "output":
        a = sys.argv[2:]
        output(int(a[0]), int(a[1]), int(a[2]), int(a[3]), float(a[4]), float(a[5]), a[6] == "1", a[7] == "1")
