#!/usr/bin/python3
"""The editor's layout table (editor/EditorLayout.h and .cpp) as Python data.

The C++ rows are the one place where the editor's rectangles and picture ids are written (a
control's kind, slider, knob or button, comes from the parameter table); the artwork generator
draws to them through this module, and `layout.py --check` confirms that the
Windows resource script and the build's bitmap list name the same pictures as the table.
"""
import os
import re
import sys
from collections import namedtuple

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
View = namedtuple("View", "name kind rect tag bitmap")


def _read(rel):
    with open(os.path.join(ROOT, rel), encoding="utf-8") as f:
        return f.read()


def _controls():
    """The control kind (Slider, Knob, Button) of each parameter, from the parameter table."""
    indices = re.search(r"enum ParameterIndex[^{]*\{(.*?)\};", _read("core/Parameters.h"), re.S).group(1)
    names = re.findall(r"\b(k\w+)", indices)
    kinds = re.findall(r'^\s*\{"\w+",\s*"[^"]*",\s*[-\d.]+f,\s*\d+,\s*[\w<>]+,\s*[ND],\s*\w+,\s*k(Slider|Knob|Button),',
                       _read("core/Parameters.cpp"), re.M)
    return dict(zip(names, kinds))


def _load():
    header, rows = _read("editor/EditorLayout.h"), _read("editor/EditorLayout.cpp")
    controls = _controls()
    ids = {name: int(value) for name, value in re.findall(r"\b(k\w+Bitmap) = (\d+)", header)}
    files = {ids[name]: file for name, file in re.findall(r'\{(k\w+Bitmap), "([^"]+)"\}', rows)}
    views = []
    row = re.compile(r'\{"(\w+)",\s*k(\w+),\s*\{(\d+), (\d+), (\d+), (\d+)\},\s*([\w:]+),\s*(\w+)\}')
    for name, kind, l, t, r, b, tag, bitmap in row.findall(rows):
        if kind == "Control":
            kind = controls[tag]
        views.append(View(name, kind, (int(l), int(t), int(r), int(b)), tag, ids.get(bitmap, 0)))
    panel = tuple(int(v) for v in re.search(r"kAboutPanel\((\d+), (\d+), (\d+), (\d+)\)", rows).groups())
    return ids, files, views, panel


BITMAP_IDS, BITMAP_FILES, VIEWS, ABOUT_PANEL = _load()
BY_NAME = {v.name: v for v in VIEWS}


def rect(name):
    return BY_NAME[name].rect


def union(*names):
    rs = [rect(n) for n in names]
    return (min(r[0] for r in rs), min(r[1] for r in rs), max(r[2] for r in rs), max(r[3] for r in rs))


def of_kind(kind):
    return [v for v in VIEWS if v.kind == kind]


def check():
    """The resource script and the build's bitmap list against the table."""
    faults = []
    rc = dict((int(i), f) for i, f in re.findall(r'^(\d+) BITMAP "bmp/([^"]+)"', _read("resources/bitmaps.rc"), re.M))
    if rc != BITMAP_FILES:
        faults.append(f"resources/bitmaps.rc lists {sorted(rc.items())}, the layout {sorted(BITMAP_FILES.items())}")
    listed = re.search(r"set\(TAV_BITMAPS(.*?)\)", _read("resources/CMakeLists.txt"), re.S).group(1).split()
    if sorted(f + ".bmp" for f in listed) != sorted(BITMAP_FILES.values()):
        faults.append(f"resources/CMakeLists.txt lists {listed}, the layout {sorted(BITMAP_FILES.values())}")
    if len(_controls()) != 23:
        faults.append(f"{len(_controls())} parameter rows read, 23 expected: a row no longer matches the form")
    if len(VIEWS) != 60:
        faults.append(f"{len(VIEWS)} layout rows read, 60 expected: a row no longer matches the form")
    for fault in faults:
        print("layout:", fault, file=sys.stderr)
    if not faults:
        print(f"layout: {len(VIEWS)} views and {len(BITMAP_FILES)} pictures agree with the resource lists")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(check() if sys.argv[1:] == ["--check"] else 2)
