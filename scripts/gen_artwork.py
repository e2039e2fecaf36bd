#!/usr/bin/python3
"""Generates every PNG of the installer's skin package and the program icon.

    /usr/bin/python3 scripts/gen_artwork.py [--profile FILE] [--resources DIR] [--font FILE]

Writes, below DIR (default: the resources/ folder next to this script's
folder), every image of the skin package under themes/default/ (backgrounds,
button sprites, check box, close crosses, progress bar, information icon,
logos, window shadow, scroll bar images), each once at 1x and once at 2x
("name@2x.png", for high-DPI screens), plus icon.png (256 pixels: the
source the build makes every icon size from). The XML files of the skin are
hand-written sources and are not touched.

The product's texts in the banners (banner_title, banner_slogan,
banner_line, finish_line) come from the product profile (default:
profiles/tazel.profile), and the images of the window's layouts go into the
profile's skin_folder. A profile whose icon is not the repository's own
drawn one (resources/icon.png) gets logos reduced from its icon, and icon.png is
not written.

Needs Debian's python3 with Pillow 9.1 or later (package python3-pil), the CJK font of
the package fonts-wqy-microhei for the banner texts and zopflipng (package
zopfli), which recompresses every PNG losslessly: the images ship inside the
executable. The output is deterministic: a rerun with the same Pillow, zlib
and zopflipng gives the same bytes (no randomness, no timestamps, no
metadata chunks).

Round shapes are drawn at four times the target size and reduced with a box
filter (antialiasing). Small icons put their edges on whole pixels so that
they stay crisp.
"""

import argparse
import io
import math
import os
import shutil
import subprocess
import sys
import tempfile

try:
    from PIL import Image, ImageDraw, ImageFilter, ImageFont
except ImportError:  # pragma: no cover - environment problem
    sys.exit("gen_artwork.py: Pillow is missing; install the Debian package "
             "python3-pil and run this script with /usr/bin/python3")

DEFAULT_FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
# Lossless PNG recompression (Debian package zopfli).
ZOPFLIPNG = shutil.which("zopflipng") or sys.exit(
    "gen_artwork.py: zopflipng is missing; install the Debian package zopfli")

SS = 4  # supersampling factor
# Output pixels per layout pixel: 1 for the ordinary images, 2 for the "@2x"
# set that high-DPI screens use. Everything is drawn in layout pixels.
SCALE = 1

# ---------------------------------------------------------------------------
# Palette
# ---------------------------------------------------------------------------
WHITE = (255, 255, 255)
BLUE = (47, 124, 255)          # #2F7CFF, main brand blue
BLUE_LIGHT = (84, 156, 255)
BLUE_DARK = (22, 88, 214)
TEXT_BLUE = (48, 131, 254)     # textBlack  #3083FE
TEXT_BLUE2 = (1, 103, 254)     # textBlack2 #0167FE
CYAN = (110, 236, 255)
NAVY = (12, 40, 96)
BANNER_TL = (26, 86, 226)      # banner gradient, top-left
BANNER_BR = (62, 158, 255)     # banner gradient, bottom-right
BANNER_H = 240

DISPLAY_NAME = "泰泽文字识别"
SLOGAN_1 = "精准识别 · 高效办公"
SLOGAN_2 = "图片、截图、扫描件文字一键提取"
DONE_TEXT = "安装完成"
DONE_SUB = "感谢安装，马上开启高效识别之旅"


# ---------------------------------------------------------------------------
# Small helpers
# ---------------------------------------------------------------------------
def lerp(a, b, t):
    return a + (b - a) * t


def mix(c0, c1, t):
    return tuple(int(round(lerp(a, b, t))) for a, b in zip(c0, c1))


def rgba(c, a=255):
    return (c[0], c[1], c[2], int(round(a)))


def clamp01(t):
    return 0.0 if t < 0.0 else 1.0 if t > 1.0 else t


def smoothstep(e0, e1, x):
    t = clamp01((x - e0) / (e1 - e0))
    return t * t * (3.0 - 2.0 * t)


def reduce(im, w, h):
    """Box-filter reduction of a supersampled RGBA image (premultiplied) to
    w x h layout pixels at the output scale."""
    return im.resize((w * SCALE, h * SCALE), Image.Resampling.BOX)


