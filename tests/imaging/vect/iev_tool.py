#!/usr/bin/env python3
"""An independent reader and old-version writer of IEV object blocks.

  iev_tool.py check FILE          prints the block field by field
  iev_tool.py make VERSION FILE   writes a block of that version letter
"""
import struct
import sys
import zlib

NONE, LINE, BOX, ELLIPSE, ARC, BITMAP, TEXT, RULER, POLYLINE, ANGLE, MEMO, LINELABEL = range(12)


class In:
    def __init__(self, data):
        self.d, self.p = data, 0

    def take(self, n):
        if self.p + n > len(self.d):
            raise ValueError("short")
        b = self.d[self.p:self.p + n]
        self.p += n
        return b

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def u8(self):
        return self.take(1)[0]

    def f64(self):
        return struct.unpack("<d", self.take(8))[0]

    def s(self):
        return self.take(self.i32()).decode("latin-1")

    def font(self):
        if self.u8():
            f = self.take(60)
            return "%d/%d/%s" % (struct.unpack("<i", f[0:4])[0], struct.unpack("<i", f[16:20])[0],
                                 f[28:60].split(b"\0")[0].decode("latin-1"))
        return "-"


def png_end(d, p):
    assert d[p:p + 8] == b"\x89PNG\r\n\x1a\n"
    q = p + 8
    while True:
        n, t = struct.unpack(">I4s", d[q:q + 8])
        q += 12 + n
        if t == b"IEND":
            return q


def record(r):
    f = {}
    f["h"] = r.i32()
    f["rect"] = "%d,%d,%d,%d" % (r.i32(), r.i32(), r.i32(), r.i32())
    k = f["kind"] = r.u8()
    f["shadow"] = "%d,%g,%d,%d" % (r.u8(), r.f64(), r.i32(), r.i32())
    f["name"] = r.s()
    f["id"] = r.i32()
    f["pen"] = "%d,%d,%d" % (r.i32(), r.u8(), r.i32())
    f["brush"] = "%d,%d" % (r.i32(), r.u8())
    f["style"] = r.u8()
    f["transp"] = r.i32()
    f["hilite"] = r.u8()
    f["user"] = r.take(r.i32()).hex()
    if k == LINELABEL:
        f["label"] = "%d,%d,%d" % (r.i32(), r.u8(), r.u8())
    if k in (LINE, LINELABEL):
        f["shapes"] = "%d,%d,%d,%d" % (r.u8(), r.u8(), r.i32(), r.i32())
    if k == ARC:
        f["arc"] = "%g,%g" % (r.f64(), r.f64())
    if k == BITMAP:
        f["bmp"] = "%d,%d,%s" % (r.i32(), r.u8(), r.s())
    if k in (TEXT, LINELABEL):
        f["align"], f["autosize"], f["text"], f["font"] = r.u8(), r.u8(), r.s(), r.font()
        c = r.i32()
        f["curve"] = ";".join("%g,%g" % (r.f64(), r.f64()) for _ in range(max(c, 0)))
        if c > 0:
            f["charrot"] = r.i32()
    if k == MEMO:
        t = r.s()
        f["text"], f["font"] = t, r.font()
        if r.u8():
            f["index"] = ",".join(str(r.i32()) for _ in t)
        formats = [r.take(280) for _ in range(r.i32())]
        f["formats"] = ";".join("%d:%s:%d" % (struct.unpack("<i", x[0:4])[0], x[5:5 + x[4]].decode("latin-1"),
                                              struct.unpack("<i", x[260:264])[0]) for x in formats)
        f["memo"] = "%d,%d,%d,%d,%d,%d,%d" % (r.u8(), r.u8(), r.i32(), r.i32(), r.u8(), r.u8(), r.i32())
        hb = r.u8()
        f["memobmp"] = "%d,%d,%d" % (hb, r.i32(), r.u8()) if hb else "0"
        f["margins"] = "%g,%g,%g,%g" % (r.f64(), r.f64(), r.f64(), r.f64())
    f["editable"] = r.u8()
    if k == RULER:
        f["ruler"] = "%d,%d" % (r.u8(), r.u8())
        f["font"] = r.font()
    if k == POLYLINE:
        f["points"] = ";".join("%d,%d" % (r.i32(), r.i32()) for _ in range(r.i32()))
        f["base"] = "%d,%d,%d,%d,%d" % (r.i32(), r.i32(), r.i32(), r.i32(), r.u8())
    if k == ANGLE:
        f["angle"] = ";".join("%d,%d" % (r.i32(), r.i32()) for _ in range(3))
        f["font"] = r.font()
    return f


