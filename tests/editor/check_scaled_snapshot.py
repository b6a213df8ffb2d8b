#!/usr/bin/python3
"""`tavl snapshot --scale 2` against `tavl snapshot`, for two programs:

- the pictures are 622 x 272 and 1244 x 544;
- outside the text views of the layout table, every pixel of the large picture is the small
  picture's pixel at half its position: bitmaps are drawn with each pixel doubled;
- in each text view the text is drawn anew, from the font of twice the size: the large picture
  there is not the small one doubled, and its ink is 1.4 to 2.5 times as wide and as high (the
  small font is pixel art, the large one an outline face, so the ratio is not exactly 2).

Needs Pillow (Debian's python3-pil).
"""
import argparse
import os
import shutil
import subprocess
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "artwork"))
import layout  # noqa: E402

TEXT_KINDS = ("Label", "Readout")


class Failure(Exception):
    pass


def snapshot(args, path, *options):
    done = subprocess.run([args.tavl, "snapshot", path, "--plugin", args.plugin, "--force"] + list(options),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
    if done.returncode != 0:
        raise Failure("tavl snapshot %s failed: %s" % (" ".join(options), done.stdout))
    return Image.open(path).convert("RGB")


def ink_box(picture, rect, scale):
    """Columns and rows of dark pixels (text is black on the light panels) in a text view, left
    of the rows it shares with the controls above and below it."""
    left, top, right, bottom = rect
    pixels = picture.load()
    xs, ys = [], []
    for y in range((top + 2) * scale, (bottom - 2) * scale):
        for x in range(left * scale, right * scale):
            if sum(pixels[x, y]) < 330:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def compare(small, large, name):
    if small.size != (622, 272) or large.size != (1244, 544):
        raise Failure("%s: sizes %s and %s, not 622x272 and 1244x544" % (name, small.size, large.size))
    texts = [v for v in layout.VIEWS if v.kind in TEXT_KINDS]
    masked = set()
    for v in texts:
        left, top, right, bottom = v.rect
        masked.update((x, y) for y in range(2 * top, 2 * bottom) for x in range(2 * left, 2 * right))
    a, b = small.load(), large.load()
    differing = [(x, y) for y in range(544) for x in range(1244) if (x, y) not in masked and b[x, y] != a[x // 2, y // 2]]
    if differing:
        raise Failure("%s: %d pixels outside the text views are not the small picture doubled, the first at %s"
                      % (name, len(differing), differing[0]))
    for v in texts:
        left, top, right, bottom = v.rect
        if all(b[x, y] == a[x // 2, y // 2] for y in range(2 * top, 2 * bottom) for x in range(2 * left, 2 * right)):
            raise Failure("%s: the text of %s is the small text doubled" % (name, v.name))
        once, twice = ink_box(small, v.rect, 1), ink_box(large, v.rect, 2)
        if not once or not twice:
            raise Failure("%s: no text in %s (%s, %s)" % (name, v.name, once, twice))
        for axis, (n, m) in zip(("wide", "high"), zip(once, twice)):
            if not 1.4 * n <= m <= 2.5 * n:
                raise Failure("%s: the text of %s is %d pixels %s at 1x and %d at 2x" % (name, v.name, n, axis, m))
    print("%s: 1244x544, the 622x272 picture doubled outside the %d text views, larger text in each"
          % (name, len(texts)))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tavl", required=True)
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    for program in ("0", "drums"):
        base = os.path.join(args.work, "program-" + program)
        small = snapshot(args, base + "-1x.png", "--program", program)
        large = snapshot(args, base + "-2x.png", "--program", program, "--scale", "2")
        compare(small, large, "program " + program)
    print("PASSED")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print("FAILED: %s" % failure)
        sys.exit(1)
