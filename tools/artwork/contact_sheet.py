#!/usr/bin/python3
# Shows the generated bitmaps for review: a contact sheet of all of them (both pictures of the
# two-state ones) and a mock of the assembled editor with sample controls and black 9 px texts.
import argparse
import math
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from PIL import Image, ImageDraw  # noqa: E402

import make_artwork as art  # noqa: E402
from paint import font, text  # noqa: E402

SHEET_BG, INK = (236, 237, 233), (40, 44, 48)
CAPTIONS = {128: "128 background", 129: "129 knob handle", 130: "130 slider handle",
            131: "131 PROCESS (output)", 132: "132 PROCESS (hiss)", 133: "133 PROCESS (transients)",
            134: "134 PROCESS (enhancer)", 135: "135 PROCESS (harmonics)", 136: "136 SAT",
            137: "137 lamp (over enhanced)", 138: "138 lamp (peak over)", 139: "139 stereo / mono",
            199: "199 about panel"}


def sheet(pictures):
    """Background and about panel at 2x, the small pictures at 4x on a row beneath each."""
    rows = [(131, 132, 133, 134, 135, 136), (137, 138, 139, 129, 130)]
    cell_w, cell_h, zoom = 206, 210, 4
    width = 20 + max(2 * art.W, len(rows[0]) * cell_w)
    height = 20 + (2 * art.H + 30) + len(rows) * cell_h + 2 * art.ABOUT_H + 40
    img = Image.new("RGB", (width, height), SHEET_BG)
    cap = font(13)

    def place(rid, x, y, z):
        pic = pictures[rid]
        big = pic.resize((pic.width * z, pic.height * z), Image.NEAREST)
        img.paste(big, (x, y))
        ImageDraw.Draw(img).rectangle((x - 1, y - 1, x + big.width, y + big.height), outline=(176, 180, 180))
        return big.size

    bw, bh = place(128, 10, 10, 2)
    text(img, (10, 10 + bh + 14), CAPTIONS[128], cap, INK, anchor="lm")
    top = 10 + bh + 34
    for r, ids in enumerate(rows):
        for i, rid in enumerate(ids):
            pic = pictures[rid]
            x = 10 + i * cell_w + (cell_w - pic.width * zoom) // 2
            _, ph = place(rid, x, top + r * cell_h, zoom)
            text(img, (10 + i * cell_w + cell_w / 2, top + r * cell_h + ph + 14), CAPTIONS[rid], cap, INK)
    y = top + len(rows) * cell_h
    _, ah = place(199, 10, y, 2)
    text(img, (10, y + ah + 14), CAPTIONS[199], cap, INK, anchor="lm")
    return img


def mock(pictures, about_open=False):
    """The editor as the code will draw it, with every control at a sample value."""
    img = pictures[128].copy()
    dot, handle = pictures[129], pictures[130]

    def transparent(src, at):
        px = src.load()
        for y in range(src.height):
            for x in range(src.width):
                if px[x, y] != (255, 255, 255):
                    img.putpixel((at[0] + x, at[1] + y), px[x, y])

    for i, x in enumerate(art.SLIDER_LEFTS):
        transparent(handle, (x, round(196 - 156 * (0.2 + 0.2 * i))))
    for i, (x, y) in enumerate(art.KNOBS):
        a = art.knob_angle(i / (len(art.KNOBS) - 1))
        r = 7.5
        transparent(dot, (round(x + 16 + r * math.cos(a) - 2.5), round(y + 16 - r * math.sin(a) - 2.5)))
    for i, (rid, (_, x, y)) in enumerate(sorted(art.KEYS.items())):
        half = pictures[rid].height // 2
        img.paste(pictures[rid].crop((0, half * (i % 2), art.KEY_W, half * (i % 2 + 1))), (x, y))
    img.paste(pictures[138].crop((0, 16, 16, 32)), art.LAMPS[138])
    img.paste(pictures[139].crop((0, 0, art.SM_W, art.SM_H)), art.STEREO_MONO)
    small = font(9)
    labels = [(16, 28, "threshold"), (66, 28, "attenuation"), (66, 94, "speed"), (66, 159, "min.freq"),
              (162, 28, "ratio"), (162, 94, "filt.slope"), (162, 159, "hi.damp"), (208, 28, "adjust"),
              (286, 28, "filt.slope"), (286, 159, "enhance"), (362, 28, "frequency"), (411, 28, "Q"),
              (411, 94, "drive"), (411, 159, "first out"), (458, 28, "adjust"), (536, 159, "output")]
    readouts = [(16, 210, "-30.0 dB"), (66, 76, "-12.0 dB"), (66, 142, "50%"), (66, 207, "4000 Hz"),
                (162, 76, "2.50"), (162, 142, "6 dB/oct"), (162, 207, "30%"), (208, 210, "+3.0 dB"),
                (286, 76, "3 dB/oct"), (286, 207, "45%"), (362, 210, "8000 Hz"), (411, 76, "0.70"),
                (411, 142, "84%"), (411, 207, "20%"), (458, 210, "-6.0 dB"), (536, 207, "0.0 dB")]
    for x, y, s in labels + readouts:
        text(img, (x + 25, y + 7), s, small, (0, 0, 0))
    text(img, (310, 112), "over enhanced", small, (0, 0, 0))
    text(img, (561, 112), "peak over", small, (0, 0, 0))
    if about_open:
        img.paste(pictures[199], (155, 81))
        lines = [(16, "TAV Lustrance v1.0", font(11), (45, 45, 120)),
                 (34, "(c) TAV, all rights reserved", font(11), (45, 45, 120)),
                 (52, "www.tav.example", font(11), (45, 45, 120)),
                 (78, "VST PlugIn Technology by Steinberg", font(9), (60, 60, 60))]
        for dy, s, f, c in lines:
            text(img, (155 + 156, 81 + dy + 7.5), s, f, c)
    return img


def main():
    ap = argparse.ArgumentParser(description="Contact sheet and previews of the editor bitmaps.")
    ap.add_argument("--sheet", help="write the contact sheet here (PNG)")
    ap.add_argument("--preview", help="folder for enlarged previews and editor mocks")
    args = ap.parse_args()
    pictures = art.make_all()
    if args.sheet:
        sheet(pictures).save(args.sheet, optimize=True)
    if args.preview:
        os.makedirs(args.preview, exist_ok=True)
        for name, img, zoom in (("mock", mock(pictures), 2), ("mock-about", mock(pictures, True), 2),
                                ("sheet", sheet(pictures), 1)):
            img.resize((img.width * zoom, img.height * zoom), Image.NEAREST).save(f"{args.preview}/{name}.png")
        for rid, img in pictures.items():
            zoom = 2 if rid in (128, 199) else 12
            img.resize((img.width * zoom, img.height * zoom), Image.NEAREST).save(f"{args.preview}/{rid}.png")


if __name__ == "__main__":
    main()