class Canvas:
    """A transparent RGBA layer drawn at SS times the size, in 1x units.

    Coordinates are given in target pixels (floats allowed); a box
    (x0, y0, x1, y1) covers x0 <= x < x1, so whole numbers fall on pixel
    edges. Every shape is composited over what is already there.
    """

    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.im = Image.new("RGBA", (w * SS, h * SS), fill)

    def _layer(self):
        lay = Image.new("RGBA", self.im.size, (0, 0, 0, 0))
        return lay, ImageDraw.Draw(lay)

    def _box(self, box):
        x0, y0, x1, y1 = box
        return [round(x0 * SS), round(y0 * SS), round(x1 * SS) - 1, round(y1 * SS) - 1]

    def composite(self, lay):
        self.im.alpha_composite(lay)

    def mask_fill(self, mask, fill):
        """Composites `fill` (a colour or an RGBA image of canvas size) through an L mask."""
        if isinstance(fill, tuple):
            src = Image.new("RGBA", self.im.size, fill if len(fill) == 4 else rgba(fill))
        else:
            src = fill
        lay = Image.new("RGBA", self.im.size, (0, 0, 0, 0))
        a = src.getchannel("A")
        a = Image.composite(a, Image.new("L", self.im.size, 0), mask)
        lay.paste(src, (0, 0))
        lay.putalpha(a)
        self.composite(lay)

    def new_mask(self):
        m = Image.new("L", self.im.size, 0)
        return m, ImageDraw.Draw(m)

    def rrect(self, box, r, fill, outline=None, width=1.0):
        lay, d = self._layer()
        d.rounded_rectangle(self._box(box), radius=r * SS, fill=fill,
                            outline=outline, width=max(1, round(width * SS)) if outline else 0)
        self.composite(lay)

    def rrect_grad(self, box, r, c_top, c_bottom, horizontal=False):
        m, d = self.new_mask()
        d.rounded_rectangle(self._box(box), radius=r * SS, fill=255)
        x0, y0, x1, y1 = box
        if horizontal:
            g = linear_gradient(self.im.size, c_top, c_bottom, x0 * SS, x1 * SS, horizontal=True)
        else:
            g = linear_gradient(self.im.size, c_top, c_bottom, y0 * SS, y1 * SS)
        self.mask_fill(m, g)

    def ellipse(self, box, fill, outline=None, width=1.0):
        lay, d = self._layer()
        d.ellipse(self._box(box), fill=fill, outline=outline,
                  width=max(1, round(width * SS)) if outline else 0)
        self.composite(lay)

    def circle(self, cx, cy, r, fill, outline=None, width=1.0):
        self.ellipse((cx - r, cy - r, cx + r, cy + r), fill, outline, width)

    def polygon(self, pts, fill):
        lay, d = self._layer()
        d.polygon([(x * SS, y * SS) for x, y in pts], fill=fill)
        self.composite(lay)

    def stroke(self, pts, fill, width):
        """Polyline with round joins and round caps."""
        lay, d = self._layer()
        sp = [(x * SS, y * SS) for x, y in pts]
        w = width * SS
        d.line(sp, fill=fill, width=round(w), joint="curve")
        r = w / 2.0
        for x, y in (sp[0], sp[-1]):
            d.ellipse([x - r, y - r, x + r, y + r], fill=fill)
        self.composite(lay)

    def blurred(self, draw_fn, radius, fill):
        """Draws a shape with draw_fn(ImageDraw, scale) into a mask, blurs it and fills."""
        m, d = self.new_mask()
        draw_fn(d, SS)
        m = m.filter(ImageFilter.GaussianBlur(radius * SS))
        self.mask_fill(m, fill)

    def result(self):
        return reduce(self.im, self.w, self.h)


def linear_gradient(size, c0, c1, p0, p1, horizontal=False):
    """RGBA image of `size` with a gradient from c0 at p0 to c1 at p1 (pixels)."""
    w, h = size
    n = w if horizontal else h
    c0 = c0 if len(c0) == 4 else rgba(c0)
    c1 = c1 if len(c1) == 4 else rgba(c1)
    span = float(p1 - p0) or 1.0
    px = [mix(c0, c1, clamp01((i + 0.5 - p0) / span)) for i in range(n)]
    if horizontal:
        strip = Image.new("RGBA", (n, 1))
        strip.putdata(px)
    else:
        strip = Image.new("RGBA", (1, n))
        strip.putdata(px)
    return strip.resize((w, h), Image.Resampling.NEAREST)


def save_png(im, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png_bytes(im))


def stack(images):
    """Stacks equally wide images top to bottom (sprite sheet)."""
    w = images[0].width
    h = sum(i.height for i in images)
    out = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    y = 0
    for i in images:
        out.paste(i, (0, y))
        y += i.height
    return out


# ---------------------------------------------------------------------------
# Fonts and text
# ---------------------------------------------------------------------------
class Fonts:
    def __init__(self, path):
        if not os.path.isfile(path):
            sys.exit("gen_artwork.py: the CJK font %s is missing; install the Debian "
                     "package fonts-wqy-microhei (or pass --font FILE)" % path)
        self.path = path
        self.cache = {}

    def get(self, size):
        """The font at `size` pixels, loaded for drawing on a supersampled canvas."""
        if size not in self.cache:
            try:
                self.cache[size] = ImageFont.truetype(self.path, size * SS, index=0)
            except OSError as e:
                sys.exit("gen_artwork.py: cannot load the font %s: %s" % (self.path, e))
        return self.cache[size]


