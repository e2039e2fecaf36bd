#!/usr/bin/python3
"""Makes every size of the program icon from the profile's one source image.

    /usr/bin/python3 scripts/make_icons.py SOURCE_PNG OUT_DIR

SOURCE_PNG is a square PNG of at least 256 pixels (the profile's `icon`).
Writes into OUT_DIR icon.ico (16, 32, 48 and 256 pixels: the Windows
executable's icon) and icon-48.png, icon-64.png, icon-128.png and
icon-256.png (the sizes the Linux installer puts into the icon theme). A
source of exactly 256 pixels is taken byte for byte as the 256-pixel image;
every other size is reduced from it with premultiplied alpha, so that
transparent edges do not darken. The output is deterministic (no time
stamps, no metadata chunks). Needs Debian's python3 with Pillow (package
python3-pil).
"""

import io
import os
import struct
import sys

try:
    from PIL import Image
except ImportError:  # pragma: no cover - environment problem
    sys.exit("make_icons.py: Pillow is missing; install the Debian package python3-pil "
             "and run this script with /usr/bin/python3")

ICO_SIZES = (16, 32, 48, 256)
THEME_SIZES = (48, 64, 128, 256)


def reduced(source, side):
    if source.width == side:
        return source
    return source.convert("RGBa").resize((side, side), Image.Resampling.LANCZOS).convert("RGBA")


def png_bytes(im):
    buf = io.BytesIO()
    im.save(buf, format="PNG", optimize=False, compress_level=9)
    return buf.getvalue()


def bmp_icon_entry(im):
    """32-bit BMP icon image (BITMAPINFOHEADER, bottom-up BGRA, AND mask):
    readable by every Windows version, unlike PNG entries below 256."""
    w, h = im.size
    pix = im.load()
    xor = bytearray()
    for y in range(h - 1, -1, -1):
        for x in range(w):
            r, g, b, a = pix[x, y]
            if a == 0:
                r = g = b = 0
            xor += bytes((b, g, r, a))
    row_bytes = ((w + 31) // 32) * 4
    mask = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray(row_bytes)
        for x in range(w):
            if pix[x, y][3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return bytes(header + xor + mask)


def ico_bytes(entries):
    """entries: (side, blob) pairs."""
    out = bytearray(struct.pack("<HHH", 0, 1, len(entries)))
    offset = 6 + 16 * len(entries)
    for side, blob in entries:
        out += struct.pack("<BBBBHHII", side % 256, side % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    for _, blob in entries:
        out += blob
    return bytes(out)


def write(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().split("\n\n")[1])
    source_path, out_dir = sys.argv[1:]
    with open(source_path, "rb") as f:
        source_bytes = f.read()
    source = Image.open(io.BytesIO(source_bytes))
    if source.width != source.height or source.width < 256:
        sys.exit(f"make_icons.py: {source_path} must be a square image of at least 256 pixels")
    source = source.convert("RGBA")
    exact = source.width == 256

    def png_of(side):
        return source_bytes if side == 256 and exact else png_bytes(reduced(source, side))

    os.makedirs(out_dir, exist_ok=True)
    for side in THEME_SIZES:
        write(os.path.join(out_dir, f"icon-{side}.png"), png_of(side))
    entries = [(side, png_of(side) if side >= 256 else bmp_icon_entry(reduced(source, side)))
               for side in ICO_SIZES]
    write(os.path.join(out_dir, "icon.ico"), ico_bytes(entries))


if __name__ == "__main__":
    main()
