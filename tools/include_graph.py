#!/usr/bin/env python3
"""The folder graph of the project's own #include lines, and the rule it must keep.

Every quoted #include names its file from the repository root ("engine/TrebleEngine.h"), and
each folder-to-folder arrow is recorded. The check fails on an include that does not name a
file of the tree that way (generated files and system headers use angle brackets), on a cycle,
and on an arrow that leaves a lower layer towards a higher one:

    numeric  <- core  <- engine <- effect (the effect without a plug-in format)
    window   <- toolkit <- controls <- editor   (the editor also on core and resources)
    vst (the VST 2 layer: binary interface, effect and editor bases) on core and toolkit
    shell (the VST 2 adapter) and lv2 on effect and the rest; cli, host, tests, fuzz and bench
    sit above what they use.

Usage: include_graph.py [--root DIR] [--dot] [--check]
"""
import argparse
import os
import re
import sys
from collections import defaultdict

SOURCE_DIRS = ["numeric", "core", "engine", "effect", "shell", "editor", "controls", "resources", "vst", "toolkit",
               "window", "host", "cli", "lv2", "fuzz", "tests", "bench"]
SUFFIXES = (".h", ".hpp", ".cpp", ".c", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

# What each folder may never reach, directly or through another folder.
FORBIDDEN = {
    "numeric": {"core", "engine", "effect", "shell", "editor", "controls", "resources", "vst", "toolkit", "window", "lv2"},
    "core": {"engine", "effect", "shell", "editor", "controls", "resources", "vst", "toolkit", "window", "lv2"},
    "engine": {"effect", "shell", "editor", "controls", "resources", "vst", "toolkit", "window", "lv2"},
    "toolkit": {"core", "engine", "effect", "shell", "editor", "controls", "resources", "vst", "lv2"},
    "window": {"core", "engine", "effect", "shell", "editor", "controls", "resources", "vst", "toolkit", "lv2"},
    "controls": {"core", "engine", "effect", "shell", "editor", "resources", "vst", "lv2"},
    "resources": {"engine", "effect", "shell", "editor", "controls", "vst", "toolkit", "lv2"},
    "editor": {"shell", "vst", "lv2", "engine", "effect"},
    "effect": {"shell", "editor", "controls", "resources", "vst", "toolkit", "window", "lv2"},
    "vst": {"engine", "effect", "shell", "editor", "controls", "resources", "lv2"},
}
# Nothing that goes into the plug-in reaches the hosts, tools and tests above it.
ABOVE = {"host", "cli", "tests", "fuzz", "bench"}
for product in ("numeric", "core", "engine", "effect", "shell", "editor", "controls", "resources", "vst", "toolkit",
                "window", "lv2"):
    FORBIDDEN[product] = FORBIDDEN.get(product, set()) | ABOVE


def top(path):
    return path.split("/", 1)[0]


def scan(root):
    files = []
    for d in SOURCE_DIRS:
        base = os.path.join(root, d)
        for dirpath, _, names in os.walk(base):
            for n in names:
                if n.endswith(SUFFIXES):
                    files.append(os.path.relpath(os.path.join(dirpath, n), root).replace(os.sep, "/"))
    edges = defaultdict(set)  # (from, to) -> examples
    unresolved = []
    for f in files:
        with open(os.path.join(root, f), encoding="utf-8", errors="replace") as fh:
            text = fh.read()
        for inc in INCLUDE.findall(text):
            if inc in files:
                target = inc
            else:
                unresolved.append((f, inc))  # not named from the root, or not in the tree
                continue
            a, b = top(f), top(target)
            if a != b:
                edges[(a, b)].add(f"{f} -> {target}")
    return edges, unresolved


def reach(edges):
    out = defaultdict(set)
    for a, b in edges:
        out[a].add(b)
    closure = {}
    for start in list(out):
        seen, stack = set(), [start]
        while stack:
            for n in out.get(stack.pop(), ()):
                if n not in seen:
                    seen.add(n)
                    stack.append(n)
        closure[start] = seen
    return out, closure


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    ap.add_argument("--dot", action="store_true", help="print the graph in dot form")
    ap.add_argument("--check", action="store_true", help="fail on a cycle or a wrong-way arrow")
    args = ap.parse_args()
    edges, unresolved = scan(os.path.abspath(args.root))
    out, closure = reach(edges)

    if args.dot:
        print("digraph folders {")
        for a, b in sorted(edges):
            print(f'  "{a}" -> "{b}";')
        print("}")
    else:
        for a in sorted(out):
            print(f"{a} -> {' '.join(sorted(out[a]))}")

    if not args.check:
        return 0
    faults = [f"{f}: #include \"{inc}\" does not name a file from the repository root" for f, inc in unresolved]
    for a, seen in sorted(closure.items()):
        if a in seen:
            faults.append(f"cycle through {a}")
    for (a, b), examples in sorted(edges.items()):
        for via in [b] + sorted(closure.get(b, ())):
            if via in FORBIDDEN.get(a, ()):
                faults.append(f"{a} must not reach {via} (arrow {a} -> {b}: {sorted(examples)[0]})")
                break
    for f in faults:
        print("include rule broken:", f, file=sys.stderr)
    if not faults:
        print("include graph: no cycle, no wrong-way arrow")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
