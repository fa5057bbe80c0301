#!/usr/bin/python3
"""Independent model of the camera RAW sensor loaders and development stages.

Writes, for each fixture, NAME.raw (the file), NAME.txt (the state the test
fills in: key=value lines) and NAME.expect (the samples the loader must give:
image_height x image_width pixels of four little-endian 16-bit channels;
for the largest sensors NAME.points lists sample positions instead).

The sensors hold known content (gradients, flat fields, a colour chart); the
files are packed from the documented layouts, and the expected samples are
that content put through each layout's value formula, so nothing here comes
from the library's code.

Usage: camraw_loader_model.py OUTDIR            all loader fixtures
       camraw_loader_model.py OUTDIR develop    the development-stage cases
"""
import math
import os
import struct
import sys

import numpy as np

OUT = sys.argv[1]


# ---------------------------------------------------------------------------
# Sensor image and sample placement


class Sensor:
    def __init__(self, height, width, pattern=0x94949494, half=0):
        self.pattern = pattern
        self.half = half
        self.ih = (height + half) >> half
        self.iw = (width + half) >> half
        self.s = np.zeros((self.ih, self.iw, 4), dtype=np.uint16)

    def colour(self, row, col):
        return (self.pattern >> ((((row << 1) & 14) + (col & 1)) << 1)) & 3

    def put(self, row, col, v):
        if row < 0 or col < 0:
            return
        r, c = row >> self.half, col >> self.half
        if r >= self.ih or c >= self.iw:
            return
        self.s[r, c, self.colour(row, col)] = v & 0xFFFF


def save(name, data, state, sensor):
    with open(os.path.join(OUT, name + ".raw"), "wb") as f:
        f.write(bytes(data))
    with open(os.path.join(OUT, name + ".txt"), "w") as f:
        for k, v in state.items():
            f.write("%s=%s\n" % (k, v))
        f.write("image_height=%d\nimage_width=%d\ncfa_pattern=%d\nhalf_size=%d\n" %
                (sensor.ih, sensor.iw, sensor.pattern, sensor.half))
    with open(os.path.join(OUT, name + ".expect"), "wb") as f:
        f.write(sensor.s.astype("<u2").tobytes())


def gradient(h, w, bits, seed=0):
    """A diagonal ramp with a little texture, bits wide."""
    y, x = np.mgrid[0:h, 0:w]
    top = (1 << bits) - 1
    g = (x * 37 + y * 53 + seed * 11) % (top + 1)
    g = (g + ((x * y) % 7)) % (top + 1)
    return g.astype(np.int64)