def text_layer(size, xy, text, font, fill, anchor="la", bold=0.0, shadow=None):
    """Text drawn at SS times size (bold = extra stroke in 1x pixels), reduced.

    font: a font loaded at SS times the wanted pixel size (Fonts.get does so).

    shadow: (dx, dy, blur, rgba) drop shadow under the text.
    """
    w, h = size
    big = Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))
    x, y = xy
    stroke = round(bold * SS)
    if shadow:
        dx, dy, blur, col = shadow
        m = Image.new("L", big.size, 0)
        ImageDraw.Draw(m).text(((x + dx) * SS, (y + dy) * SS), text, font=font, fill=255,
                               anchor=anchor, stroke_width=stroke, stroke_fill=255)
        m = m.filter(ImageFilter.GaussianBlur(blur * SS))
        sl = Image.new("RGBA", big.size, col[:3] + (0,))
        sl.putalpha(m.point(lambda v, a=col[3]: v * a // 255))
        big.alpha_composite(sl)
    t = Image.new("RGBA", big.size, (0, 0, 0, 0))
    ImageDraw.Draw(t).text((x * SS, y * SS), text, font=font, fill=fill, anchor=anchor,
                           stroke_width=stroke, stroke_fill=fill)
    big.alpha_composite(t)
    return reduce(big, w, h)


# ---------------------------------------------------------------------------
# Backgrounds (600x400): blue banner in the top 240 rows, white below
# ---------------------------------------------------------------------------
def banner_base(w=600, h=400, dots=True):
    """The gradient banner with its decoration, white below row BANNER_H."""
    im = Image.new("RGBA", (w * SCALE, h * SCALE), rgba(WHITE))
    px = []
    for yo in range(BANNER_H * SCALE):
        for xo in range(w * SCALE):
            # The output pixel's centre in layout pixels.
            x, y = (xo + 0.5) / SCALE - 0.5, (yo + 0.5) / SCALE - 0.5
            t = clamp01(0.72 * x / (w - 1) + 0.28 * y / (BANNER_H - 1))
            # A soft light pool behind the illustration (upper right).
            dx, dy = (x - 455) / 230.0, (y - 110) / 170.0
            glow = max(0.0, 1.0 - (dx * dx + dy * dy)) ** 2 * 0.10
            c = mix(BANNER_TL, BANNER_BR, t)
            c = mix(c, WHITE, glow)
            px.append(rgba(c))
    band = Image.new("RGBA", (w * SCALE, BANNER_H * SCALE))
    band.putdata(px)
    im.paste(band, (0, 0))

    deco = Canvas(w, BANNER_H)
    # Large translucent circles and rings.
    deco.circle(560, -30, 150, rgba(WHITE, 16))
    deco.circle(-30, 250, 120, rgba(WHITE, 12))
    deco.circle(455, 140, 118, None, outline=rgba(WHITE, 26), width=1.2)
    deco.circle(455, 140, 92, rgba(WHITE, 10))
    # Dot grid, lower left of the text block and beside the illustration.
    if dots:
        for row in range(3):
            for col in range(5):
                deco.circle(306 + col * 12, 196 + row * 10, 1.3, rgba(WHITE, 60))
    for row in range(5):
        for col in range(3):
            deco.circle(552 + col * 11, 150 + row * 11, 1.2, rgba(WHITE, 50))
    # Two soft waves along the bottom edge of the banner.
    wave1, wave2 = [], []
    for i in range(0, 121):
        x = i * w / 120.0
        wave1.append((x, BANNER_H - 20 + 7 * math.sin(x / w * 2 * math.pi * 1.2 + 0.6)))
        wave2.append((x, BANNER_H - 11 + 5 * math.sin(x / w * 2 * math.pi * 0.9 + 2.4)))
    deco.polygon(wave1 + [(w, BANNER_H), (0, BANNER_H)], rgba(WHITE, 22))
    deco.polygon(wave2 + [(w, BANNER_H), (0, BANNER_H)], rgba(WHITE, 34))
    im.alpha_composite(deco.result(), (0, 0))
    return im


def document_illustration(scan_y):
    """Stylised document under a scanner frame, as a 600x240 RGBA layer.

    scan_y: the row of the scan line on the page; text lines above it are
    shown as recognised (blue), those below as not yet read (grey).
    """
    c = Canvas(600, BANNER_H)
    # Page geometry.
    px0, py0, px1, py1 = 402, 58, 512, 198
    # Shadow of the page.
    c.blurred(lambda d, s: d.rounded_rectangle(
        [(px0 + 2) * s, (py0 + 6) * s, (px1 + 2) * s, (py1 + 6) * s], radius=8 * s, fill=255),
        5, rgba(NAVY, 70))
    # A second sheet behind, tilted by an offset.
    c.rrect((px0 + 16, py0 - 10, px1 + 16, py1 - 10), 8, rgba(WHITE, 90))
    # The page with a folded corner.
    fold = 18
    m, d = c.new_mask()
    s = SS
    d.rounded_rectangle([px0 * s, py0 * s, px1 * s - 1, py1 * s - 1], radius=8 * s, fill=255)
    d.polygon([((px1 - fold) * s, py0 * s - 1), (px1 * s + 1, py0 * s - 1),
               (px1 * s + 1, (py0 + fold) * s)], fill=0)
    c.mask_fill(m, rgba(WHITE))
    c.polygon([(px1 - fold, py0), (px1 - fold, py0 + fold - 4), (px1 - fold + 4, py0 + fold),
               (px1, py0 + fold)], rgba((200, 218, 245)))
    # Heading bar and a picture block.
    c.rrect((px0 + 12, py0 + 14, px0 + 62, py0 + 22), 4, rgba(BLUE))
    c.rrect((px0 + 12, py0 + 32, px0 + 44, py0 + 62), 4, rgba((226, 237, 255)))
    c.polygon([(px0 + 15, py0 + 59), (px0 + 25, py0 + 45), (px0 + 32, py0 + 53),
               (px0 + 36, py0 + 48), (px0 + 42, py0 + 59)], rgba((150, 190, 255)))
    c.circle(px0 + 36, py0 + 39, 3, rgba((255, 200, 90)))
    # Text lines: beside the picture, then full width.
    lines = [(px0 + 50, py0 + 34, px1 - 12), (px0 + 50, py0 + 44, px1 - 20),
             (px0 + 50, py0 + 54, px1 - 16)]
    lengths = [0, 14, 4, 26, 8, 40]
    y = py0 + 72
    for i, cut in enumerate(lengths):
        lines.append((px0 + 12, y, px1 - 12 - cut))
        y += 10
    for x0, ly, x1 in lines:
        done = ly + 3 < scan_y
        col = rgba(TEXT_BLUE, 230) if done else rgba((208, 216, 228))
        c.rrect((x0, ly, x1, ly + 5), 2.5, col)
    # The scanned zone above the line: a translucent cyan wash.
    wash = Image.new("RGBA", c.im.size, (0, 0, 0, 0))
    g = linear_gradient(c.im.size, rgba(CYAN, 0), rgba(CYAN, 90),
                        (scan_y - 46) * SS, scan_y * SS)
    m, d = c.new_mask()
    d.rectangle([(px0 - 8) * SS, (scan_y - 46) * SS, (px1 + 8) * SS - 1, scan_y * SS - 1], fill=255)
    wash.paste(g, (0, 0))
    c.mask_fill(m, wash)
    # The scan line with its glow.
    c.blurred(lambda d, s: d.rectangle([(px0 - 14) * s, (scan_y - 1) * s,
                                        (px1 + 14) * s, (scan_y + 2) * s], fill=255),
              3, rgba(CYAN, 200))
    c.rrect((px0 - 14, scan_y - 1, px1 + 14, scan_y + 2), 1.5, rgba((235, 255, 255)))
    # Scanner frame: four corner brackets.
    fx0, fy0, fx1, fy1 = px0 - 16, py0 - 16, px1 + 16, py1 + 14
    arm, th = 22, 4
    col = rgba(WHITE, 245)
    for cx, cy, sx, sy in ((fx0, fy0, 1, 1), (fx1, fy0, -1, 1), (fx0, fy1, 1, -1), (fx1, fy1, -1, -1)):
        c.stroke([(cx, cy + sy * arm), (cx, cy), (cx + sx * arm, cy)], col, th)
    # A recognised-text chip floating at the lower left of the page.
    chx, chy = px0 - 44, py1 - 50
    c.blurred(lambda d, s: d.rounded_rectangle([(chx + 1) * s, (chy + 4) * s, (chx + 59) * s,
                                                (chy + 34) * s], radius=10 * s, fill=255),
              4, rgba(NAVY, 60))
    c.rrect((chx, chy, chx + 58, chy + 30), 9, rgba(WHITE))
    c.circle(chx + 15, chy + 15, 9, rgba(BLUE))
    c.stroke([(chx + 10.5, chy + 15.5), (chx + 14, chy + 19), (chx + 19.5, chy + 11.5)], rgba(WHITE), 2.2)
    c.rrect((chx + 29, chy + 9, chx + 50, chy + 13), 2, rgba(TEXT_BLUE))
    c.rrect((chx + 29, chy + 17, chx + 44, chy + 21), 2, rgba((190, 210, 240)))
    return c.result()


def welcome_background(fonts, scan_y):
    im = banner_base()
    big = Image.new("RGBA", (600 * SCALE, 400 * SCALE), (0, 0, 0, 0))
    big.paste(document_illustration(scan_y), (0, 0))
    im.alpha_composite(big)
    shadow = (0, 2, 3, rgba(NAVY, 90))
    im.alpha_composite(text_layer((600, 400), (52, 70), DISPLAY_NAME, fonts.get(40), rgba(WHITE),
                                  bold=0.6, shadow=shadow))
    # Accent bar under the title.
    acc = Canvas(600, 400)
    acc.rrect((54, 128, 90, 132), 2, rgba(CYAN))
    acc.rrect((94, 128, 102, 132), 2, rgba(WHITE, 150))
    im.alpha_composite(acc.result())
    im.alpha_composite(text_layer((600, 400), (54, 145), SLOGAN_1, fonts.get(20), rgba(WHITE),
                                  bold=0.25, shadow=(0, 1, 2, rgba(NAVY, 60))))
    im.alpha_composite(text_layer((600, 400), (54, 178), SLOGAN_2, fonts.get(14), rgba(WHITE, 215)))
    return im.convert("RGB")  # opaque: stored without alpha


def finish_background(fonts):
    im = banner_base(dots=False)
    c = Canvas(600, BANNER_H)
    cx, cy = 300, 106
    c.circle(cx, cy, 62, rgba(WHITE, 22))
    c.circle(cx, cy, 51, rgba(WHITE, 40))
    c.blurred(lambda d, s: d.ellipse([(cx - 40) * s, (cy - 36) * s, (cx + 40) * s, (cy + 44) * s],
                                     fill=255), 5, rgba(NAVY, 80))
    c.circle(cx, cy, 40, rgba(WHITE))
    c.circle(cx, cy, 33, None, outline=rgba((214, 230, 255)), width=1.5)
    c.stroke([(cx - 16, cy + 1), (cx - 5, cy + 12), (cx + 17, cy - 11)], rgba(BLUE), 7)
    # Confetti around the badge.
    confetti = [(222, 70, 3.0, CYAN, 230), (238, 132, 2.2, WHITE, 200), (372, 64, 2.6, WHITE, 210),
                (384, 128, 3.2, (255, 214, 102), 235), (206, 104, 1.8, WHITE, 160),
                (392, 96, 1.8, CYAN, 200), (258, 44, 2.0, (255, 214, 102), 220),
                (348, 40, 1.6, WHITE, 170)]
    for x, y, r, col, a in confetti:
        c.circle(x, y, r, rgba(col, a))
    c.stroke([(186, 84), (194, 80)], rgba(WHITE, 150), 2.2)
    c.stroke([(408, 114), (415, 119)], rgba(CYAN, 190), 2.2)
    c.stroke([(232, 152), (226, 158)], rgba((255, 214, 102), 200), 2.2)
    c.stroke([(366, 158), (373, 162)], rgba(WHITE, 150), 2.2)
    im.alpha_composite(c.result(), (0, 0))
    im.alpha_composite(text_layer((600, 400), (300, 164), DONE_TEXT, fonts.get(28), rgba(WHITE),
                                  anchor="mt", bold=0.5, shadow=(0, 2, 3, rgba(NAVY, 90))))
    im.alpha_composite(text_layer((600, 400), (300, 202), DONE_SUB, fonts.get(14), rgba(WHITE, 215),
                                  anchor="mt"))
    return im.convert("RGB")  # opaque: stored without alpha


# ---------------------------------------------------------------------------
# Buttons and small controls
# ---------------------------------------------------------------------------
def pill_button(top, bottom, glow_alpha, dy, shadow_y, shadow_blur):
    """One 219x64 state of bt2: a pill with a soft coloured shadow below."""
    w, h = 219, 64
    c = Canvas(w, h)
    x0, x1 = 6, 213
    y0, y1 = 3 + dy, 53 + dy
    c.blurred(lambda d, s: d.rounded_rectangle([(x0 + 10) * s, (y0 + shadow_y) * s,
                                                (x1 - 10) * s, (y1 + shadow_y) * s],
                                               radius=25 * s, fill=255),
              shadow_blur, rgba(BLUE_DARK, glow_alpha))
    c.rrect_grad((x0, y0, x1, y1), 25, top, bottom)
    # Soft sheen on the upper half.
    m, d = c.new_mask()
    d.rounded_rectangle([(x0 + 3) * SS, (y0 + 2) * SS, (x1 - 3) * SS, (y0 + 24) * SS],
                        radius=20 * SS, fill=255)
    g = linear_gradient(c.im.size, rgba(WHITE, 46), rgba(WHITE, 0), (y0 + 2) * SS, (y0 + 24) * SS)
    c.mask_fill(m, g)
    # Fine light rim on top.
    c.rrect((x0, y0, x1, y1), 25, None, outline=rgba(WHITE, 40), width=1)
    return c.result()


def make_bt2():
    normal = pill_button((74, 150, 255), (36, 110, 246), 110, 0, 6, 5)
    pushed = pill_button((34, 104, 232), (22, 84, 206), 80, 1, 3, 3)
    hot = pill_button((100, 170, 255), (58, 134, 255), 150, 0, 7, 6)
    return stack([normal, pushed, hot])


def small_button(top, bottom, border):
    c = Canvas(94, 38)
    c.rrect_grad((0, 0, 94, 38), 4.5, top, bottom)
    c.rrect((0, 0, 94, 38), 4.5, None, outline=rgba(border, 255), width=1)
    m, d = c.new_mask()
    d.rectangle([2 * SS, 1 * SS, 92 * SS - 1, 2 * SS - 1], fill=255)
    c.mask_fill(m, rgba(WHITE, 40))
    return c.result()


def make_bt3():
    normal = small_button((72, 148, 255), (43, 118, 250), (35, 104, 230))
    pushed = small_button((36, 102, 226), (28, 90, 210), (20, 76, 186))
    hot = small_button((102, 170, 255), (66, 140, 255), (52, 124, 240))
    return stack([normal, pushed, hot])


def make_bt4():
    """The quiet partner of bt3 ("关闭" beside "重试"): white, a blue rim."""
    normal = small_button((255, 255, 255), (246, 249, 255), (150, 188, 246))
    pushed = small_button((232, 240, 253), (222, 233, 252), (84, 146, 240))
    hot = small_button((246, 250, 255), (234, 242, 255), (96, 158, 250))
    return stack([normal, pushed, hot])


def chevrons(color):
    c = Canvas(13, 13)
    for x in (2.5, 7.0):
        c.stroke([(x, 3.0), (x + 3.5, 6.5), (x, 10.0)], rgba(color), 1.6)
    return c.result()


def make_bt1():
    return stack([chevrons(TEXT_BLUE), chevrons(TEXT_BLUE2), chevrons((0, 76, 196))])


def input_frame(border, fill, inner=None):
    c = Canvas(348, 36)
    c.rrect((0, 0, 348, 36), 4, rgba(fill), outline=rgba(border), width=1)
    if inner:
        c.rrect((1, 1, 347, 35), 3.2, None, outline=rgba(inner), width=1)
    return c.result()


def make_xk1():
    normal = input_frame((208, 212, 217), (255, 255, 255))
    hot = input_frame((84, 156, 255), (255, 255, 255), (220, 234, 255))
    disabled = input_frame((222, 225, 229), (245, 246, 248))
    return stack([normal, hot, disabled])


def make_common_choose():
    empty = Canvas(16, 16)
    empty.rrect((1, 1, 15, 15), 3, rgba(WHITE), outline=rgba((176, 184, 194)), width=1)
    ticked = Canvas(16, 16)
    ticked.rrect_grad((1, 1, 15, 15), 3, (72, 148, 255), (40, 116, 248))
    ticked.stroke([(4.3, 8.2), (7.0, 10.9), (11.8, 5.4)], rgba(WHITE), 1.8)
    return stack([empty.result(), ticked.result()])


def cross(color, alpha, halo, width):
    """A 10x10 close cross; halo (rgba or None) is a soft outline for light backgrounds."""
    c = Canvas(10, 10)
    a, b = 1.8, 8.2
    if halo:
        def shape(d, s):
            w = round((width + 1.6) * s)
            d.line([(a * s, a * s), (b * s, b * s)], fill=255, width=w)
            d.line([(a * s, b * s), (b * s, a * s)], fill=255, width=w)
        c.blurred(shape, 0.4, halo)
    c.stroke([(a, a), (b, b)], rgba(color, alpha), width)
    c.stroke([(a, b), (b, a)], rgba(color, alpha), width)
    return c.result()


def make_guanbi():
    # One cross for the blue banners and the white pages: the white stroke
    # stands out on the banner, the dark halo on white, each at 3:1 at least.
    normal = cross(WHITE, 255, rgba(NAVY, 225), 1.6)
    hot = cross(WHITE, 255, rgba(NAVY, 235), 1.8)
    return stack([normal, hot])


def make_guanbi2():
    normal = cross((140, 146, 154), 255, None, 1.5)
    hot = cross((40, 44, 52), 255, None, 1.7)
    return stack([normal, hot])


def make_tishi():
    c = Canvas(36, 36)
    c.blurred(lambda d, s: d.ellipse([2 * s, 3 * s, 34 * s, 35 * s], fill=255), 1.0,
              rgba(BLUE_DARK, 60))
    m, d = c.new_mask()
    d.ellipse([1 * SS, 1 * SS, 35 * SS - 1, 35 * SS - 1], fill=255)
    c.mask_fill(m, linear_gradient(c.im.size, rgba((86, 158, 255)), rgba((36, 110, 244)),
                                   1 * SS, 35 * SS))
    # The "i": a dot and a stem on whole pixels.
    c.circle(18, 10.5, 2.5, rgba(WHITE))
    c.rrect((16, 15, 20, 28), 1, rgba(WHITE))
    return c.result()


def make_progress_track():
    c = Canvas(76, 12)
    c.rrect((0, 0, 76, 12), 6, rgba((227, 236, 248)))
    c.rrect((0, 0, 76, 12), 6, None, outline=rgba((212, 224, 242)), width=1)
    return c.result()


def make_progress_fill():
    c = Canvas(76, 12)
    c.rrect_grad((0, 0, 76, 12), 6, (88, 166, 255), (40, 116, 250), horizontal=True)
    m, d = c.new_mask()
    d.rounded_rectangle([3 * SS, 1 * SS, 73 * SS - 1, 5 * SS - 1], radius=2 * SS, fill=255)
    c.mask_fill(m, rgba(WHITE, 56))
    return c.result()


# ---------------------------------------------------------------------------
# Shadows and scroll bars
# ---------------------------------------------------------------------------
def shadow_frame(size, spread, radius, max_alpha, color=(14, 28, 52)):
    """A nine-slice window shadow: the window covers the rectangle inset by
    `spread` on every side (its inside stays transparent); outside it the
    alpha falls off smoothly to 0 over `spread` pixels."""
    n = 4  # samples per axis per pixel
    half = size / 2.0
    inner = half - spread - radius
    tail = math.exp(-4.0)
    px = []
    for y in range(size):
        for x in range(size):
            acc = 0.0
            for sy in range(n):
                for sx in range(n):
                    qx = abs(x + (sx + 0.5) / n - half) - inner
                    qy = abs(y + (sy + 0.5) / n - half) - inner
                    d = math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - radius
                    if d <= 0.0:
                        continue
                    t = d / spread
                    if t < 1.0:
                        acc += (math.exp(-4.0 * t * t) - tail) / (1.0 - tail)
            a = int(round(max_alpha * acc / (n * n)))
            px.append(rgba(color, a) if a else (0, 0, 0, 0))
    im = Image.new("RGBA", (size, size))
    im.putdata(px)
    return im


def v_thumb(width, color, alpha):
    c = Canvas(14, 54)
    x0 = (14 - width) / 2.0
    c.rrect((x0, 2, x0 + width, 52), width / 2.0, rgba(color, alpha))
    return c.result()


def v_rail(height, alpha, outline_alpha):
    c = Canvas(14, height)
    c.rrect((2, 0, 12, height), 4, rgba((120, 130, 145), alpha),
            outline=rgba((120, 130, 145), outline_alpha) if outline_alpha else None, width=1)
    return c.result()


def head_mask(size=40):
    """White outside a circle, transparent inside (an avatar corner mask)."""
    c = Canvas(size, size)
    m, d = c.new_mask()
    d.rectangle([0, 0, size * SS - 1, size * SS - 1], fill=255)
    d.ellipse([0, 0, size * SS - 1, size * SS - 1], fill=0)
    c.mask_fill(m, rgba(WHITE))
    return c.result()


# ---------------------------------------------------------------------------
# Program icon and logos
# ---------------------------------------------------------------------------
def icon_art(size, rim=False):
    """The product mark: a blue rounded square, a white page with text lines,
    scanner corner brackets and a cyan scan line. Geometry is rounded to whole
    pixels per size so that small renderings stay crisp. rim: a light outer
    edge that keeps the small logos apart from the blue banner."""
    S = size

    def p(f):
        return float(round(f * S))

    c = Canvas(S, S)
    if S >= 64:
        inset = p(0.06)
    elif S >= 24:
        inset = 1.0
    else:
        inset = 0.0
    r = (S - 2 * inset) * 0.22
    if S >= 64:
        c.blurred(lambda d, s: d.rounded_rectangle(
            [inset * s, (inset + S * 0.02) * s, (S - inset) * s, (S - inset + S * 0.02) * s],
            radius=r * s, fill=255), S * 0.02, rgba(NAVY, 80))
    m, d = c.new_mask()
    d.rounded_rectangle([inset * SS, inset * SS, (S - inset) * SS - 1, (S - inset) * SS - 1],
                        radius=r * SS, fill=255)
    gp = []
    n = 64
    for yy in range(n):
        for xx in range(n):
            t = clamp01(0.55 * xx / (n - 1) + 0.45 * yy / (n - 1))
            gp.append(rgba(mix((64, 150, 255), (24, 84, 224), t)))
    g = Image.new("RGBA", (n, n))
    g.putdata(gp)
    g = g.resize(c.im.size, Image.Resampling.BILINEAR)
    c.mask_fill(m, g)
    if rim:
        c.rrect((inset, inset, S - inset, S - inset), r, None, outline=rgba(WHITE, 150), width=1)

    if S <= 18:
        # Tiny: a page with two lines and the scan line.
        x0, y0, x1, y1 = p(0.28), p(0.19), p(0.72), p(0.81)
        c.rrect((x0, y0, x1, y1), 1.0, rgba(WHITE))
        c.rrect((x0 + 1, y0 + 2, x1 - 1, y0 + 3), 0.5, rgba(BLUE))
        c.rrect((x0 - 2, p(0.5), x1 + 2, p(0.5) + 2), 0.8, rgba(CYAN))
        c.rrect((x0 + 1, y1 - 3, x1 - 2, y1 - 2), 0.5, rgba((170, 190, 220)))
        return c.result()

    # Page.
    x0, y0, x1, y1 = p(0.31), p(0.22), p(0.69), p(0.78)
    pr = max(1.0, S * 0.035)
    fold = p(0.11) if S >= 32 else 0
    m, d = c.new_mask()
    d.rounded_rectangle([x0 * SS, y0 * SS, x1 * SS - 1, y1 * SS - 1], radius=pr * SS, fill=255)
    if fold:
        d.polygon([((x1 - fold) * SS, y0 * SS - 1), (x1 * SS + 1, y0 * SS - 1),
                   (x1 * SS + 1, (y0 + fold) * SS)], fill=0)
    c.mask_fill(m, rgba(WHITE))
    if fold:
        c.polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], rgba((196, 216, 248)))
    # Text lines (whole pixels thick).
    lt = max(1.0, p(0.035))
    lx0 = x0 + max(2.0, p(0.06))
    lines = [(p(0.30), 0.72 if fold else 0.85, BLUE), (p(0.39), 0.85, BLUE),
             (p(0.60), 0.80, (180, 198, 226)), (p(0.69), 0.6, (180, 198, 226))]
    if S < 32:
        lines = [(p(0.32), 0.8, BLUE), (p(0.64), 0.75, (180, 198, 226))]
    for ly, frac, col in lines:
        lx1 = lx0 + round((x1 - x0 - 2 * (lx0 - x0)) * frac)
        c.rrect((lx0, ly, lx1, ly + lt), lt / 2.0, rgba(col))
    # Scan line across the page, with glow.
    sy = p(0.50)
    st = max(2.0, p(0.04))
    if S >= 32:
        c.blurred(lambda d, s: d.rectangle([(x0 - p(0.08)) * s, sy * s, (x1 + p(0.08)) * s,
                                            (sy + st) * s], fill=255), S * 0.02, rgba(CYAN, 220))
    c.rrect((x0 - p(0.08), sy, x1 + p(0.08), sy + st), st / 2.0, rgba((150, 245, 255)))
    # Corner brackets of the scanner frame.
    if S >= 24:
        bt = max(1.0, p(0.04))
        arm = p(0.12)
        fx0, fy0, fx1, fy1 = p(0.17), p(0.14), p(0.83), p(0.86)
        col = rgba(WHITE, 235)
        for cx, cy, sx, sy2 in ((fx0, fy0, 1, 1), (fx1, fy0, -1, 1), (fx0, fy1, 1, -1),
                                (fx1, fy1, -1, -1)):
            hx0, hx1 = sorted((cx, cx + sx * arm))
            vy0, vy1 = sorted((cy, cy + sy2 * arm))
            bx = cx if sx > 0 else cx - bt
            by = cy if sy2 > 0 else cy - bt
            c.rrect((hx0, by, hx1, by + bt), bt / 2.0, col)
            c.rrect((bx, vy0, bx + bt, vy1), bt / 2.0, col)
    return c.result()


