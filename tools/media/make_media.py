#!/usr/bin/env python3
"""Regenerates the alarm chime and the program icon in share/.

Standard library only, so the files can be rebuilt on any machine with Python 3.
Output is deterministic: running it twice gives byte-identical files.
"""

import argparse
import math
import os
import struct
import wave
import zlib

# ---------------------------------------------------------------- sound

RATE = 44100
LENGTH = 1.5
PEAK_DBFS = -6.0
ATTACK = 0.006      # long enough to avoid a click, short enough to sound struck
FADE_OUT = 0.15     # the last note is cut to silence, never mid-wave

# Bell-like timbre: a strong fundamental plus a few quieter, faster-dying
# partials; the slightly inharmonic ones give the metallic colour.
# (ratio to the fundamental, level, decay time constant in seconds)
PARTIALS = [
    (1.0, 1.00, 0.60),
    (2.0, 0.30, 0.32),
    (2.76, 0.10, 0.18),
    (4.07, 0.04, 0.10),
]

# Descending D major triad: friendly rather than urgent.
# (onset in seconds, frequency in Hz, level)
NOTES = [
    (0.00, 880.00, 1.00),
    (0.24, 739.99, 0.90),
    (0.48, 587.33, 1.00),
]


def note_samples(n, freq, level):
    """One struck note: decaying partials shaped by a raised-cosine attack."""
    buf = [0.0] * n
    for ratio, amp, tau in PARTIALS:
        w = 2.0 * math.pi * freq * ratio / RATE
        k = math.exp(-1.0 / (tau * RATE))
        env = level * amp
        for i in range(n):
            buf[i] += env * math.sin(w * i)
            env *= k
    attack = int(ATTACK * RATE)
    for i in range(min(attack, n)):
        buf[i] *= 0.5 - 0.5 * math.cos(math.pi * i / attack)
    return buf


def chime_samples():
    n = int(RATE * LENGTH)
    mix = [0.0] * n
    for onset, freq, level in NOTES:
        start = int(onset * RATE)
        for i, v in enumerate(note_samples(n - start, freq, level)):
            mix[start + i] += v
    fade = int(FADE_OUT * RATE)
    for j in range(fade):
        mix[n - fade + j] *= 0.5 + 0.5 * math.cos(math.pi * (j + 1) / fade)
    gain = 10.0 ** (PEAK_DBFS / 20.0) / max(abs(v) for v in mix)
    return [int(round(v * gain * 32767.0)) for v in mix]


def write_wav(path):
    samples = chime_samples()
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))


# ---------------------------------------------------------------- drawing

