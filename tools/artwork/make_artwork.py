#!/usr/bin/python3
# Draws the editor's thirteen bitmaps and writes them as 24-bit BMP files named by resource id.
# Same bytes on every run; lettering is the toolkit's own Liberation Sans (toolkit/fonts).
import argparse
import math
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from PIL import Image, ImageDraw  # noqa: E402

import layout  # noqa: E402
from paint import (SS, ellipse_mask, font, mix, paint, radial, round_rect_mask,  # noqa: E402
                   shape_mask, text, text_width, vgradient, write_bmp24)

W, H = 622, 272

# Where the editor places its views (left, top, right, bottom), from the editor's layout table;
# the artwork lines up with it. Each panel is drawn around groups of views.
PANEL_VIEWS = {
    "Hiss Remover": [layout.union("threshLabel", "threshDisplay"),
                     layout.union("noiseAttenLabel", "minFreqDisplay"), layout.rect("processHissButton")],
    "Transients": [layout.union("boostLabel", "tranDampDisplay"), layout.union("transientsLabel", "transientsDisplay"),
                   layout.rect("processTranButton")],
    "Enhancer": [layout.union("enhSlopeLabel", "enhanceSDisplay"), layout.union("overEnhancedLabel", "overEnhancedLamp"),
                 layout.rect("processEnhButton")],
    "Harmonics": [layout.union("freqLabel", "freqDisplay"), layout.union("qLabel", "firstOutDisplay"),
                  layout.union("harmonicsLabel", "harmonicsDisplay"), layout.rect("processHarmButton")],
    "Output": [layout.union("peakOverLabel", "peakOverLamp"), layout.union("outputLabel", "outputDisplay"),
               layout.union("saturationButton", "stereoMonoButton"), layout.rect("processButton")],
}
_sliders = layout.of_kind("Slider")
SLIDER_LEFTS = tuple(v.rect[0] for v in _sliders)
SLIDER_TOP, SLIDER_BOTTOM = _sliders[0].rect[1], _sliders[0].rect[3]
SLIDER_W = _sliders[0].rect[2] - _sliders[0].rect[0]
HANDLE_W, HANDLE_H = SLIDER_W, 15
KNOBS = tuple(v.rect[:2] for v in layout.of_kind("Knob"))
KNOB = layout.of_kind("Knob")[0].rect[2] - layout.of_kind("Knob")[0].rect[0]
LAMPS = {v.bitmap: v.rect[:2] for v in sorted(layout.of_kind("Lamp"), key=lambda v: v.bitmap)}
LAMP = layout.of_kind("Lamp")[0].rect[2] - layout.of_kind("Lamp")[0].rect[0]
_keys = sorted((v for v in layout.of_kind("Button") if v.name != "stereoMonoButton"), key=lambda v: v.bitmap)
KEYS = {v.bitmap: ("SAT" if v.name == "saturationButton" else "PROCESS",) + v.rect[:2] for v in _keys}
KEY_W, KEY_H = _keys[0].rect[2] - _keys[0].rect[0], _keys[0].rect[3] - _keys[0].rect[1]
_stereo_mono = layout.BY_NAME["stereoMonoButton"]
STEREO_MONO = _stereo_mono.rect[:2]
SM_W, SM_H = _stereo_mono.rect[2] - _stereo_mono.rect[0], _stereo_mono.rect[3] - _stereo_mono.rect[1]
LOGO = layout.rect("aboutView")  # the about view's click rectangle
ABOUT_W, ABOUT_H = layout.ABOUT_PANEL[2] - layout.ABOUT_PANEL[0], layout.ABOUT_PANEL[3] - layout.ABOUT_PANEL[1]
ABOUT_TEXT_BANDS = ((16, 31), (34, 49), (52, 67), (78, 93))

FILES = layout.BITMAP_FILES
ID = layout.BITMAP_IDS