def png_bytes(im):
    """The image as PNG: Pillow's encoding, recompressed by zopflipng when
    that is smaller and keeps the header (size, bit depth, colour type) and
    every decoded pixel. zopflipng also picks other colour types (palette,
    grey) where they are smaller; such a result is refused, so the skin's
    images keep the colour types their loaders are tested with."""
    buf = io.BytesIO()
    im.save(buf, format="PNG", optimize=False, compress_level=9)
    plain = buf.getvalue()
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "in.png"), os.path.join(tmp, "out.png")
        with open(src, "wb") as f:
            f.write(plain)
        subprocess.run([ZOPFLIPNG, "-y", src, dst], check=True, stdout=subprocess.DEVNULL)
        if not os.path.exists(dst):
            return plain
        with open(dst, "rb") as f:
            small = f.read()
    # Signature, then the IHDR chunk: length, type, 13 bytes of data, CRC.
    if len(small) >= len(plain) or small[:33] != plain[:33]:
        return plain
    a, b = Image.open(io.BytesIO(plain)), Image.open(io.BytesIO(small))
    if a.mode != b.mode or a.tobytes() != b.tobytes():
        return plain
    return small


# ---------------------------------------------------------------------------
# Main
# ---------------------------------------------------------------------------
def skin_images(fonts):
    """Every image of the skin at the current SCALE, by path under the theme."""
    global SCALE
    out = {}
    out["tazel/bg.png"] = welcome_background(fonts, scan_y=130)
    out["tazel/bg2.png"] = welcome_background(fonts, scan_y=156)
    out["tazel/bg4.png"] = finish_background(fonts)
    # The logos keep whole-pixel geometry at every size: drawn at their
    # output size directly.
    scale, SCALE = SCALE, 1
    out["tazel/logo.png"] = icon_art(24 * scale, rim=True)
    out["tazel/logo_18x18.png"] = icon_art(18 * scale, rim=True)
    SCALE = scale
    out["tazel/bt2.png"] = make_bt2()
    out["tazel/bt3.png"] = make_bt3()
    out["tazel/bt4.png"] = make_bt4()
    out["tazel/bt1.png"] = make_bt1()
    out["tazel/xk1.png"] = make_xk1()
    out["tazel/common_choose.png"] = make_common_choose()
    out["tazel/guanbi.png"] = make_guanbi()
    out["tazel/guanbi2.png"] = make_guanbi2()
    out["tazel/tishi.png"] = make_tishi()
    out["tazel/Pb_Bkg_Green.png"] = make_progress_track()
    out["tazel/Pb_Green.png"] = make_progress_fill()
    out["tazel/shadow.png"] = shadow_frame(48 * SCALE, 10 * SCALE, 4 * SCALE, 60)
    out["public/bk/bk_shadow.png"] = shadow_frame(68 * SCALE, 14 * SCALE, 3 * SCALE, 72)
    out["public/bk/bg_image_mask.png"] = head_mask(40)
    vt_n = v_thumb(6, (70, 80, 96), 110)
    vt_h = v_thumb(8, (70, 80, 96), 170)
    vb_n = v_rail(50, 10, 0)
    vb_h = v_rail(54, 22, 30)
    out["public/vscrollbar/thumb_normal.png"] = vt_n
    out["public/vscrollbar/thumb_hovered.png"] = vt_h
    out["public/vscrollbar/bk_normal.png"] = vb_n
    out["public/vscrollbar/bk_hovered.png"] = vb_h
    tr = Image.Transpose.TRANSPOSE
    out["public/hscrollbar/thumb_normal.png"] = vt_n.transpose(tr)
    out["public/hscrollbar/thumb_hovered.png"] = vt_h.transpose(tr)
    out["public/hscrollbar/bk_normal.png"] = vb_n.transpose(tr)
    out["public/hscrollbar/bk_hovered.png"] = vb_h.transpose(tr)
    return out