def check(path):
    d = open(path, "rb").read()
    assert d[0:3] == b"IEV"
    print("version", chr(d[3]))
    print("length", struct.unpack("<i", d[4:8])[0], "of", len(d))
    print("scale %g" % struct.unpack("<d", d[8:16])[0])
    n = struct.unpack("<i", d[16:20])[0]
    print("pool", n)
    p = 20
    for _ in range(n):
        r = struct.unpack("<i", d[p:p + 4])[0]
        p += 4
        if r > 0:
            e = png_end(d, p)
            w, h = struct.unpack(">II", d[p + 16:p + 24])
            print("entry", r, "png %dx%d" % (w, h))
            p = e
        else:
            print("entry", r)
    z = zlib.decompressobj()
    body = z.decompress(d[p:])
    assert z.eof
    print("zlib level", (d[p + 1] >> 6))
    r = In(body)
    m = r.i32()
    print("objects", m)
    for _ in range(m):
        f = record(r)
        print(" ".join("%s=%s" % kv for kv in f.items()))
    print("rest", len(body) - r.p, len(z.unused_data))


# ---------------------------------------------------------------- writer

def png(w, h, rgba):
    def chunk(t, b):
        return struct.pack(">I", len(b)) + t + b + struct.pack(">I", zlib.crc32(t + b))
    raw = b"".join(b"\0" + bytes(rgba) * w for _ in range(h))
    ihdr = struct.pack(">IIBBBBB", w, h, 8, 6 if len(rgba) == 4 else 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def bmp(w, h, bgr):
    row = (bytes(bgr) * w).ljust((w * 3 + 3) // 4 * 4, b"\0")
    pixels = row * h
    return (b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54) +
            struct.pack("<iiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 0, 0, 0, 0) + pixels)


def i32(v):
    return struct.pack("<i", v)


def u8(v):
    return bytes([v])


def f64(v):
    return struct.pack("<d", v)


def s(t):
    return i32(len(t)) + t.encode("latin-1")


def logfont(height, face):
    return u8(1) + struct.pack("<iiiii8B", height, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0) + face.encode().ljust(32, b"\0")


def make(v, path):
    def common(kind, rect, name):
        b = b""
        if v >= "<":
            b += i32(99)
        b += b"".join(i32(c) for c in rect) + u8(kind)
        if v >= "=":
            b += u8(1) + f64(5.5) + i32(4) + i32(6)
        b += s(name) + i32(7) + i32(0x0000FF) + u8(1) + i32(3) + i32(0x00FF00) + u8(0) + u8(0x0F)
        if v >= "=":
            b += i32(128)
        if v >= "@":
            b += u8(1)
        if v >= "I":
            b += i32(3) + b"abc"
        return b

    def editable():
        return u8(0) if v >= "J" else b""

    recs = []
    recs.append(common(BOX, (1, 2, 30, 40), "box") + editable())
    r = common(RULER, (0, 0, 100, 0), "ruler") + editable()
    if v >= "5":
        r += u8(4) + u8(0)
    if v >= "A":
        r += u8(0)
    recs.append(r)
    t = common(TEXT, (5, 5, 50, 20), "text")
    if v >= "4":
        t += u8(2)
    if v >= "9":
        t += u8(1)
    t += s("hello") + logfont(-13, "Serif")
    if v >= "?":
        t += i32(2) + f64(0) + f64(0.5) + f64(1) + f64(0.5) + i32(900)
    recs.append(t + editable())
    m = common(MEMO, (10, 10, 80, 60), "memo") + s("ab") + u8(0)
    if v >= "C":
        m += u8(1)
    fmt = i32(2) + bytes([5]) + b"Serif".ljust(255, b"\0") + i32(-12) + bytes(276 - 264) + bytes(4)
    fmt = fmt[:280]
    m += i32(0) + i32(0) + i32(1) + fmt
    m += u8(0) + u8(1) + i32(2) + i32(0xFF) + u8(0) + u8(1) + i32(0)
    if v >= "I":
        m += u8(0)
    if v >= "H":
        m += f64(1) + f64(2) + f64(3) + f64(4)
    recs.append(m + editable())
    if v >= "8":
        p = common(POLYLINE, (0, 0, 20, 10), "poly") + editable()
        p += i32(3) + i32(0) + i32(0) + i32(10) + i32(10) + i32(20) + i32(0) + i32(0) + i32(0) + i32(20) + i32(10)
        if v >= ";":
            p += u8(1)
        recs.append(p)
    a = common(ANGLE, (0, 0, 10, 10), "angle") + editable()
    if v >= ":":
        a += i32(1) + i32(2) + i32(3) + i32(4) + i32(5) + i32(6)
    if v >= "K":
        a += u8(0)
    recs.append(a)
    b = common(BITMAP, (0, 0, 3, 2), "bitmap") + i32(0)
    if v >= "B":
        b += u8(1)
    if v >= "F":
        b += s("ignored")
    recs.append(b + editable())

    pool = i32(1)
    if v <= "2":
        pool += bmp(4, 3, (0, 0, 255))
    elif "7" <= v <= "<":
        pool += png(4, 3, (255, 0, 0))
        rows = b"".join(bytes([y * 10 + 5]) * 4 for y in (2, 1, 0))  # last row first
        packed = zlib.compress(rows)
        pool += i32(len(packed)) + packed
    else:
        pool += png(4, 3, (255, 0, 0, 200))
    body = i32(len(recs)) + b"".join(recs)
    head = b"IEV" + v.encode() + i32(0) + (i32(2) if v == "1" else f64(2.5)) + i32(1)
    block = head + pool + zlib.compress(body)
    block = block[:4] + i32(len(block)) + block[8:]
    open(path, "wb").write(block)


def tiff(path):
    """Two 3 x 2 grey pages, uncompressed, little-endian."""
    out = bytearray(b"II*\0" + i32(0))
    pages = [bytes(range(10, 16)), bytes(range(100, 106))]
    offsets = []
    for px in pages:
        offsets.append(len(out))
        out += px
    ifds = []
    for n, px in enumerate(pages):
        if len(out) % 2:
            out += b"\0"
        ifds.append(len(out))
        tags = [(256, 3, 3), (257, 3, 2), (258, 3, 8), (259, 3, 1), (262, 3, 1), (273, 4, offsets[n]),
                (277, 3, 1), (278, 3, 2), (279, 4, len(px)), (305, 2, 0)]
        out += struct.pack("<H", len(tags))
        for code, typ, val in tags:
            if code == 305:
                out += struct.pack("<HHI4s", code, typ, 4, b"abc\0")
            elif typ == 3:
                out += struct.pack("<HHIHH", code, typ, 1, val, 0)
            else:
                out += struct.pack("<HHII", code, typ, 1, val)
        out += i32(0)
    out[4:8] = i32(ifds[0])
    nxt = ifds[0] + 2 + 10 * 12
    out[nxt:nxt + 4] = i32(ifds[1])
    open(path, "wb").write(bytes(out))


if __name__ == "__main__":
    if sys.argv[1] == "check":
        check(sys.argv[2])
    elif sys.argv[1] == "tiff":
        tiff(sys.argv[2])
    else:
        make(sys.argv[2], sys.argv[3])