# Palette: graphite chassis, light panels for black readouts, one teal accent.
CHASSIS_TOP, CHASSIS_BOTTOM = (50, 56, 62), (30, 34, 38)
PANEL_TOP, PANEL_BOTTOM = (238, 239, 235), (219, 222, 217)
PANEL_EDGE = (118, 125, 128)
TEAL_TOP, TEAL_BOTTOM = (38, 116, 120), (22, 84, 89)
TITLE_INK = (240, 247, 245)
SCALE_INK, SCALE_STRONG = (110, 116, 118), (60, 66, 70)
WHITE = (255, 255, 255)


def panel_edges():
    """Panels meet halfway between the outermost views of neighbours, 4 px of chassis between."""
    spans = [(min(r[0] for r in rs), max(r[2] for r in rs)) for rs in PANEL_VIEWS.values()]
    cuts = [(a[1] + b[0]) // 2 for a, b in zip(spans, spans[1:])]
    lefts = [4] + [c + 2 for c in cuts]
    rights = [c - 2 for c in cuts] + [W - 4]
    return list(zip(PANEL_VIEWS, lefts, rights))


PANEL_Y0, PANEL_Y1, TITLE_Y1 = 4, 255, 21


def draw_panel(img, title, x0, x1):
    w, h = x1 - x0, PANEL_Y1 - PANEL_Y0
    size, strip_h = (w, h), TITLE_Y1 - PANEL_Y0
    local = img.crop((x0, PANEL_Y0, x1, PANEL_Y1))
    paint(local, PANEL_EDGE, round_rect_mask(size, (0, 0, w, h), 4))
    paint(local, vgradient(size, PANEL_TOP, PANEL_BOTTOM), round_rect_mask(size, (1, 1, w - 1, h - 1), 3))
    # the title strip: rounded at the top, square where it meets the face
    strip = shape_mask(size, lambda d, s: (d.rounded_rectangle(s(1, 1, w - 1, strip_h), radius=3 * SS, fill=255),
                                           d.rectangle(s(1, 6, w - 1, strip_h), fill=255)))
    paint(local, vgradient(size, TEAL_TOP, TEAL_BOTTOM), strip)
    d = ImageDraw.Draw(local)
    d.line([(1, strip_h), (w - 2, strip_h)], fill=(18, 64, 68))
    d.line([(1, strip_h + 1), (w - 2, strip_h + 1)], fill=(250, 251, 248))
    d.line([(4, 1), (w - 5, 1)], fill=(72, 148, 150))
    text(local, (w / 2, strip_h / 2 + 0.5), title, font(11, bold=True), TITLE_INK)
    # an engraved rule above the row of PROCESS keys
    for y, colour in ((226 - PANEL_Y0, (190, 194, 190)), (227 - PANEL_Y0, (248, 249, 246))):
        d.line([(8, y), (w - 9, y)], fill=colour)
    img.paste(local, (x0, PANEL_Y0))


def knob_angle(value):
    """Lower left is 0, top 0.5, lower right 1, on a 270 degree arc (y grows downwards)."""
    return math.radians(225 - 270 * value)


def draw_knob(img, x, y):
    c = KNOB / 2
    local = img.crop((x, y, x + KNOB, y + KNOB))
    size = local.size

    def marks(d, s):  # dots at every tenth, short rays at 0, 0.5 and 1
        for i in range(11):
            a = knob_angle(i / 10)
            if i % 5:
                x, y = c + 14 * math.cos(a), c - 14 * math.sin(a)
                d.ellipse(s(x - 0.8, y - 0.8, x + 0.8, y + 0.8), fill=255)

    def rays(d, s):
        for v in (0, 0.5, 1):
            a = knob_angle(v)
            d.line(s(c + 12.4 * math.cos(a), c - 12.4 * math.sin(a), c + 15.8 * math.cos(a), c - 15.8 * math.sin(a)),
                   fill=255, width=round(1.5 * SS))
    paint(local, SCALE_INK, shape_mask(size, marks))
    paint(local, SCALE_STRONG, shape_mask(size, rays))
    paint(local, (0, 0, 0), ellipse_mask(size, c + 0.4, c + 1.1, 11.6), opacity=0.28)
    paint(local, (74, 80, 84), ellipse_mask(size, c, c, 11.2))
    paint(local, vgradient(size, (252, 252, 250), (168, 173, 175)), ellipse_mask(size, c, c, 10.2))
    paint(local, vgradient(size, (214, 217, 217), (246, 247, 245)), ellipse_mask(size, c, c, 8.4))
    img.paste(local, (x, y))


def draw_slot(img, x):
    w, h = SLIDER_W, SLIDER_BOTTOM - SLIDER_TOP
    local = img.crop((x, SLIDER_TOP, x + w, SLIDER_BOTTOM))
    d = ImageDraw.Draw(local)
    top = HANDLE_H // 2  # the handle's middle row, where its teal line is, at value 1
    bottom = top + (SLIDER_BOTTOM - HANDLE_H - SLIDER_TOP)
    for i in range(11):
        ty = round(top + (bottom - top) * i / 10)
        strong = i in (0, 5, 10)
        colour = SCALE_STRONG if strong else SCALE_INK
        d.line([(1 if strong else 3, ty), (6, ty)], fill=colour)
        d.line([(18, ty), (w - 2 if strong else w - 4, ty)], fill=colour)
    slot = (10, 4, 15, h - 4)
    paint(local, (252, 252, 250), round_rect_mask((w, h), (slot[0], slot[1], slot[2] + 1, slot[3] + 1), 2.5))
    paint(local, (40, 44, 48), round_rect_mask((w, h), slot, 2.5))
    paint(local, (16, 18, 20), round_rect_mask((w, h), (slot[0] + 1, slot[1] + 1, slot[2] - 1, slot[3] - 1), 1.5))
    img.paste(local, (x, SLIDER_TOP))


def lamp_picture(base, lit):
    """A red LED in a dark bezel, painted over a 16 x 16 piece of background."""
    img = base.copy()
    size, c = img.size, LAMP / 2
    if lit:
        paint(img, radial(size, c, c, 8, [(1.0, (255, 60, 40)), (0.55, (255, 60, 40))]), ellipse_mask(size, c, c, 8),
              opacity=0.35)
    paint(img, (0, 0, 0), ellipse_mask(size, c + 0.3, c + 0.8, 7.0), opacity=0.25)
    paint(img, vgradient(size, (62, 66, 70), (168, 172, 174)), ellipse_mask(size, c, c, 6.8))
    if lit:
        dome = radial(size, c, c, 5.3, [(1.0, (196, 16, 12)), (0.6, (250, 52, 36)), (0.0, (255, 190, 160))])
    else:
        dome = radial(size, c, c, 5.3, [(1.0, (58, 10, 10)), (0.5, (92, 20, 18)), (0.0, (116, 34, 30))])
    paint(img, (24, 20, 20), ellipse_mask(size, c, c, 5.6))
    paint(img, dome, ellipse_mask(size, c, c, 5.0))
    paint(img, (255, 240, 236), ellipse_mask(size, c - 1.6, c - 1.9, 1.5), opacity=0.75 if lit else 0.35)
    return img


def key_face(base, lit):
    """A teal key filling the picture but for a one-pixel margin of background."""
    img = base.copy()
    w, h = img.size
    paint(img, (0, 0, 0), round_rect_mask((w, h), (0.5, 1.0, w - 0.5, h), 3.5), opacity=0.3)
    paint(img, (14, 46, 50), round_rect_mask((w, h), (1, 1, w - 1, h - 1), 3))
    top, bottom = ((70, 212, 200), (12, 150, 142)) if lit else ((60, 112, 115), (34, 76, 80))
    paint(img, vgradient((w, h), top, bottom), round_rect_mask((w, h), (2, 2, w - 2, h - 2), 2))
    sheen = (150, 240, 232) if lit else (96, 146, 148)
    paint(img, sheen, shape_mask((w, h), lambda d, s: d.rectangle(s(4, 2, w - 4, 3), fill=255)), opacity=0.7)
    return img


def key_picture(base, word, lit):
    img = key_face(base, lit)
    w, h = img.size
    fnt = font(8 if len(word) > 4 else 10, bold=True)
    track = 0 if len(word) > 4 else 1
    ink = (255, 255, 250) if lit else (156, 192, 190)
    if lit:
        text(img, (w / 2, h / 2 + 1.5), word, fnt, (8, 104, 98), tracking=track)
    else:
        text(img, (w / 2, h / 2 + 1.5), word, fnt, (26, 60, 63), tracking=track)
    text(img, (w / 2, h / 2 + 0.5), word, fnt, ink, tracking=track)
    return img


def stereo_mono_picture(base, mono):
    img = key_face(base, False)
    w, h = img.size
    ink = (214, 240, 236)
    centres = [(w / 2, h / 2)] if mono else [(w / 2 - 2.6, h / 2), (w / 2 + 2.6, h / 2)]
    r = 4.4 if mono else 3.9
    for cx, cy in centres:
        paint(img, ink, ellipse_mask(img.size, cx, cy, r, r - 1.3))
    return img


def stack(upper, lower):
    img = Image.new("RGB", (upper.width, upper.height * 2))
    img.paste(upper, (0, 0))
    img.paste(lower, (0, upper.height))
    return img


def draw_logo(img):
    x0, y0, x1, y1 = LOGO
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    brand, name = "TAV", "LUSTRANCE"
    fb, fn = font(11, bold=True), font(10)
    wb, wn, gap = text_width(brand, fb), text_width(name, fn, tracking=2), 6
    left = cx - (wb + gap + wn) / 2
    base = cy + 4  # both words share a baseline
    text(img, (round(left), base), brand, fb, (96, 196, 188), anchor="ls")
    text(img, (left + wb + gap + wn / 2, base), name, fn, (214, 220, 220), anchor="ms", tracking=2)
    d = ImageDraw.Draw(img)
    for i in range(18):  # hairlines fading outwards on both sides, within the click rectangle
        colour = mix((112, 122, 126), CHASSIS_BOTTOM, i / 18)
        d.point((round(left) - 6 - i, round(cy)), fill=colour)
        d.point((round(left + wb + gap + wn) + 6 + i, round(cy)), fill=colour)


def background():
    img = vgradient((W, H), CHASSIS_TOP, CHASSIS_BOTTOM)
    d = ImageDraw.Draw(img)
    d.rectangle((0, 0, W - 1, H - 1), outline=(18, 20, 22))
    d.line([(1, 1), (W - 2, 1)], fill=(78, 86, 92))
    for title, x0, x1 in panel_edges():
        draw_panel(img, title, x0, x1)
    for x in SLIDER_LEFTS:
        draw_slot(img, x)
    for x, y in KNOBS:
        draw_knob(img, x, y)
    for x, y in LAMPS.values():
        piece = img.crop((x, y, x + LAMP, y + LAMP))
        img.paste(lamp_picture(piece, lit=False), (x, y))
    draw_logo(img)
    return img


def white_keyed(img, mask):
    """Pixels the mask barely covers become the pure-white key; no painted pixel stays pure white."""
    out = img.copy()
    px, m = out.load(), mask.load()
    for y in range(img.height):
        for x in range(img.width):
            if m[x, y] < 128:
                px[x, y] = WHITE
            elif px[x, y] == WHITE:
                px[x, y] = (254, 254, 254)
    return out


def knob_handle():
    """Pixel by pixel: at 5 x 5 a painted grid is crisper than any resampled disc."""
    rim, soft, body, glint = (18, 58, 62), (92, 124, 126), (26, 140, 134), (70, 186, 176)
    grid = ["WsrsW",
            "sgbbr",
            "rbbbr",
            "sbbbs",
            "WsrsW"]
    colours = {"W": WHITE, "r": rim, "s": soft, "b": body, "g": glint}
    img = Image.new("RGB", (5, 5))
    img.putdata([colours[ch] for row in grid for ch in row])
    return img


def slider_handle():
    w, h = HANDLE_W, HANDLE_H
    img = Image.new("RGB", (w, h), PANEL_BOTTOM)
    outline = round_rect_mask((w, h), (0, 0, w, h), 3)
    paint(img, (24, 27, 30), outline)
    paint(img, vgradient((w, h), (132, 138, 142), (56, 60, 64)), round_rect_mask((w, h), (1, 1, w - 1, h - 1), 2))
    d = ImageDraw.Draw(img)
    for y in (3, 5, 9, 11):  # grip ridges: a dark groove over a light lip
        d.line([(3, y), (w - 4, y)], fill=(40, 44, 48))
        d.line([(3, y + 1), (w - 4, y + 1)], fill=(150, 156, 160))
    d.line([(2, 7), (w - 3, 7)], fill=(92, 228, 214))
    return white_keyed(img, outline)


def about_panel():
    w, h = ABOUT_W, ABOUT_H
    img = vgradient((w, h), (244, 245, 241), (226, 229, 224))
    d = ImageDraw.Draw(img)
    teal = vgradient((w, 10), TEAL_TOP, TEAL_BOTTOM)
    img.paste(teal, (0, 0))
    d.line([(0, 10), (w - 1, 10)], fill=(18, 64, 68))
    img.paste(vgradient((w, 8), TEAL_TOP, TEAL_BOTTOM), (0, h - 8))
    d.line([(0, h - 9), (w - 1, h - 9)], fill=(18, 64, 68))
    # a hairline between the product lines and the credit line, clear of the text bands
    gap = (ABOUT_TEXT_BANDS[2][1] + ABOUT_TEXT_BANDS[3][0]) // 2
    for i in range(w // 2 - 40):
        colour = mix((150, 178, 178), (236, 238, 234), i / (w // 2 - 40))
        d.point((w // 2 + i, gap), fill=colour)
        d.point((w // 2 - 1 - i, gap), fill=colour)
    d.rectangle((0, 0, w - 1, h - 1), outline=(40, 46, 52))
    d.rectangle((1, 11, w - 2, h - 10), outline=(252, 252, 250))
    return img


def make_all():
    bg = background()
    out = {ID["kBackgroundBitmap"]: bg, ID["kKnobHandleBitmap"]: knob_handle(),
           ID["kSliderHandleBitmap"]: slider_handle(), ID["kAboutBitmap"]: about_panel()}
    for rid, (word, x, y) in KEYS.items():
        piece = bg.crop((x, y, x + KEY_W, y + KEY_H))
        out[rid] = stack(key_picture(piece, word, False), key_picture(piece, word, True))
    for rid, (x, y) in LAMPS.items():
        piece = bg.crop((x, y, x + LAMP, y + LAMP))
        out[rid] = stack(piece, lamp_picture(piece, lit=True))
    x, y = STEREO_MONO
    piece = bg.crop((x, y, x + SM_W, y + SM_H))
    out[_stereo_mono.bitmap] = stack(stereo_mono_picture(piece, False), stereo_mono_picture(piece, True))
    return out


def main():
    ap = argparse.ArgumentParser(description="Draws the editor bitmaps as BMP files.")
    ap.add_argument("--out", required=True, help="folder for the BMP files")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for rid, img in sorted(make_all().items()):
        write_bmp24(os.path.join(args.out, FILES[rid]), img)


if __name__ == "__main__":
    main()