def logos_from(icon_path, scale):
    """The title bar's logos reduced from a profile's own icon."""
    src = Image.open(icon_path).convert("RGBa")
    return {rel: src.resize((side * scale, side * scale), Image.Resampling.LANCZOS).convert("RGBA")
            for rel, side in (("tazel/logo.png", 24), ("tazel/logo_18x18.png", 18))}


def generate(res, fonts, skin, icon):
    """Writes the skin's images at 1x ("name.png") and 2x ("name@2x.png":
    the same picture with twice the pixels, which the toolkit picks on
    high-DPI screens), the layouts' images into `skin`, and the program
    icon when `icon` is the repository's own."""
    global SCALE
    theme = os.path.join(res, "themes", "default")
    repository_icon = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                   "resources", "icon.png")
    own_icon = os.path.samefile(icon, repository_icon)
    count = 0
    for scale, suffix in ((1, ""), (2, "@2x")):
        SCALE = scale
        images = skin_images(fonts)
        if not own_icon:
            images.update(logos_from(icon, scale))
        for rel, im in images.items():
            if rel.startswith("tazel/"):
                out = os.path.join(skin, rel[len("tazel/"):])
            else:
                out = os.path.join(theme, rel)
            save_png(im, out[:-len(".png")] + suffix + ".png")
            count += 1
    SCALE = 1

    if own_icon:
        save_png(icon_art(256), os.path.join(res, "icon.png"))
        count += 1
    return count