def _clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def rrect(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0 - r, (y1 - y0) / 2.0 - r

    def sdf(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        ox, oy = max(qx, 0.0), max(qy, 0.0)
        return math.hypot(ox, oy) + min(max(qx, qy), 0.0) - r
    return sdf, (x0, y0, x1, y1)


def circle(cx, cy, r):
    def sdf(x, y):
        return math.hypot(x - cx, y - cy) - r
    return sdf, (cx - r, cy - r, cx + r, cy + r)


def capsule(ax, ay, bx, by, r):
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy or 1e-9

    def sdf(x, y):
        px, py = x - ax, y - ay
        h = _clamp((px * dx + py * dy) / ll)
        return math.hypot(px - dx * h, py - dy * h) - r
    return sdf, (min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r)


def outline(shape, width):
    sdf, (x0, y0, x1, y1) = shape
    h = width / 2.0
    return (lambda x, y: abs(sdf(x, y)) - h), (x0 - h, y0 - h, x1 + h, y1 + h)


def clip(shape, by):
    (a, (x0, y0, x1, y1)), (b, (u0, v0, u1, v1)) = shape, by
    return (lambda x, y: max(a(x, y), b(x, y))), (max(x0, u0), max(y0, v0), min(x1, u1), min(y1, v1))


def above(y):
    """Half-plane above a horizontal line, for clipping."""
    return (lambda x, yy: yy - y), (-1e9, -1e9, 1e9, y)


def hexrgb(s, a=1.0):
    s = s.lstrip("#")
    return (int(s[0:2], 16) / 255.0, int(s[2:4], 16) / 255.0, int(s[4:6], 16) / 255.0, a)


def vgrad(y0, c0, y1, c1):
    def paint(x, y):
        t = _clamp((y - y0) / (y1 - y0))
        return tuple(c0[i] + (c1[i] - c0[i]) * t for i in range(4))
    return paint


def hgrad_sym(x0, x1, edge, mid):
    """Horizontal gradient, bright in the middle: reads as a rounded metal bar."""
    def paint(x, y):
        t = abs((x - x0) / (x1 - x0) * 2.0 - 1.0)
        t = t * t
        return tuple(mid[i] + (edge[i] - mid[i]) * t for i in range(4))
    return paint


class Canvas:
    """Premultiplied RGBA, drawn with signed distances and supersampled."""

    def __init__(self, size, ss=4):
        self.size = size
        self.ss = ss
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]
        self.offsets = [(i + 0.5) / ss for i in range(ss)]

    def fill(self, shape, paint, soft=0.0):
        sdf, (x0, y0, x1, y1) = shape
        pad = soft + 1.0
        ix0 = max(0, int(math.floor(x0 - pad)))
        iy0 = max(0, int(math.floor(y0 - pad)))
        ix1 = min(self.size, int(math.ceil(x1 + pad)))
        iy1 = min(self.size, int(math.ceil(y1 + pad)))
        const = paint if isinstance(paint, tuple) else None
        ss = self.ss
        offs = self.offsets
        n = float(ss * ss)
        for py in range(iy0, iy1):
            for px in range(ix0, ix1):
                cov = 0.0
                if soft > 0.0:
                    # Shadows: one sample, smooth falloff over `soft` pixels.
                    d = sdf(px + 0.5, py + 0.5)
                    t = _clamp(0.5 - d / soft)
                    cov = t * t * (3.0 - 2.0 * t)
                else:
                    for oy in offs:
                        for ox in offs:
                            d = sdf(px + ox, py + oy)
                            cov += _clamp(0.5 - d * ss)
                    cov /= n
                if cov <= 0.0:
                    continue
                r, g, b, a = const or paint(px + 0.5, py + 0.5)
                a *= cov
                dst = self.px[py * self.size + px]
                k = 1.0 - a
                dst[0] = r * a + dst[0] * k
                dst[1] = g * a + dst[1] * k
                dst[2] = b * a + dst[2] * k
                dst[3] = a + dst[3] * k

    def rgba_rows(self):
        rows = []
        for y in range(self.size):
            row = bytearray()
            for x in range(self.size):
                r, g, b, a = self.px[y * self.size + x]
                if a > 0.0:
                    row += bytes((round(_clamp(r / a) * 255), round(_clamp(g / a) * 255),
                                  round(_clamp(b / a) * 255), round(_clamp(a) * 255)))
                else:
                    row += b"\0\0\0\0"
            rows.append(bytes(row))
        return rows


# ---------------------------------------------------------------- the icon

TEAL_TOP = hexrgb("#16837F")
TEAL_BOTTOM = hexrgb("#0B5C5A")
TEAL_DEEP = hexrgb("#06403E")
PAPER_TOP = hexrgb("#FFFDF8")
PAPER_BOTTOM = hexrgb("#F1ECDF")
PAPER_EDGE = hexrgb("#BDB3A0")
RULE = hexrgb("#C3CDD0")
METAL_EDGE = hexrgb("#7E8A8F")
METAL_MID = hexrgb("#F2F5F6")
METAL_LINE = hexrgb("#55626A")
AMBER = hexrgb("#E8842C")
AMBER_DARK = hexrgb("#C4641A")
HANDS = hexrgb("#24343A")
WHITE = hexrgb("#FFFFFF")


# Small sizes are laid out by hand in whole pixels: scaled-down artwork turns
# to mush below 48 px. Coordinates are pixel edges; odd-width strokes sit on
# pixel centres (x.5) so they stay one crisp pixel wide.
SMALL = {
    16: dict(page=(1, 2, 15, 16, 1.5), head=6, rings=(4, 10), ring_w=2, ring_top=0,
             rows=[(8.5, 11, True), (11.5, 7, False)], left=3,
             clock=(11.5, 11.5, 4.5, 1.5, 2.5, 2.0)),
    24: dict(page=(1, 3, 21, 23, 2.0), head=9, rings=(5, 14), ring_w=2, ring_top=0,
             rows=[(12.5, 16, True), (15.5, 11, False), (18.5, 9, False)], left=4,
             clock=(17.5, 17.5, 6.0, 1.5, 3.5, 2.5)),
    32: dict(page=(2, 4, 28, 30, 2.5), head=12, rings=(8, 19), ring_w=3, ring_top=1,
             rows=[(15.5, 20, True), (19.5, 15, False), (23.5, 13, False), (27.5, 12, False)],
             left=6, clock=(23.5, 23.5, 7.5, 2.0, 4.5, 3.5)),
}


def draw_small(size):
    L = SMALL[size]
    c = Canvas(size, ss=4)
    x0, y0, x1, y1, r = L["page"]
    page = rrect(x0, y0, x1, y1, r)
    c.fill(page, hexrgb("#9A917F"))
    c.fill(rrect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, max(r - 1, 0.5)), vgrad(y0, PAPER_TOP, y1, PAPER_BOTTOM))
    c.fill(clip(page, above(L["head"])), vgrad(y0, TEAL_TOP, L["head"], TEAL_BOTTOM))

    rw = L["ring_w"]
    for rx in L["rings"]:
        bottom = L["head"] - 2
        if size >= 32:
            c.fill(rrect(rx - 0.5, bottom - 1.5, rx + rw + 0.5, bottom + 1, 1.2), TEAL_DEEP)
        c.fill(rrect(rx, L["ring_top"], rx + rw, bottom, min(rw / 2.0, 1.0)), METAL_LINE)
        c.fill(rrect(rx + (1 if rw > 2 else 0), L["ring_top"] + 1, rx + rw - 1, bottom - 1, 0),
               hexrgb("#E4EAEC"))

    for y, right, accent in L["rows"]:
        c.fill(rrect(L["left"], y - 0.5, right, y + 0.5, 0), TEAL_BOTTOM if accent else hexrgb("#A9B6BA"))

    cx, cy, cr, band, minute, hour = L["clock"]
    c.fill(circle(cx, cy, cr + 1.0), WHITE)
    c.fill(circle(cx, cy, cr), AMBER)
    c.fill(circle(cx, cy, cr - band), WHITE)
    c.fill(rrect(cx - 0.5, cy - minute, cx + 0.5, cy + 0.5, 0), HANDS)
    c.fill(rrect(cx - 0.5, cy - 0.5, cx + hour, cy + 0.5, 0), HANDS)
    return c