def chart(h, w, bits):
    """Six flat patches (a small colour chart) over a dark background."""
    top = (1 << bits) - 1
    out = np.full((h, w), top // 16, dtype=np.int64)
    levels = [top // 5, top // 3, top // 2, top * 2 // 3, top * 4 // 5, top]
    ph, pw = max(1, h // 2), max(1, w // 3)
    for i, v in enumerate(levels):
        r, c = (i // 3) * ph, (i % 3) * pw
        out[r:r + ph, c:c + pw] = v
    return out


class Bits:
    """Most significant bit first; with stuff set, 0xFF is followed by 0x00."""

    def __init__(self, stuff=False):
        self.out = bytearray()
        self.acc = 0
        self.n = 0
        self.stuff = stuff

    def put(self, v, n):
        for i in range(n - 1, -1, -1):
            self.acc = (self.acc << 1) | ((v >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.stuff and self.acc == 0xFF:
                    self.out.append(0)
                self.acc = 0
                self.n = 0

    def done(self):
        if self.n:
            self.put(0, 8 - self.n)
        return self.out


def base_state(loader, h, w, raw_h=None, raw_w=None, **kw):
    st = dict(loader=loader, height=h, width=w, raw_height=raw_h or h, raw_width=raw_w or w,
              crop_top=0, crop_left=0, raw_data_offset=0, tone_curve_offset=0, tone_curve_count=0,
              raw_compression=0, byte_order=0x4949, make="", model="", black_level=0, white_level=0,
              fuji_diamond=0)
    st.update(kw)
    return st


# ---------------------------------------------------------------------------
# Prefix codes: the canonical codes of 16 counts (codes of one length are
# consecutive; the next length starts at the next free code, doubled).


def canonical(counts, values):
    code, k, table = 0, 0, {}
    for length in range(1, 17):
        for _ in range(counts[length - 1]):
            table[values[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return table


def put_diff(bits, table, d):
    """A difference as its length symbol and the JPEG-rule bits."""
    length = 0 if d == 0 else int(abs(d)).bit_length()
    code, n = table[length]
    bits.put(code, n)
    if length:
        v = d if d > 0 else d + (1 << length) - 1
        bits.put(v, length)


# ---------------------------------------------------------------------------
# Loaders of bit-packed and prefix-coded sensors


def fx_packed_12bit():
    h, w, rw = 6, 10, 17   # 15 bytes of values and 2 padding bytes a row
    v = gradient(h, w, 12)
    b = Bits()
    for r in range(h):
        for c in range(w):
            b.put(int(v[r, c]), 12)
        for _ in range(rw - w * 3 // 2):
            b.put(0xA5, 8)
    s = Sensor(h, w)
    for r in range(h):
        for c in range(w):
            s.put(r, c, int(v[r, c]) << 2)
    save("packed_12bit", b.done(), base_state("packed_12bit", h, w, raw_w=rw), s)


def fx_canon_10bit():
    h, rw, w = 4, 24, 16   # eight black columns on the right
    v = chart(h, rw, 10)
    v[:, w:] = 64 + (np.arange(h)[:, None] % 2)
    data = bytearray()
    for r in range(h):
        for blk in range(rw // 8):
            x = [int(t) for t in v[r, blk * 8:blk * 8 + 8]]
            b = [0] * 10
            b[1] = x[0] >> 2; b[0] = (x[0] & 3) << 6
            b[0] |= x[1] >> 4; b[3] = (x[1] & 15) << 4
            b[3] |= x[2] >> 6; b[2] = (x[2] & 63) << 2
            b[2] |= x[3] >> 8; b[5] = x[3] & 255
            b[4] = x[4] >> 2; b[7] = (x[4] & 3) << 6
            b[7] |= x[5] >> 4; b[6] = (x[5] & 15) << 4
            b[6] |= x[6] >> 6; b[9] = (x[6] & 63) << 2
            b[9] |= x[7] >> 8; b[8] = x[7] & 255
            # The documented unpacking gives the values back.
            d = [b[1] << 2 | b[0] >> 6, b[0] << 4 | b[3] >> 4, b[3] << 6 | b[2] >> 2, b[2] << 8 | b[5],
                 b[4] << 2 | b[7] >> 6, b[7] << 4 | b[6] >> 4, b[6] << 6 | b[9] >> 2, b[9] << 8 | b[8]]
            assert [t & 0x3FF for t in d] == x
            data += bytes(b)
    s = Sensor(h, w)
    for r in range(h):
        for c in range(w):
            s.put(r, c, int(v[r, c]) << 4)
    black = int(v[:, w:].sum()) * 16 // ((rw - w) * h)
    save("canon_10bit", data, base_state("canon_10bit", h, w, raw_w=rw, black_level=black), s)


def fx_unpacked():
    h, w, rw = 5, 7, 9
    v = gradient(h, rw, 12, 3)
    for name, order, shift in (("unpacked_bem4", ">", -4), ("unpacked_le2", "<", 2), ("unpacked_be2", ">", 2)):
        data = b"".join(struct.pack(order + "H", int(t)) for t in v.flatten())
        s = Sensor(h, w)
        for r in range(h):
            for c in range(w):
                s.put(r, c, ((int(v[r, c]) << 8) >> (8 + shift)) & 0xFFFF)
        save(name, data, base_state(name, h, w, raw_w=rw), s)


def fx_eight_bit():
    h, w = 4, 6
    v = gradient(h, w, 8)
    s = Sensor(h, w)
    for r in range(h):
        for c in range(w):
            s.put(r, c, int(v[r, c]) << 6)
    save("eight_bit", bytes(int(t) for t in v.flatten()), base_state("eight_bit", h, w), s)


def fx_casio():
    h, w = 3, 12
    rows = []
    s = Sensor(h, w)
    rng = np.random.default_rng(5)
    for r in range(h):
        row = rng.integers(0, 256, 3232, dtype=np.uint8)
        rows.append(row.tobytes())
        col = 0
        for k in range(0, 3232 - 4, 5):
            b = [int(t) for t in row[k:k + 5]]
            for val in (b[0] << 2 | b[1] >> 6, b[1] << 4 | b[2] >> 4, b[2] << 6 | b[3] >> 2, b[3] << 8 | b[4]):
                if col < w:
                    s.put(r, col, (val & 0x3FF) << 4)
                col += 1
    save("casio_10bit", b"".join(rows), base_state("casio_10bit", h, w), s)


def fx_nucore():
    h, w = 4, 5
    v = gradient(h, w, 14)
    s = Sensor(h, w)
    for r in range(h):
        for c in range(w):
            s.put(r, c, int(v[r, c]) << 2)
    save("nucore", b"".join(struct.pack("<H", int(t)) for t in v.flatten()), base_state("nucore", h, w), s)


def fx_ps600():
    h, w = 5, 880
    rng = np.random.default_rng(7)
    data = rng.integers(0, 256, 1120 * h, dtype=np.uint8)
    s = Sensor(h, w)
    total = 0
    orow = 0
    for i in range(h):
        row = [int(t) for t in data[i * 1120:(i + 1) * 1120]]
        vals = []
        for k in range(0, 1120, 10):
            b = row[k:k + 10]
            vals += [b[0] << 2 | b[1] >> 6, b[2] << 2 | (b[1] >> 4 & 3), b[3] << 2 | (b[1] >> 2 & 3),
                     b[4] << 2 | (b[1] & 3), b[5] << 2 | (b[9] & 3), b[6] << 2 | (b[9] >> 2 & 3),
                     b[7] << 2 | (b[9] >> 4 & 3), b[8] << 2 | b[9] >> 6]
        for c, val in enumerate(vals):
            if c < w:
                s.put(orow, c, val << 4)
            else:
                total += val
        orow += 2
        if orow > h:
            orow = 1
    save("canon_ps600", data.tobytes(),
         base_state("canon_ps600", h, w, black_level=total * 16 // ((896 - w) * h)), s)


def fx_coolpix_12bit():
    h, w = 6, 16
    rng = np.random.default_rng(8)
    nb = w * 3 // 2
    even = [rng.integers(0, 256, nb, dtype=np.uint8).tobytes() for _ in range((h + 1) // 2)]
    odd = [rng.integers(0, 256, nb, dtype=np.uint8).tobytes() for _ in range(h // 2)]
    data = b"".join(even) + bytes(424) + b"".join(odd)
    s = Sensor(h, w)
    rows = list(range(0, h, 2)) + list(range(1, h, 2))
    for row, raw in zip(rows, even + odd):
        b = list(raw)
        for k in range(0, w // 8):
            x = b[k * 12:k * 12 + 12]
            vals = [x[2] >> 4 | x[3] << 4, x[2] << 8 | x[1], x[7] >> 4 | x[0] << 4, x[7] << 8 | x[6],
                    x[4] >> 4 | x[5] << 4, x[4] << 8 | x[11], x[9] >> 4 | x[10] << 4, x[9] << 8 | x[8]]
            for j, val in enumerate(vals):
                s.put(row, k * 8 + j, (val & 0xFFF) << 2)
    save("coolpix_12bit", data, base_state("coolpix_12bit", h, w), s)


def fx_olympus():
    h, w = 6, 8
    v = gradient(h, w, 12, 4)
    half = ((3 * w * h // 4) + 2047) & ~2047
    order = [(i * 2) % h + i // (h // 2) for i in range(h)]
    b0, b1 = Bits(), Bits()
    for row in order:
        target = b0 if row % 2 == 0 else b1
        for c in range(w):
            target.put(int(v[row, c]), 12)
    first = b0.done()
    data = bytes(16) + first + bytes(half - len(first)) + b1.done()
    s = Sensor(h, w)
    for r in range(h):
        for c in range(w):
            s.put(r, c, int(v[r, c]) << 2)
    save("olympus_interlaced", data, base_state("olympus_interlaced", h, w, raw_data_offset=16), s)


def fx_nikon_packed():
    h, w, rw = 4, 8, 12   # two columns cut on each side
    v = gradient(h, rw, 12, 9)
    b = Bits()
    for r in range(h):
        for c in range(rw):
            b.put(int(v[r, c]), 12)
            if c % 10 == 9:
                b.put(0x5A, 8)
    s = Sensor(h, w)
    for r in range(h):
        for c in range(w):
            s.put(r, c, int(v[r, c + 2]) << 2)
    save("nikon_packed", b.done(),
         base_state("nikon_packed", h, w, raw_w=rw, crop_left=2, raw_compression=34713, model="D1"), s)


NIKON_COUNTS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0]
# Fourteen codes and thirteen values: the last code decodes to 0.
NIKON_VALUES = [5, 4, 3, 6, 2, 7, 1, 0, 8, 9, 11, 10, 12, 0]


def fx_nikon_compressed():
    h, rw, w = 6, 10, 8
    v = gradient(h, rw, 12, 2) + 40
    csize = 3000   # shorter than the values: the top ones clamp to its end
    curve = [(i * 7) // 5 for i in range(csize)]
    vpred0 = [100, 200, 300, 400]
    table = canonical(NIKON_COUNTS, NIKON_VALUES)
    b = Bits()
    vpred = list(vpred0)
    for r in range(h):
        hpred = [0, 0]
        for c in range(rw):
            target = int(v[r, c])
            if c < 2:
                i = 2 * (r & 1) + (c & 1)
                d = target - vpred[i]
                vpred[i] = target
                hpred[c] = target
            else:
                d = target - hpred[c & 1]
                hpred[c & 1] = target
            put_diff(b, table, d)
    data = bytearray(b"\x00" * 8)
    curve_off = len(data)
    data += b"".join(struct.pack(">H", t) for t in vpred0) + struct.pack(">H", csize)
    data += b"".join(struct.pack(">H", t) for t in curve)
    raw_off = len(data)
    data += b.done()
    s = Sensor(h, w)
    for r in range(h):
        for c in range(w):
            s.put(r, c, curve[min(max(int(v[r, c + 1]), 0), csize - 1)] << 2 & 0xFFFF)
    save("nikon_compressed", data,
         base_state("nikon_compressed", h, w, raw_w=rw, crop_left=1, byte_order=0x4D4D,
                    tone_curve_offset=curve_off, raw_data_offset=raw_off), s)


LJ_COUNTS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
LJ_VALUES = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]


def lossless_stream(v, jhigh, jwide):
    """Start marker, frame, two code tables, scan, then the coded rows."""
    table = canonical(LJ_COUNTS, LJ_VALUES)
    b = Bits(stuff=True)
    vpred = [2048, 2048]
    for jr in range(jhigh):
        hpred = [0, 0]
        for jc in range(jwide):
            t = int(v[jr, jc])
            if jc < 2:
                d = t - vpred[jc]
                vpred[jc] = t
                hpred[jc] = t
            else:
                d = t - hpred[jc & 1]
                hpred[jc & 1] = t
            put_diff(b, table, d)
    dht = bytes(LJ_COUNTS) + bytes(LJ_VALUES)
    seg = lambda tag, body: struct.pack(">HH", tag, len(body) + 2) + body
    data = struct.pack(">H", 0xFFD8)
    data += seg(0xFFC3, bytes([12]) + struct.pack(">HH", jhigh, jwide // 2) + bytes([2, 1, 0x11, 0, 2, 0x11, 0]))
    data += seg(0xFFC4, bytes([0]) + dht + bytes([1]) + dht)
    data += seg(0xFFDA, bytes([2, 1, 0, 2, 0x10, 1, 0, 0]))
    data += b.done() + b"\xff\xd9"
    return data


def fx_lossless():
    jhigh, half_wide = 4, 5        # jwide = 10 samples a coded row
    rw, h, w = 10, 4, 8            # two black columns on the right
    jwide = half_wide * 2
    v = (gradient(jhigh, jwide, 12, 6) + 300) % 4096
    v[:, w:] = 256
    data = lossless_stream(v, jhigh, jwide)
    s = Sensor(h, w)
    for jr in range(jhigh):
        for jc in range(jwide):
            n = jr * jwide + jc
            row, col = n // rw, n % rw
            if row < h and col < w:
                s.put(row, col, int(v[jr, jc]) << 2)
    black = int(v[:, w:].sum()) * 4 // ((rw - w) * h)
    save("lossless_huffman", data, base_state("lossless_huffman", h, w, raw_w=rw, black_level=black), s)


CRW_FIRST0 = ([0, 1, 4, 2, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0],
              [0x04, 0x03, 0x05, 0x06, 0x02, 0x07, 0x01, 0x08, 0x09, 0x00, 0x0A, 0x0B, 0xFF])
CRW_SECOND0 = ([0, 2, 2, 2, 1, 4, 2, 1, 2, 5, 1, 1, 0, 0, 0, 139], bytes.fromhex(
    "03 04 02 05 01 06 07 08 12 13 11 14 09 15 22 00 21 16 0A F0 23 17 24 31 32 18 19 33 25 41 34 42 35 51 36 37 38 "
    "29 79 26 1A 39 56 57 28 27 52 55 58 43 76 59 77 54 61 F9 71 78 75 96 97 49 B7 53 D7 74 B6 98 47 48 95 69 99 91 "
    "FA B8 68 B5 B9 D6 F7 D8 67 46 45 94 89 F8 81 D5 F6 B4 88 B1 2A 44 72 D9 87 66 D4 F5 3A A7 73 A9 A8 86 62 C7 65 "
    "C8 C9 A1 F4 D1 E9 5A 92 85 A6 E7 93 E8 C1 C6 7A 64 E1 4A 6A E6 B3 F1 D3 A5 8A B2 9A BA 84 A4 63 E5 C5 F3 D2 C4 "
    "82 AA DA E4 F2 CA 83 A3 A2 C3 EA C2 E2 E3"))


def fx_canon_compressed():
    """Bands of 8 rows coded as 64-sample blocks of differences, with the two
    low bits of every sample stored apart."""
    rw, rh = 16, 16
    w, h = 12, 14        # four black columns on the right, two rows below
    rng = np.random.default_rng(11)
    counts1, values1 = CRW_FIRST0
    counts2, values2 = CRW_SECOND0
    t1 = canonical(counts1, values1)
    t2 = canonical(counts2, list(values2))
    while True:
        y, x = np.mgrid[0:rh, 0:rw]
        v = 200 + x * 13 + y * 7 + rng.integers(0, 40, (rh, rw))
        v[:, w:] = 128 + rng.integers(0, 3, (rh, 4))
        b = Bits(stuff=True)
        ok = True
        flat = v.flatten()    # bands in memory order: samples run along rows
        carry = 0
        base = [0, 0]
        count = 0
        for blk in range(rw * rh // 64):
            vals = flat[blk * 64:(blk + 1) * 64]
            diff = []
            for j in range(64):
                if count % rw == 0:
                    base = [512, 512]
                count += 1
                diff.append(int(vals[j]) - base[j & 1])
                base[j & 1] = int(vals[j])
            coded0 = diff[0] - carry
            carry = diff[0]
            diff[0] = coded0
            ln = 0 if diff[0] == 0 else abs(diff[0]).bit_length()
            if ln not in t1:
                ok = False
                break
            b.put(*t1[ln])
            if ln:
                b.put(diff[0] if diff[0] > 0 else diff[0] + (1 << ln) - 1, ln)
            i = 1
            while i < 64:
                run = 0
                while i + run < 64 and diff[i + run] == 0:
                    run += 1
                if i + run == 64:
                    b.put(*t2[0])       # the rest of the block is zero
                    break
                d = diff[i + run]
                ln = abs(d).bit_length()
                sym = run << 4 | ln
                if sym not in t2:
                    ok = False
                    break
                b.put(*t2[sym])
                b.put(d if d > 0 else d + (1 << ln) - 1, ln)
                i += run + 1
            if not ok:
                break
        if ok:
            break
    low = rng.integers(0, 256, rh * rw // 4, dtype=np.uint8)
    data = bytearray(26) + low.tobytes()
    data += bytes(540 - len(data))
    data[540:542] = b"\xff\x01"     # an 0xFF before a non-zero byte: low bits present
    data += bytes(540 + rh * rw // 4 - len(data))
    data += b.done()
    full = np.zeros(rh * rw, dtype=np.int64)
    for i, c in enumerate(low):
        for k in range(4):
            full[i * 4 + k] = (int(flat[i * 4 + k]) << 2) + ((int(c) >> (2 * k)) & 3)
    full = full.reshape(rh, rw)
    s = Sensor(h, w)
    for r in range(h):
        for c in range(w):
            s.put(r, c, int(full[r, c]) << 2)
    black = (int(full[:h, w:].sum()) << 2) // ((rw - w) * h)
    save("canon_compressed", data, base_state("canon_compressed", h, w, raw_h=rh, raw_w=rw, black_level=black, crw_table=0), s)


# ---------------------------------------------------------------------------
# The six further families


def save_points(name, data, st, h, w, pattern, points):
    """For sensors too large to list whole: the file, the state and sample
    positions (row, column, value; the channel follows from the pattern)."""
    sensor = Sensor(1, 1, pattern)
    with open(os.path.join(OUT, name + ".points"), "w") as f:
        for r, c, v in points:
            assert 0 <= r < h and 0 <= c < w
            f.write("%d %d %d %d\n" % (r, c, sensor.colour(r, c), v & 0xFFFF))
    with open(os.path.join(OUT, name + ".raw"), "wb") as f:
        f.write(bytes(data))
    with open(os.path.join(OUT, name + ".txt"), "w") as f:
        for key, val in st.items():
            f.write("%s=%s\n" % (key, val))
        f.write("image_height=%d\nimage_width=%d\ncfa_pattern=%d\nhalf_size=0\n" % (h, w, pattern))


def diamond_points(v, used, place, shift, h, w, step_i, step_k):
    """Sample positions of a 45-degree layout: every step_i-th stored row and
    step_k-th word (shifted left by shift), the last word of the last row, and the four corners of
    the frame, which no stored word reaches and so stay 0."""
    rows = v.shape[0]
    pts = [(*place(i, k), int(v[i, k]) << shift)
           for i in list(range(0, rows, step_i)) + [rows - 1] for k in list(range(0, used, step_k)) + [used - 1]]
    i, k = np.mgrid[0:rows, 0:used]
    r, c = place(i, k)
    reached = np.zeros((h, w), dtype=bool)
    reached[r, c] = True
    assert reached.sum() == rows * used      # no two words share a place
    for r, c in ((0, 0), (0, w - 1), (h - 1, 0), (h - 1, w - 1)):
        assert not reached[r, c]
        pts.append((r, c, 0))
    return pts


def fx_fuji_1472():
    rows, words, last = 2152, 1472, 1423
    h = w = 2500          # every target position lies inside
    data = bytearray(11824)
    i = np.arange(rows)[:, None]
    k = np.arange(words)[None, :]
    v = ((i * 3 + k * 5) % 4096).astype("<u2")
    data += v.tobytes()
    place = lambda ii, kk: (last + ii // 2 - kk, kk + (ii + 1) // 2)
    save_points("fuji_rows1472", data, base_state("fuji_rows1472", h, w, fuji_diamond=1), h, w, 0x94949494,
                diamond_points(v, last + 1, place, 2, h, w, 97, 31))


def fx_fuji_rows2048():
    """The stored rows begin where identification left the stream."""
    rows, words, last, lead = 3080, 2048, 2047, 64
    h, w = 3587, 3588
    i = np.arange(rows)[:, None]
    k = np.arange(words)[None, :]
    v = ((i * 7 + k * 3 + 5) % 4096).astype("<u2")
    data = b"\x5a" * lead + v.tobytes()
    place = lambda ii, kk: (last + ii // 2 - kk, kk + (ii + 1) // 2)
    save_points("fuji_rows2048", data,
                base_state("fuji_rows2048", h, w, raw_data_offset=lead, fuji_diamond=1), h, w, 0x49494949,
                diamond_points(v, last + 1, place, 2, h, w, 101, 29))


def fx_fuji_s2pro():
    """Big-endian words, after a fixed skip counted from where the data
    starts; 64 words a stored row are not placed."""
    rows, words, lead = 2144, 2944, 100
    h, w = 3584, 3583
    i = np.arange(rows)[:, None]
    k = np.arange(words)[None, :]
    v = ((i * 5 + k * 3 + 1) % 4096).astype(">u2")
    data = b"\x5a" * lead + bytes(141376) + v.tobytes()
    place = lambda ii, kk: (ii + (kk + 1) // 2, 2143 - ii + kk // 2)
    save_points("fuji_s2pro", data, base_state("fuji_s2pro", h, w, raw_data_offset=lead, fuji_diamond=1),
                h, w, 0x61616161, diamond_points(v, 2880, place, 2, h, w, 97, 31))


def fx_fuji_dual():
    """Two frames side by side in each stored row; the first is placed, with
    no shift."""
    rows, words = 2168, 2944
    h = w = 2524
    i = np.arange(rows)[:, None]
    k = np.arange(words)[None, :]
    v = ((i * 11 + k * 7) % 16384).astype("<u2")
    place = lambda ii, kk: (1439 - kk + ii // 2, kk + (ii + 1) // 2)
    save_points("fuji_dual", v.tobytes(), base_state("fuji_dual", h, w, fuji_diamond=1), h, w, 0x94949494,
                diamond_points(v[:, 16:], 1440, place, 0, h, w, 89, 37))


def fx_kodak_easy():
    h, rw, w = 4, 10, 8
    v = gradient(h, rw, 8, 2)
    curve = [(i * 3) % 4096 for i in range(300)]
    # An IFD at byte 12 points at the curve (tag 0x90D).
    data = bytearray(b"II*\x00" + bytes(8))
    data += struct.pack("<H", 1) + struct.pack("<HHII", 0x90D, 3, len(curve), 40)
    data += bytes(40 - len(data))
    data += b"".join(struct.pack("<H", t) for t in curve)
    raw_off = len(data)
    data += bytes(int(t) for t in v.flatten())
    full = curve + [curve[-1]] * (4096 - len(curve))
    s = Sensor(h, w)
    black = 0
    for r in range(h):
        for c in range(rw):
            if 1 <= c < 1 + w:
                s.put(r, c - 1, full[int(v[r, c])] << 2)
            else:
                black += full[int(v[r, c])]
    save("kodak_easy", data,
         base_state("kodak_easy", h, w, raw_w=rw, crop_left=1, raw_data_offset=raw_off, make="KODAK",
                    model="DC50", black_level=black * 4 // ((rw - w) * h), white_level=curve[-1] << 2), s)


def kodak_bits(values_lengths):
    """The 32-bit little-endian-word packing read from the low end, byte
    pairs swapped, as the block and YUV coders take it."""
    acc, n = 0, 0
    for v, ln in values_lengths:
        acc |= (v & ((1 << ln) - 1)) << n
        n += ln
    nbytes = (n + 31) // 32 * 4
    raw = acc.to_bytes(nbytes, "little")
    out = bytearray()
    for k in range(0, nbytes, 4):
        q = raw[k:k + 4]
        out += bytes([q[1], q[0], q[3], q[2]])
    return out


def fx_kodak_block():
    h, w = 3, 16
    v = gradient(h, w, 12, 5)
    v[1, 0] = 0xD23     # its top nibble, read as a bit length, marks the block uncompressed
    s = Sensor(h, w)
    data = bytearray()
    for r in range(h):
        vals = [int(t) for t in v[r]]
        if r == 1:
            for blk in range(0, w, 8):
                x = vals[blk:blk + 8]
                words = [(x[0] >> 8 & 15) << 12, (x[1] >> 8 & 15) << 12, (x[0] >> 4 & 15) << 12,
                         (x[1] >> 4 & 15) << 12, (x[0] & 15) << 12, (x[1] & 15) << 12]
                for j in range(6):
                    words[j] |= x[2 + j] & 0xFFF
                data += b"".join(struct.pack(">H", t) for t in words)
        else:
            pred = [0, 0]
            lens, pairs = [], []
            for c, t in enumerate(vals):
                d = t - pred[c & 1]
                pred[c & 1] = t
                ln = 0 if d == 0 else abs(d).bit_length()
                lens.append(ln)
                pairs.append((d if d > 0 else d + (1 << ln) - 1, ln))
            data += bytes(lens[2 * j] | lens[2 * j + 1] << 4 for j in range(w // 2))
            data += kodak_bits(pairs)
        for c in range(w):
            s.put(r, c, int(v[r, c]) << 2)
    save("kodak_block", data, base_state("kodak_block", h, w), s)


def sony_pad_model(key, count_words, pad=None, p=None):
    """The scrambling pad as the documented recurrence; returns the XOR words
    and the pad state."""
    M = 0xFFFFFFFF
    if pad is None:
        pad = [0] * 128
        for q in range(4):
            key = (key * 48828125 + 1) & M
            pad[q] = key
        pad[3] = (pad[3] << 1 | (pad[0] ^ pad[2]) >> 31) & M
        for q in range(4, 127):
            pad[q] = ((pad[q - 4] ^ pad[q - 2]) << 1 | (pad[q - 3] ^ pad[q - 1]) >> 31) & M
        for q in range(127):
            pad[q] = int.from_bytes(pad[q].to_bytes(4, "big"), "little")
        p = 127
    out = []
    for _ in range(count_words):
        pad[p & 127] = pad[(p + 1) & 127] ^ pad[(p + 65) & 127]
        out.append(pad[p & 127])
        p += 1
    return out, pad, p


def xor_words(data, pads):
    out = bytearray(data)
    for i, x in enumerate(pads):
        w = int.from_bytes(out[i * 4:i * 4 + 4], "little") ^ x
        out[i * 4:i * 4 + 4] = w.to_bytes(4, "little")
    return out


def fx_sony():
    h, rw, w = 3, 3360, 3330
    key0 = 0x12345678
    b = 0x40
    data = bytearray(862144 + h * rw * 2)
    data[200896] = b
    data[200896 + 4 * b - 1:200896 + 4 * b + 3] = struct.pack(">I", key0)
    # The header block holds the row key at bytes 22..25 once unscrambled.
    row_key = 0x0BADF00D
    head = bytearray(range(40))
    head[22:26] = struct.pack(">I", row_key)
    pads, _, _ = sony_pad_model(key0, 10)
    data[164600:164640] = xor_words(head, pads)
    v = gradient(h, rw, 14, 3)
    plain = bytearray(b"".join(struct.pack(">H", int(t)) for t in v.flatten()))
    pad, p = None, None
    scrambled = bytearray()
    for r in range(h):
        row = plain[r * rw * 2:(r + 1) * rw * 2]
        xs, pad, p = sony_pad_model(row_key, rw // 2, pad, p)
        scrambled += xor_words(row, xs)
    data[862144:] = scrambled
    s = Sensor(h, w)
    total = 0
    for r in range(h):
        for c in range(3343):
            cc = c - 5
            if 0 <= cc < w:
                s.put(r, cc, int(v[r, c]))
            else:
                total += int(v[r, c])
    save("sony_pad", data, base_state("sony_pad", h, w, raw_w=rw, crop_left=5,
                                       black_level=total // ((3343 - w) * h)), s)


def fx_phase_one():
    h, rw, w, top, left = 3, 12, 8, 1, 2
    akey, bkey = 0x1357, 0xACE1
    v = gradient(h + top, rw, 16, 4)
    # At the data offset: 8 bytes, a dword N, and N + 296 bytes further on
    # the two keys; the mixed words begin 12 bytes after the offset.
    data = bytearray(8) + struct.pack("<I", 0)
    for r in range(h + top):
        for c in range(0, rw, 2):
            x, y = int(v[r, c]), int(v[r, c + 1])
            # Mixed back: x = (b' & AAAA) | (a' & 5555), y = (a' & AAAA) | (b' & 5555)
            a = (y & 0xAAAA) | (x & 0x5555)
            bb = (x & 0xAAAA) | (y & 0x5555)
            data += struct.pack(">HH", a ^ akey, bb ^ bkey)
    data += bytes(12 + 296 - len(data))
    data += struct.pack("<HH", akey, bkey)
    s = Sensor(h, w)
    for r in range(h):
        for c in range(w):
            s.put(r, c, int(v[r + top, c + left]))
    save("phase_one_keyed", data, base_state("phase_one_keyed", h, w, raw_w=rw, crop_top=top, crop_left=left), s)


def fx_imacon():
    h, w = 3, 20
    v = gradient(h, 4090, 16, 1)
    data = bytearray(49384)
    for r in range(h - 1, -1, -1):
        data += b"".join(struct.pack("<H", int(t)) for t in v[r])
    s = Sensor(h, w)
    for r in range(h):
        for c in range(w):
            s.put(r, c, int(v[r, w - 1 - c]))
    save("imacon", data, base_state("imacon", h, w), s)


def fx_rollei():
    rh, rw = 4, 16          # 64 samples: 40 in the first part, 24 in the second
    n = rw * rh
    first = n * 5 // 8
    rng = np.random.default_rng(3)
    data = rng.integers(0, 256, (n // 8) * 10, dtype=np.uint8).tobytes()
    s = Sensor(rh, rw)
    i1, i2 = 0, first
    vals = {}
    for blk in range(0, len(data), 10):
        b = data[blk:blk + 10]
        buf = 0
        for k in range(0, 10, 2):
            vals[i1] = b[k] << 8 | b[k + 1]
            i1 += 1
            buf = (buf << 6 | b[k] >> 2) & 0xFFFFFFFF
        for val in (buf >> 20, buf >> 10, buf):
            vals[i2] = val
            i2 += 1
    for idx, val in vals.items():
        r, c = idx // rw, idx % rw
        if r < rh:
            s.put(r, c, (val & 0x3FF) << 4)
    save("rollei_10bit", data, base_state("rollei_10bit", rh, rw), s)


def fx_shifted_rows():
    h, w = 4, 20
    rng = np.random.default_rng(4)
    data = rng.integers(0, 256, 848 * h, dtype=np.uint8)
    s = Sensor(h, w)
    mul, add = (162, 192, 187, 92), (0, 636, 424, 212)
    for r in range(h):
        shift = r * mul[r & 3] + add[r & 3]
        for c in range(w):
            s.put(r, c, int(data[r * 848 + (c + shift) % 848]) << 6)
    save("kodak_shifted_rows", data.tobytes(), base_state("kodak_shifted_rows", h, w), s)


# ---------------------------------------------------------------------------
# The three-layer sensor


def foveon_codes():
    """A complete prefix code of 17 symbols."""
    lens = [2, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6]
    assert sum(2.0 ** -n for n in lens) == 1.0
    code, prev, table = 0, lens[0], []
    for ln in lens:
        code <<= ln - prev
        prev = ln
        table.append((code, ln))
        code += 1
    return table


def fx_foveon():
    h, w = 6, 7
    diffs = [0, 1, -1, 2, -2, 5, -5, 17, -17, 100, -100, 400, -400, 1000, -1000, 3000, -3000]
    codes = foveon_codes()
    assert len(codes) == len(diffs)
    rng = np.random.default_rng(2)
    data = bytearray(260)
    table = [0] * 1024
    codetab = [0] * 1024
    for i, ((code, ln), d) in enumerate(zip(codes, diffs)):
        table[i] = d & 0xFFFF
        codetab[i] = ln << 27 | code
    data += b"".join(struct.pack("<H", t) for t in table)
    data += b"".join(struct.pack("<I", t) for t in codetab)
    bitstr = []
    s = Sensor(h, w, pattern=0)
    for r in range(h):
        pred = [0, 0, 0]
        row_bits = []
        for c in range(w):
            for ch in range(3):
                k = int(rng.integers(0, len(diffs)))
                code, ln = codes[k]
                row_bits += [(code >> (ln - 1 - j)) & 1 for j in range(ln)]
                pred[ch] = ((pred[ch] + diffs[k] + 32768) & 0xFFFF) - 32768
                if pred[ch] > 0:
                    s.s[r, c, ch] = pred[ch]
        bitstr.append(row_bits)
    # Each row starts on a fresh 32-bit word; a word is skipped between rows
    # when the last one was used up exactly.
    words = bytearray()
    for r, bits in enumerate(bitstr):
        exact = len(bits) % 32 == 0
        bits = bits + [0] * (-len(bits) % 32) + ([0] * 32 if exact and r < h - 1 else [])
        for k in range(0, len(bits), 32):
            val = int("".join(map(str, bits[k:k + 32])), 2)
            words += struct.pack("<I", val)
    # The loader reads the bit buffer's bytes one at a time, so a 32-bit word
    # is taken most significant byte first: store them that way.
    fixed = bytearray()
    for k in range(0, len(words), 4):
        fixed += words[k:k + 4][::-1]
    data += fixed
    save("foveon_diff", data, base_state("foveon_diff", h, w, byte_order=0x4949), s)


def fx_lossless_slices():
    """The widest sensor's stream runs through three vertical slices of 1,680,
    1,680 and 1,748 columns."""
    jhigh, jwide, rw = 2, 5108, 5108
    y, x = np.mgrid[0:jhigh, 0:jwide]
    v = 500 + (x % 1000) + y * 7 + (x * y) % 5   # steps of at most 1,000
    data = lossless_stream(v, jhigh, jwide)
    s = Sensor(jhigh, rw)
    for jr in range(jhigh):
        for jc in range(jwide):
            n = jr * jwide + jc
            t = n // (jhigh * 1680)
            if t > 1:
                row, col = (n - jhigh * 3360) // 1748, (n - jhigh * 3360) % 1748 + 3360
            else:
                row, col = (n // 1680) % jhigh, n % 1680 + t * 1680
            s.put(row, col, int(v[jr, jc]) << 2)
    save("lossless_slices", data, base_state("lossless_huffman", jhigh, rw), s)


def fx_coolpix_10bit():
    h, w = 4, 6
    b = Bits()
    s = Sensor(h, w)
    for i in range(h):
        row = (i * 2) % h      # rows 0, 2, 0, 2: the later ones win
        for c in range(w):
            val = (i * 97 + c * 131) % 1024
            b.put(val, 10)
            s.put(row, c, val << 4)
        for k in range(28):
            b.put((i + k) & 255, 8)
    save("coolpix_10bit", b.done(), base_state("coolpix_10bit", h, w), s)


def fx_kodak_yuv():
    """Luma and two chroma differences a 2 x 2 block; all three channels of
    every pixel are filled."""
    h, w = 4, 16
    s = Sensor(h, w, pattern=0)
    data = bytearray()
    rng = np.random.default_rng(13)
    for row in range(0, h, 2):
        n = min(((w + 1) * 3) & ~3, 384)       # one group of 16 columns: 48 lengths
        assert n % 8 == 0
        y1 = y3 = cb = cr = 0
        lens, pairs = [], []
        for col in range(0, w, 2):
            ys = [int(t) for t in 600 + 40 * col + 100 * row + rng.integers(0, 60, 4)]
            ncb, ncr = int(rng.integers(-200, 200)), int(rng.integers(-200, 200))
            d = [ys[0] - y1, ys[1] - ys[0], ys[2] - y3, ys[3] - ys[2], ncb - cb, ncr - cr]
            y1, y3, cb, cr = ys[1], ys[3], ncb, ncr
            for x in d:
                ln = 0 if x == 0 else abs(x).bit_length()
                lens.append(ln)
                pairs.append((x if x > 0 else x + (1 << ln) - 1, ln))
            for i in range(4):
                r, c = row + i // 2, col + (i & 1)
                for ch, val in enumerate((ys[i] + cr, ys[i], ys[i] + cb)):
                    if val > 0:
                        s.s[r, c, ch] = min(val, 4095) << 2
        data += bytes(lens[2 * j] | lens[2 * j + 1] << 4 for j in range(n // 2))
        data += kodak_bits(pairs)
    save("kodak_yuv", data, base_state("kodak_yuv", h, w), s)


RADC_TREES = """1:1 2:3 3:4 4:2 5:7 6:5 7:6 7:8
1:0 2:1 3:3 4:4 5:2 6:7 7:6 8:5 8:8
2:1 2:3 3:0 3:2 3:4 4:6 5:5 6:7 6:8
2:0 2:1 2:3 3:2 4:4 5:6 6:7 7:5 7:8
2:1 2:4 3:0 3:2 3:3 4:7 5:5 6:6 6:8
2:3 3:1 3:2 3:4 3:5 3:6 4:7 5:0 5:8
2:3 2:6 3:0 3:1 4:4 4:5 4:7 5:2 5:8
2:4 2:7 3:3 3:6 4:1 4:2 4:5 5:0 5:8
2:6 3:1 3:3 3:5 3:7 3:8 4:0 5:2 5:4
2:0 2:1 3:2 3:3 4:4 4:5 5:6 5:7 4:8
1:0 2:2 2:-2
1:-3 1:3
2:-17 2:-5 2:5 2:17
2:-7 2:2 2:9 2:18
2:-18 2:-9 2:-2 2:7
2:-28 2:28 3:-49 3:-9 3:9 4:49 5:-79 5:79
2:-1 2:13 2:26 3:39 4:-16 5:55 6:-37 6:76
2:-26 2:-13 2:1 3:-39 4:16 5:-55 6:-76 6:37"""


def radc_codes():
    """Each token tree's leaves as (code, length, value): built depth first,
    an entry longer than the node's depth makes it inner (branch 0 first)."""
    trees = []
    for line in RADC_TREES.split("\n"):
        entries = [tuple(int(t) for t in e.split(":")) for e in line.split()]
        leaves, pos = [], [0]

        def build(depth, code):
            ln, val = entries[pos[0]]
            if ln > depth:
                build(depth + 1, code << 1)
                build(depth + 1, code << 1 | 1)
            else:
                leaves.append((code, depth, val))
                pos[0] += 1
        build(0, 0)
        assert pos[0] == len(entries) and sum(2.0 ** -ln for _, ln, _ in leaves) == 1.0
        trees.append(leaves)
    return trees


def int16(x):
    return ((x + 0x8000) & 0xFFFF) - 0x8000


def kodak_predictive(name, h, w, model, seed):
    """The decoder run with its tokens chosen here (a random walk over the
    token trees, differences picked to follow a scene) and written as the
    bit stream; the samples are what the documented steps make of them."""
    assert h % 4 == 0 and w % 4 == 0 and w // 2 + 2 <= 386
    rng = np.random.default_rng(seed)
    trees = radc_codes()
    bits = Bits()
    half = w // 2
    wide = model[2] == "4"

    def tree_token(tree, pick):
        leaves = trees[tree]
        code, ln, val = leaves[pick(leaves)]
        bits.put(code, ln)
        return val

    def random_token(tree):
        return tree_token(tree, lambda leaves: int(rng.integers(0, len(leaves))))

    def closest_token(tree, want):
        return tree_token(tree, lambda leaves: min(range(len(leaves)), key=lambda j: abs(leaves[j][2] - want)))

    def absolute_token(want):
        if wide:
            n = min(max(round((want - 4) / 8), 0), 31)
            bits.put(n, 5)
            return n * 8 + 4
        n = min(max(round((want - 2) / 4), 0), 63)
        bits.put(n, 6)
        return n * 4 + 2

    # The scene, in output samples: colour 0 a ramp with a dark corner;
    # colours 1 and 2 near 2048 (the last step maps them around it).
    def scene(c, r, col):
        dark = r < 4 and col < w // 4
        if c == 0:
            return 300 if dark else 700 + col * 2500 // w + r * 600 // h + (r * col) % 37
        return 200 if dark else 2048 + ((col * 5 + r * 3 + 100 * c) % 400) - 200

    img = np.zeros((h, w), dtype=np.int64)
    buf = [[[2048] * 386 for _ in range(3)] for _ in range(3)]
    last = [16, 16, 16]
    for row in range(0, h, 4):
        mul = [int(rng.integers(1, 64)) for _ in range(3)]
        for m in mul:
            bits.put(m, 6)
        for c in range(3):
            v = ((16777216 // last[c] + 2047) >> 12) * mul[c]
            s = 10 if v > 65564 else 12
            bias = (1 << (s - 1)) - 1
            v = (v << (12 - s)) & 0xFFFFFFFF
            for y in range(3):
                buf[c][y] = [int16((((e * v) & 0xFFFFFFFF) + bias & 0xFFFFFFFF) >> s) for e in buf[c][y]]
            last[c] = mul[c]
        for c in range(3):
            e = buf[c]

            def P(y, x):
                if c == 0:
                    return int((e[y - 1][x + 1] + 2 * e[y - 1][x] + e[y][x + 1]) / 4)
                return int((e[y - 1][x] + e[y][x + 1]) / 2)

            for r in range(2 if c == 0 else 1):
                def target(y, x):
                    rr, cc = (row + 2 * r + y - 1, 2 * x + y - 1) if c == 0 else (row + 2 * (y - 1) + c - 1, 2 * x + 2 - c)
                    return scene(c, rr, cc) * mul[c] / 16

                def store(y, x, val):
                    assert -32768 <= val < 32768     # the scene keeps entries in range
                    e[y][x] = val

                e[1][half] = e[2][half] = mul[c] << 7
                tree = 1
                col = half
                while col > 0:
                    tree = random_token(tree)
                    if tree:
                        col -= 2
                        for y in (1, 2):
                            for x in (col + 1, col):
                                if tree == 8:
                                    store(y, x, absolute_token(target(y, x) / mul[c]) * mul[c])
                                else:
                                    p = P(y, x)
                                    store(y, x, closest_token(tree + 10, (target(y, x) - p) / 16) * 16 + p)
                    else:
                        while True:
                            nreps = random_token(9) + 1 if col > 2 else 1
                            rep = 0
                            while rep < 8 and rep < nreps and col > 0:
                                col -= 2
                                for y in (1, 2):
                                    for x in (col + 1, col):
                                        store(y, x, P(y, x))
                                if rep & 1:
                                    off = sum(target(y, x) - e[y][x] for y in (1, 2) for x in (col, col + 1)) / 4
                                    step = closest_token(10, off / 16) << 4
                                    for y in (1, 2):
                                        for x in (col + 1, col):
                                            store(y, x, e[y][x] + step)
                                rep += 1
                            if nreps != 9:
                                break
                for y in (0, 1):
                    for x in range(half):
                        val = max(int((e[y + 1][x] << 4) / mul[c]), 0)
                        if c == 0:
                            img[row + 2 * r + y, 2 * x + y] = val & 0xFFFF
                        else:
                            img[row + 2 * y + c - 1, 2 * x + 2 - c] = val & 0xFFFF
                if c == 0:
                    e[0][1:] = e[2][:385]
                else:
                    e[0][:] = e[2][:]
        flat = img.reshape(-1)
        for y in range(row, row + 4):
            for x in range(w):
                if (x + y) % 2:
                    at = y * w + x
                    assert 0 < at < h * w - 1
                    val = (int(flat[at]) - 2048) * 2 + int((int(flat[at - 1]) + int(flat[at + 1])) / 2)
                    flat[at] = max(val, 0) & 0xFFFF
    data = bits.done()
    sensor = Sensor(h, w)
    for r in range(h):
        for c in range(w):
            sensor.put(r, c, int(img[r, c]))
    assert (img == 0).any() and (img > 3000).any()     # both clamps and a wide range are shown
    save(name, data, base_state("kodak_predictive", h, w, make="KODAK", model=model), sensor)


def fx_kodak_predictive():
    kodak_predictive("kodak_predictive_dc40", 12, 24, "DC40", 31)
    kodak_predictive("kodak_predictive_dc50", 8, 40, "DC50", 33)


def fx_kodak_jpeg():
    """A colour JPEG of half the sensor's height, stored with its byte pairs
    swapped; the expected samples come from Pillow's decoding of it."""
    from PIL import Image
    import io
    h, w = 16, 24
    img = Image.new("RGB", (w, h // 2))
    px = img.load()
    for y in range(h // 2):
        for x in range(w):
            px[x, y] = ((x * 10) % 256, (y * 30 + x * 3) % 256, (255 - x * 7) % 256)
    buf = io.BytesIO()
    img.save(buf, "JPEG", quality=95, subsampling=0)
    jpeg = buf.getvalue()
    if len(jpeg) % 2:
        jpeg += b"\x00"
    swapped = bytearray(len(jpeg))
    swapped[0::2] = jpeg[1::2]
    swapped[1::2] = jpeg[0::2]
    dec = np.asarray(Image.open(io.BytesIO(jpeg)).convert("RGB")).astype(np.int64)
    s = Sensor(h, w)
    for j in range(h // 2):
        for col in range(0, w, 2):
            a, b = dec[j, col], dec[j, col + 1]
            s.put(2 * j, col, int(a[1]) << 6)
            s.put(2 * j + 1, col + 1, int(b[1]) << 6)
            s.put(2 * j, col + 1, int(a[0] + b[0]) << 5)
            s.put(2 * j + 1, col, int(a[2] + b[2]) << 5)
    save("kodak_jpeg", swapped, base_state("kodak_jpeg", h, w), s)


# ---------------------------------------------------------------------------
# Development stages: white balance, bilinear fill, colour conversion


def develop_cases():
    """A Bayer colour chart through white balance, the bilinear fill and a
    colour matrix: the expected RGB channels 0..2 and the brightness."""
    h, w = 10, 12
    pattern = 0x94949494
    s = Sensor(h, w, pattern)
    chartv = chart(h, w, 12)
    for r in range(h):
        for c in range(w):
            col = s.colour(r, c)
            s.put(r, c, int(chartv[r, c]) * (col + 1) // 2 + 64 + (r + c) % 5)
    black, white = 64, 4095 + 64
    gains = np.array([1.5, 1.0, 1.25, 1.0], dtype=np.float32)
    matrix = np.array([[1.2, -0.1, -0.1, 0], [-0.2, 1.3, -0.1, 0], [0.0, -0.3, 1.3, 0]], dtype=np.float32)
    raw = s.s.copy()
    with open(os.path.join(OUT, "develop.in"), "wb") as f:
        f.write(raw.astype("<u2").tobytes())
    # White balance with the default gains and no matrix scales.
    wl = white - black
    p = raw.astype(np.float64)
    for c in range(3):
        m = raw[:, :, c] != 0
        v = np.trunc((p[:, :, c] - black) * float(gains[c]))
        p[:, :, c] = np.where(m, np.clip(v, 0, wl), 0)
    p = p.astype(np.int64)
    # Bilinear fill: direct neighbours weigh 2, diagonals 1.
    out = p.copy()
    for r in range(1, h - 1):
        for c in range(1, w - 1):
            ssum = [0, 0, 0, 0]
            wsum = [0, 0, 0, 0]
            for dy in (-1, 0, 1):
                for dx in (-1, 0, 1):
                    if dy == 0 and dx == 0:
                        continue
                    k = s.colour(r + dy, c + dx)
                    sh = (dy == 0) + (dx == 0)
                    ssum[k] += int(p[r + dy, c + dx, k]) << sh
                    wsum[k] += 1 << sh
            own = s.colour(r, c)
            for k in range(3):
                if k != own and wsum[k]:
                    out[r, c, k] = ssum[k] // wsum[k]
    rgb = np.zeros((h, w, 4), dtype=np.int64)
    for r in range(1, h - 1):
        for c in range(1, w - 1):
            ch = out[r, c].astype(np.float64)
            for k in range(3):
                v = sum(ch[g] * float(matrix[k][g]) for g in range(3))
                rgb[r, c, k] = int(np.trunc(min(max(v, 0), wl)))
            rgb[r, c, 3] = int(min(np.sqrt(float(sum(int(t) ** 2 for t in rgb[r, c, :3]))) / 2, 65535))
    with open(os.path.join(OUT, "develop.expect"), "wb") as f:
        f.write(rgb.astype("<u2").tobytes())
    with open(os.path.join(OUT, "develop.txt"), "w") as f:
        f.write("height=%d\nwidth=%d\ncfa_pattern=%d\nblack_level=%d\nwhite_level=%d\n" % (h, w, pattern, black, white))
        f.write("gains=%s\n" % " ".join(repr(float(g)) for g in gains))
        f.write("matrix=%s\n" % " ".join(repr(float(x)) for x in matrix.flatten()))


def cmyg_matrix():
    t = np.array([[0.11, 0.86, 0.08], [0.50, 0.29, 0.51], [0.11, 0.92, 0.75], [0.81, 0.98, 0.08]])
    out = np.zeros((3, 4))
    for x in range(4):
        rows = [j for j in range(4) if j != x]
        inv = np.linalg.inv(t[rows])
        for j, g in enumerate(rows):
            out[:, g] += inv[:, j]
    out /= out.sum(axis=1, keepdims=True)
    with open(os.path.join(OUT, "cmyg.txt"), "w") as f:
        f.write(" ".join(repr(float(x)) for x in out.flatten()) + "\n")


# ---------------------------------------------------------------------------
# The three-layer sensor's reconstruction, stage by stage, in Python integers
# with the 32-bit wrap made explicit (the two ratios are kept in 64 bits).


def wrap32(x):
    return ((x + (1 << 31)) & 0xFFFFFFFF) - (1 << 31)


def shr(v, n):
    return -((-v) >> n) if v < 0 else v >> n


def curve_c(v, c):
    n = len(c)
    if v <= -n:
        return -c[n - 1] - 1
    if v < 0:
        return -c[-v]
    if v < n:
        return c[v]
    return c[n - 1] + 1


FOV_MUL = (1.0321, 1.0, 1.1124)
FOV_W = (((4141, 37726, 11265), (-30437, 16066, -41102), (326, -413, 362)),
         ((1770, -1316, 3480), (-2139, 213, -4998), (-2381, 3496, -2008)),
         ((-3838, -24025, -12968), (20144, -12195, 30272), (-631, -2025, 822)))
FOV_T = ((7576, -2933, 1279), (-11594, 29911, -12394), (4000, -18850, 20772))


def fov_curves():
    a = "0 1 2 2 3 4 5 6 6 7 8 9 9 10 11 11 12 13 13 14 14 15 16 16 17 17 18 18 18 19 19 20 20 20 21 21 21 22 22 22 " \
        "23 23 23 23 23 24 24 24 24 24 25 25 25 25 25 25 25 25 26 26 26 26 26 26 26 26 26 26 26 26 26 26"
    b = "0 1 1 2 3 3 4 4 5 5 6 6 6 7 7 7 7 7 7 7"
    c = "0 1 1 2 2 3 4 4 5 5 6 6 7 7 8 8 8 9 9 10 10 10 10 11 11 11 12 12 12 12 12 12 13 13 13 13 13 13 13 13"
    d = "0 1 1 2 3 3 4 4 5 6 6 7 7 7 8 8 9 9 9 10 10 10 11 11 11 11 11 12 12 12 12 12 12 12 12 12"
    e = "0 1 1 2 3 3 4 5 6 6 7 7 8 9 9 10 11 11 12 12 13 13 14 14 15 15 16 16 17 17 18 18 18 19 19 19 20 20 20 " \
        "21 21 21 21 22 22 22 22 22 23 23 23 23 23 24 24 24 24 24 24 24 24"
    A = [int(t) for t in a.split()]
    B = [int(t) for t in b.split()]
    C = [int(t) for t in c.split()] + [14] * 32
    D = [int(t) for t in d.split()]
    E = [int(t) for t in e.split()] + [25] * 12 + [26] * 37
    assert (len(A), len(B), len(C), len(D), len(E)) == (72, 20, 72, 36, 110)
    return A, B, C, D, E


def foveon_model(img):
    A, B, C, D, E = fov_curves()
    h, w = len(img), len(img[0])
    p = [[list(px) for px in row] for row in img]
    # 1. crosstalk
    for row in range(h):
        prev = list(p[row][0])
        for col in range(w):
            px = p[row][col]
            q = [0, 0, 0]
            for c in range(3):
                d = px[c] - prev[c]
                prev[c] = px[c]
                dd = ((d * d) & 0xFFFFFFFF) >> 14
                q[c] = wrap32(px[c] + shr(wrap32((d + dd) * 13107), 14))
            t = [[0] * 3 for _ in range(3)]
            for c in range(3):
                t[0][c] = ((q[c] * q[c]) & 0xFFFFFFFF) >> 14
                t[2][c] = ((q[c] * t[0][c]) & 0xFFFFFFFF) >> 14
                t[1][2 - c] = ((q[(c + 1) % 3] * q[(c + 2) % 3]) & 0xFFFFFFFF) >> 14
            for c in range(3):
                v = 0
                for i in range(3):
                    for j in range(3):
                        v = wrap32(v + FOV_W[c][i][j] * t[i][j])
                r = math.trunc(wrap32(q[c] + shr(v, 14)) * FOV_MUL[c])
                px[c] = min(max(r, 0), 32000)
    # 2. red sharpening with a ring of five rows entered when first needed
    ring = {}

    def enter_h(r):
        hs = {}
        for col in range(2, w - 2):
            P = lambda x: p[r][x][0]
            hs[col] = (6 * P(col) + 4 * (P(col - 1) + P(col + 1)) + P(col - 2) + P(col + 2) + 8) >> 4
        return hs
    for row in range(2, h - 2):
        for k in range(row - 2, row + 3):
            if k not in ring:
                ring[k] = enter_h(k)
        last = 0
        for col in range(2, w - 2):
            hk = [ring[row - 2 + k][col] for k in range(5)]
            s_ = shr(4 * (hk[1] + hk[3]) + 6 * hk[2] + hk[0] + hk[4] + 8, 4)
            if col == 2:
                last = s_
            m = shr(7 * s_ + last, 3)
            px = p[row][col]
            px[0] = min(max(px[0] + shr(px[0] - m, 2), 0), 10000)
            last = s_
    # 3. outliers
    for row in range(1, h - 1):
        left = list(p[row][0])
        for col in range(1, w - 1):
            px = p[row][col]
            for c in range(3):
                lo = hi = left[c]
                for (dy, dx) in ((-1, -1), (-1, 0), (-1, 1), (0, 1), (1, -1), (1, 0), (1, 1)):
                    v = p[row + dy][col + dx][c]
                    lo, hi = min(lo, v), max(hi, v)
                left[c] = px[c]
                px[c] = min(max(px[c], lo), hi)
    # 4. colour smoothing
    ring = {}

    def enter_sum(r):
        return {col: [sum(p[r][x][c] for x in range(col - 2, col + 3)) for c in range(3)] for col in range(2, w - 2)}
    for row in range(2, h - 2):
        for k in range(row - 2, row + 3):
            if k not in ring:
                ring[k] = enter_sum(k)
        for col in range(2, w - 2):
            px = p[row][col]
            total = [sum(ring[row - 2 + k][col][c] for k in range(5)) for c in range(3)]
            sm = 60 + sum(px)
            sm2 = 1500 + sum(total)
            ratio = (sm << 16) // sm2
            e = [0, 0, 0]
            for c in range(3):
                v = curve_c(shr(total[c] * ratio, 16) - px[c], A) + px[c] - 13 - (1 if c == 1 else 0)
                e[c] = v - curve_c(v, B)
            m = shr(e[0] + 2 * e[1] + e[2], 2)
            for c in range(3):
                px[c] = max(0, e[c] - curve_c(e[c] - m, B))
    # 5. matrix
    for row in range(h):
        for col in range(w):
            px = p[row][col]
            old = list(px)
            for c in range(3):
                v = wrap32(sum(FOV_T[c][j] * old[j] for j in range(3)) + 4096)
                px[c] = min(max(shr(v, 13), 0), 24000)
    # 6. quarter image
    qh, qw = h // 4, w // 4
    quarter = [[[0, 0, 0] for _ in range(qw)] for _ in range(qh)]
    for br in range(qh - 1, -1, -1):
        for bc in range(qw):
            s_ = [sum(p[br * 4 + y][bc * 4 + x][c] for y in range(4) for x in range(4)) for c in range(3)]
            for c in range(3):
                quarter[br][bc][c] = s_[c] >> 4 if br == qh - 1 else shr(quarter[br + 1][bc][c] * 1840 + s_[c] * 141, 12)
    # 7. chroma restore
    rows, cols = h & ~3, w & ~3
    r0 = [[0, 0, 0] for _ in range(cols)]
    r1 = [[0, 0, 0] for _ in range(cols)]
    r2 = [[0, 0, 0] for _ in range(cols)]
    for row in range(rows):
        if row % 4 == 0:
            a = [0, 0, 0]
            for col in range(cols - 1, -1, -1):
                for c in range(3):
                    a[c] = shr(quarter[row // 4][col // 4][c] * 1485 + a[c] * 6707, 13)
                    r0[col][c] = a[c]
        a = [0, 0, 0]
        for col in range(cols):
            for c in range(3):
                a[c] = shr(r0[col][c] * 1485 + a[c] * 6707, 13)
                r1[col][c] = a[c]
        for col in range(cols):
            for c in range(3):
                r2[col][c] = r1[col][c] if row == 0 else shr(r2[col][c] * 6707 + r1[col][c] * 1485, 13)
        for col in range(cols):
            px = p[row][col]
            sm = 60 + sum(px)
            sm2 = 60 + sum(r2[col])
            ratio = (sm << 16) // sm2
            f = [curve_c(shr(ratio * r2[col][c], 16) - px[c], (C, D, E)[c]) for c in range(3)]
            m = shr(f[0] + f[1] + f[2], 3)
            for c in range(3):
                px[c] = max(0, px[c] + f[c] - m)
    return p


def foveon_cases():
    rng = np.random.default_rng(21)
    with open(os.path.join(OUT, "foveon.cases"), "w") as f:
        for h, w in ((9, 11), (8, 8), (6, 4), (5, 13)):
            y, x = np.mgrid[0:h, 0:w]
            img = [[[int(600 + 40 * xx + 25 * yy + rng.integers(0, 200)), int(900 + 30 * yy + rng.integers(0, 150)),
                     int(500 + 20 * (xx + yy) + rng.integers(0, 300))] for xx, yy in zip(x[r], y[r])] for r in range(h)]
            if h == 9:
                img[4][5] = [9000, 50, 7000]     # a bright outlier
            out = foveon_model(img)
            f.write("%d %d\n" % (h, w))
            f.write(" ".join(str(v) for row in img for px in row for v in px) + "\n")
            f.write(" ".join(str(v) for row in out for px in row for v in px) + "\n")


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    if len(sys.argv) > 2 and sys.argv[2] == "develop":
        develop_cases()
        cmyg_matrix()
        foveon_cases()
    else:
        for fx in (fx_packed_12bit, fx_canon_10bit, fx_unpacked, fx_eight_bit, fx_casio, fx_nucore, fx_ps600,
                   fx_coolpix_12bit, fx_olympus, fx_nikon_packed, fx_nikon_compressed, fx_lossless,
                   fx_canon_compressed, fx_fuji_1472, fx_kodak_easy, fx_kodak_block, fx_sony, fx_phase_one,
                   fx_imacon, fx_rollei, fx_shifted_rows, fx_foveon, fx_lossless_slices, fx_coolpix_10bit,
                   fx_kodak_yuv, fx_kodak_jpeg, fx_fuji_dual, fx_fuji_rows2048, fx_fuji_s2pro,
                   fx_kodak_predictive):
            fx()