def take_profile(path, res):
    """Sets the banner texts from the profile; returns (the folder the
    layouts' images go into, the profile's icon file)."""
    global DISPLAY_NAME, SLOGAN_1, SLOGAN_2, DONE_SUB
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import gen_profile  # the one reader (and checker) of profiles
    values = gen_profile.parse(path, "linux")
    DISPLAY_NAME = values["banner_title"]
    SLOGAN_1 = values["banner_slogan"]
    SLOGAN_2 = values["banner_line"]
    DONE_SUB = values["finish_line"]
    skin = values["skin_folder"]
    if os.path.samefile(skin, gen_profile.DEFAULT_SKIN):
        skin = os.path.join(res, "themes", "default", "tazel")
    return skin, values["icon"]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--profile", default=os.path.join(os.path.dirname(here), "profiles", "tazel.profile"),
                    help="product profile the texts and the skin folder come from (default: %(default)s)")
    ap.add_argument("--resources", default=os.path.join(os.path.dirname(here), "resources"),
                    help="resources folder to write into (default: %(default)s)")
    ap.add_argument("--font", default=DEFAULT_FONT,
                    help="CJK font for the banner texts (default: %(default)s)")
    args = ap.parse_args()
    fonts = Fonts(args.font)
    skin, icon = take_profile(args.profile, args.resources)
    n = generate(args.resources, fonts, skin, icon)
    print("gen_artwork.py: wrote %d files under %s" % (n, args.resources))


if __name__ == "__main__":
    main()