def draw_icon(size):
    if size in SMALL:
        return draw_small(size)
    u = size / 256.0
    c = Canvas(size, ss=4 if size < 256 else 3)

    def s(v):
        return v * u

    def w(v, least):
        return max(v * u, least)

    snap = (lambda v: round(v * u)) if size <= 48 else s

    # page, with its header band
    px0, py0, px1, py1 = snap(22), snap(36), snap(214), snap(234)
    radius = s(22)
    head = snap(98)
    page = rrect(px0, py0, px1, py1, radius)
    c.fill(rrect(px0, py0 + s(6), px1, py1 + s(6), radius), (0.0, 0.0, 0.0, 0.30), soft=s(14))
    c.fill(page, vgrad(py0, PAPER_TOP, py1, PAPER_BOTTOM))
    c.fill(clip(page, above(head)), vgrad(py0, TEAL_TOP, head, TEAL_BOTTOM))
    c.fill(clip(rrect(px0, head, px1, head + s(5), 0), page), (0.0, 0.0, 0.0, 0.10))
    c.fill(outline(page, w(2.5, 0.9)), PAPER_EDGE)

    # binder rings, dipping into holes in the header
    ring_r = s(7.5)
    for rx in (s(74), s(162)):
        hole_y = s(70)
        c.fill(circle(rx, hole_y, s(11)), TEAL_DEEP)
        bar = capsule(rx, s(14), rx, hole_y, ring_r)
        c.fill(bar, hgrad_sym(rx - ring_r, rx + ring_r, METAL_EDGE, METAL_MID))
        c.fill(outline(bar, w(2.0, 0.6)), METAL_LINE)

    # ruled lines; the lower ones stop short of the clock
    rule_w = s(6.0)
    left = s(48)
    rows = [(s(130), s(150), TEAL_TOP), (s(160), s(188), RULE), (s(190), s(120), RULE),
            (s(216), s(104), RULE)]
    for y, right, colour in rows:
        c.fill(capsule(left + rule_w / 2, y, right - rule_w / 2, y, rule_w / 2), colour)

    # clock badge over the lower right corner, cut out of the page by a white rim
    cx, cy, cr = s(186), s(196), s(50)
    c.fill(circle(cx, cy, cr + s(7)), WHITE)
    c.fill(circle(cx, cy, cr), AMBER)
    c.fill(circle(cx, cy, cr - s(9)), vgrad(cy - cr, WHITE, cy + cr, hexrgb("#F2F2EE")))
    for k in range(12):
        a = k * math.pi / 6.0
        big = k % 3 == 0
        r0 = cr - s(14) - (s(7) if big else s(4))
        r1 = cr - s(14)
        c.fill(capsule(cx + r0 * math.sin(a), cy - r0 * math.cos(a),
                       cx + r1 * math.sin(a), cy - r1 * math.cos(a), s(2.2 if big else 1.4)),
               HANDS if big else hexrgb("#8A969B"))
    # ten past ten, the friendly watch-maker's pose
    hour_a = math.radians(-55)
    min_a = math.radians(60)
    c.fill(capsule(cx, cy, cx + s(20) * math.sin(hour_a), cy - s(20) * math.cos(hour_a), s(4.5)), HANDS)
    c.fill(capsule(cx, cy, cx + s(29) * math.sin(min_a), cy - s(29) * math.cos(min_a), s(3.5)), HANDS)
    c.fill(circle(cx, cy, s(6)), AMBER_DARK)
    return c


