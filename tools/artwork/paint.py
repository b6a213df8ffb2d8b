# Drawing helpers for the editor artwork: antialiased shapes through supersampled masks,
# gradients, lettering in the toolkit's Liberation Sans, and a plain 24-bit BMP writer.
import os
import struct

from PIL import Image, ImageDraw, ImageFont

SS = 4  # supersampling factor for shape edges; masks are box-filtered down, so output is exact
# The toolkit's own copies of the faces, so that the lettering never depends on installed fonts.
FONT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "toolkit", "fonts")


def font(size, bold=False):
    name = "LiberationSans-Bold.ttf" if bold else "LiberationSans-Regular.ttf"
    return ImageFont.truetype(f"{FONT_DIR}/{name}", size)


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def shape_mask(size, draw):
    """An L mask of `size`; draw(d, s) paints white shapes with s() turning pixel units into
    supersampled ones, so every shape is given in continuous pixel coordinates."""
    w, h = size
    big = Image.new("L", (w * SS, h * SS), 0)
    draw(ImageDraw.Draw(big), lambda *v: [round(c * SS) for c in v])
    return big.resize((w, h), Image.BOX)


def ellipse_mask(size, cx, cy, r, inner=0.0):
    """A disc, or a ring when inner > 0."""
    def draw(d, s):
        d.ellipse(s(cx - r, cy - r, cx + r, cy + r), fill=255)
        if inner > 0:
            d.ellipse(s(cx - inner, cy - inner, cx + inner, cy + inner), fill=0)
    return shape_mask(size, draw)


def round_rect_mask(size, box, radius):
    return shape_mask(size, lambda d, s: d.rounded_rectangle(s(*box), radius=radius * SS, fill=255))


def vgradient(size, top, bottom):
    w, h = size
    img = Image.new("RGB", size)
    d = ImageDraw.Draw(img)
    for y in range(h):
        d.line([(0, y), (w - 1, y)], fill=mix(top, bottom, y / max(h - 1, 1)))
    return img


def radial(size, cx, cy, r, stops):
    """Concentric discs from the rim inwards; stops are (fraction of r, colour), outermost first."""
    img = Image.new("RGB", size, stops[0][1])
    steps = 24
    for i in range(steps + 1):
        f = 1 - i / steps
        for (f0, c0), (f1, c1) in zip(stops, stops[1:]):
            if f1 <= f <= f0:
                colour = mix(c0, c1, (f0 - f) / (f0 - f1))
                break
        img.paste(colour, (0, 0), ellipse_mask(size, cx, cy, r * f))
    return img


def paint(img, source, mask, at=(0, 0), opacity=1.0):
    """Blends a colour or an image through mask onto img at `at`."""
    if isinstance(source, tuple):
        source = Image.new("RGB", mask.size, source)
    if opacity < 1.0:
        mask = mask.point(lambda v: round(v * opacity))
    img.paste(source, at, mask)


def text(img, xy, s, fnt, fill, anchor="mm", tracking=0):
    """Lettering centred on xy by default; tracking adds pixels between letters."""
    d = ImageDraw.Draw(img)
    if not tracking:
        d.text(xy, s, font=fnt, fill=fill, anchor=anchor)
        return
    widths = [fnt.getlength(ch) for ch in s]
    total = sum(widths) + tracking * (len(s) - 1)
    x = xy[0] - total / 2
    for ch, w in zip(s, widths):
        d.text((round(x), xy[1]), ch, font=fnt, fill=fill, anchor="l" + anchor[1])
        x += w + tracking


def text_width(s, fnt, tracking=0):
    return sum(fnt.getlength(ch) for ch in s) + tracking * (len(s) - 1) if tracking else fnt.getlength(s)


def write_bmp24(path, img):
    """Standard bottom-up BITMAPINFOHEADER file, B,G,R per pixel, rows padded to four bytes."""
    w, h = img.size
    raw = img.convert("RGB").tobytes()
    stride = (w * 3 + 3) & ~3
    pad = b"\0" * (stride - w * 3)
    rows = []
    for y in range(h - 1, -1, -1):
        rgb = raw[y * w * 3:(y + 1) * w * 3]
        bgr = bytearray(rgb)
        bgr[0::3], bgr[2::3] = rgb[2::3], rgb[0::3]
        rows.append(bytes(bgr) + pad)
    pixels = b"".join(rows)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixels), 0, 0, 14 + 40)
    info_header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(file_header + info_header + pixels)
