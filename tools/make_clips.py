#!/usr/bin/env python3
"""Draws the program's two small animations and writes them as looping GIF files:
resources/clips/findfile.gif (a magnifier searching a row of sheets) and
resources/clips/filemove.gif (a sheet flying from one folder to another).

Run it from the repository root after changing a drawing; the GIF files are kept in the
repository and compiled into the program."""

import math
import struct
import sys

W, H = 160, 48

# One palette for both clips (16 colours): index 0 is the window background.
PALETTE = [
    (240, 240, 240),  # 0 background
    (0, 0, 0),        # 1 outline
    (255, 255, 255),  # 2 paper
    (232, 190, 72),   # 3 folder
    (196, 150, 40),   # 4 folder shade
    (120, 120, 120),  # 5 text lines
    (70, 110, 190),   # 6 glass rim
    (190, 215, 245),  # 7 glass
    (110, 80, 50),    # 8 handle
    (200, 200, 200),  # 9 shadow
    (60, 160, 80),    # 10 found mark
    (0, 0, 0), (0, 0, 0), (0, 0, 0), (0, 0, 0), (0, 0, 0),
]


class Frame:
    def __init__(self):
        self.px = bytearray(W * H)

    def put(self, x, y, c):
        if 0 <= x < W and 0 <= y < H:
            self.px[y * W + x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(int(y0), int(y1) + 1):
            for x in range(int(x0), int(x1) + 1):
                self.put(x, y, c)

    def box(self, x0, y0, x1, y1, fill, line=1):
        self.rect(x0, y0, x1, y1, line)
        self.rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, fill)

    def disc(self, cx, cy, r, c):
        for y in range(int(cy - r), int(cy + r) + 1):
            for x in range(int(cx - r), int(cx + r) + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.put(x, y, c)

    def line(self, x0, y0, x1, y1, c, width=1):
        steps = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        for i in range(steps + 1):
            t = i / steps
            self.disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, c)


def sheet(f, x, y, w=14, h=18):
    f.rect(x + 2, y + 2, x + w + 2, y + h + 2, 9)
    f.box(x, y, x + w, y + h, 2)
    for row in range(y + 4, y + h - 2, 3):
        f.rect(x + 3, row, x + w - 3, row, 5)


def folder(f, x, y, open_=False):
    f.box(x, y + 4, x + 10, y + 8, 4)
    f.box(x, y + 7, x + 30, y + 28, 3)
    if open_:
        sheet(f, x + 8, y, 14, 12)
        f.box(x + 2, y + 12, x + 32, y + 28, 4)


def magnifier(f, cx, cy):
    f.line(cx + 7, cy + 7, cx + 15, cy + 15, 8, 4)
    f.disc(cx, cy, 10, 6)
    f.disc(cx, cy, 8, 7)
    f.disc(cx - 3, cy - 3, 2, 2)


def findfile_frames():
    frames = []
    count = 12
    for i in range(count):
        f = Frame()
        folder(f, 4, 12)
        for k in range(5):
            sheet(f, 44 + k * 22, 14)
        # The glass sweeps across the sheets and back along a gentle wave.
        t = i / count
        x = 50 + (W - 64 - 50) * (0.5 - 0.5 * math.cos(2 * math.pi * t))
        y = 22 + 4 * math.sin(4 * math.pi * t)
        magnifier(f, x, y)
        frames.append(f)
    return frames


def filemove_frames():
    frames = []
    count = 12
    for i in range(count):
        f = Frame()
        folder(f, 6, 14, open_=True)
        folder(f, W - 40, 14)
        t = i / (count - 1)
        x0, x1 = 18, W - 34
        x = x0 + (x1 - x0) * t
        y = 16 - 14 * math.sin(math.pi * t)
        sheet(f, int(x), int(y), 12, 14)
        frames.append(f)
    return frames


def lzw_literal(pixels, min_size):
    """Codes every pixel as a literal and clears the table before the code width would grow:
    valid GIF data that every decoder reads, simple enough to check by eye."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    width = min_size + 1
    room = (1 << width) - end - 2
    codes = []
    for i, p in enumerate(pixels):
        if i % room == 0:
            codes.append(clear)
        codes.append(p)
    codes.append(end)
    out, acc, bits = bytearray(), 0, 0
    for c in codes:
        acc |= c << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc & 0xFF)
    return bytes(out)


def gif(frames, delay_cs):
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", W, H, 0xF3, 0, 0)  # global table of 16 colours
    for rgb in PALETTE:
        data += bytes(rgb)
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for f in frames:
        data += b"\x21\xF9\x04\x00" + struct.pack("<H", delay_cs) + b"\x00\x00"
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, W, H, 0)
        data += b"\x04"  # minimum code size for 16 colours
        packed = lzw_literal(f.px, 4)
        for i in range(0, len(packed), 255):
            chunk = packed[i:i + 255]
            data += bytes([len(chunk)]) + chunk
        data += b"\x00"
    data += b"\x3B"
    return bytes(data)


def main():
    folder_out = sys.argv[1] if len(sys.argv) > 1 else "resources/clips"
    with open(folder_out + "/findfile.gif", "wb") as fh:
        fh.write(gif(findfile_frames(), 8))
    with open(folder_out + "/filemove.gif", "wb") as fh:
        fh.write(gif(filemove_frames(), 8))


if __name__ == "__main__":
    main()