# ---------------------------------------------------------------- files

def png_bytes(canvas):
    def chunk(tag, data):
        crc = zlib.crc32(tag + data) & 0xFFFFFFFF
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", crc)

    raw = b"".join(b"\0" + row for row in canvas.rgba_rows())
    ihdr = struct.pack(">IIBBBBB", canvas.size, canvas.size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


ICON_SIZES = (16, 24, 32, 48, 64, 256)


def write_icons(ico_path, png_path):
    images = {size: png_bytes(draw_icon(size)) for size in ICON_SIZES}
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, blobs = b"", b""
    for size in ICON_SIZES:
        data = images[size]
        dim = 0 if size >= 256 else size   # 0 means 256 in an icon directory
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    with open(ico_path, "wb") as f:
        f.write(header + entries + blobs)
    with open(png_path, "wb") as f:
        f.write(images[256])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--out", default=os.path.join(here, "..", "..", "share"),
                        help="folder to write into (default: share/ of this checkout)")
    out = os.path.normpath(parser.parse_args().out)
    os.makedirs(out, exist_ok=True)
    write_wav(os.path.join(out, "Alarma.wav"))
    write_icons(os.path.join(out, "Vuzeda.ico"), os.path.join(out, "vuzeda.png"))
    print("written to", out)


if __name__ == "__main__":
    main()
