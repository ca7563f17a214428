#!/usr/bin/python3
"""Fax fixtures written and read back by an independent implementation.

make PART PNG LINES: writes a fax part file (128-byte image header whose
  window is left 0, as cc:Mail's own samples have it, then the Modified
  Huffman lines of a page 1728 pixels wide and LINES high) and the page as a
  PNG.
check PCX PNG: exits 0 when the PCX image shows every line of the PNG twice.
"""
import io
import sys

from PIL import Image

WIDTH = 1728


def page(lines):
    im = Image.new("1", (WIDTH, lines), 1)
    px = im.load()
    for y in range(lines):
        # Runs of every length up to a few thousand pixels, black and white
        # alike, so that terminating, make-up and extended codes all occur.
        x, run, black = 0, (y * 7) % 2600, y % 2 == 1
        while x < WIDTH:
            for i in range(x, min(WIDTH, x + run)):
                if black:
                    px[i, y] = 0
            x += run if run else 1
            run = (run * 5 + 3 + y) % 2700
            black = not black
    return im


def make(part_path, png_path, lines):
    im = page(lines)
    im.save(png_path)
    # The fax codes white runs from 0 bits; Pillow writes TIFF's min-is-black,
    # so the page goes in inverted to come out with white as white.
    buf = io.BytesIO()
    inverted = im.convert("L").point(lambda v: 255 - v).convert("1")
    inverted.save(buf, "TIFF", compression="tiff_ccitt")
    tiff = Image.open(io.BytesIO(buf.getvalue()))
    data = buf.getvalue()
    strips = b"".join(data[o:o + n] for o, n in zip(tiff.tag_v2[273], tiff.tag_v2[279]))
    header = bytearray(128)
    header[0], header[1], header[2] = 10, 5, 3
    with open(part_path, "wb") as f:
        f.write(bytes(header) + strips)


def check(pcx_path, png_path):
    got = Image.open(pcx_path)
    want = Image.open(png_path).convert("1")
    lines = want.size[1]
    if got.size != (WIDTH, 2 * lines) or got.mode != "1":
        print("unexpected image", got.size, got.mode, "for a page of", lines, "lines")
        return 1
    # Reading every pixel: a reader stops at a short image ("truncated").
    got.load()
    doubled = want.resize((WIDTH, 2 * lines), Image.NEAREST)
    if list(got.getdata()) != list(doubled.getdata()):
        print("pixels differ")
        return 1
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3], int(sys.argv[4]))
        sys.exit(0)
    sys.exit(check(sys.argv[2], sys.argv[3]))
