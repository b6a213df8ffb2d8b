#!/usr/bin/python3
"""The manual's generated tables, from the build itself, so that they stay true:

- presets: each factory preset rendered over the demo material (`tavl demo`'s input) with
  `tavl render --report json`: the output's integrated loudness (EBU R128) and its change from
  the input's, and the output's true peak;
- lv2-ports: the stereo plug-in's control ports as lv2info reads them from the bundle, with the
  unit its descriptions give each (read with sordi).

The editor pictures that the README and the documents in docs/ caption with the command that
draws them ("drawn by `tavl snapshot docs/NAME.png OPTIONS`") are checked too: --check fails
when a picture is not what the command draws now, --write draws it again.

Each table stands in docs/MANUAL.md between `<!-- generated: NAME -->` and `<!-- end: NAME -->`.
--write FILE puts them there; --check FILE fails (exit 1) when the document's loudness and peak
figures are more than 0.1 LU or dB from the new ones, or its port table differs.

Usage: tools/manual_figures.py --tavl TAVL --bundle BUNDLE (--write FILE | --check FILE)
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

URI = "http://www.tav-audio.invalid/lv2/lustrance/stereo"
PRESETS = 11
TOLERANCE = 0.1


def run(command, **kwargs):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True,
                          timeout=300, **kwargs)
    if done.returncode != 0:
        sys.exit("manual_figures.py: %s failed (exit %d): %s" % (" ".join(command), done.returncode,
                                                                   done.stderr.strip()))
    return done.stdout


def figure(value):
    return "-oo" if value is None else "%+.1f" % value


def preset_table(tavl):
    with tempfile.TemporaryDirectory() as work:
        run([tavl, "demo", work])
        source = os.path.join(work, "demo-input.wav")
        names = [p["name"] for p in json.loads(run([tavl, "info", "--json"]))["programs"]]
        rows, input_lufs, input_peak = [], None, None
        for program in range(PRESETS):
            report = json.loads(run([tavl, "render", source, os.path.join(work, "out.wav"), "--force", "--program",
                                     str(program), "--report", "json"]))
            loudness = report["loudness"]
            input_lufs, input_peak = loudness["input"]["integrated_lufs"], loudness["input"]["true_peak_dbtp"]
            out = loudness["output"]
            rows.append((program, names[program], out["integrated_lufs"] - input_lufs,
                         out["integrated_lufs"], out["true_peak_dbtp"]))
    lines = ["| # | preset | loudness change (LU) | loudness (LUFS) | true peak (dBTP) |", "|---|---|---|---|---|",
             "| | the demo material, unprocessed | | %.1f | %s |" % (input_lufs, figure(input_peak))]
    for program, name, change, lufs, peak in rows:
        lines.append("| %d | %s | %s | %.1f | %s |" % (program, name, figure(change), lufs, figure(peak)))
    return lines


UNITS = "http://lv2plug.in/ns/extensions/units#"
STANDARD_UNITS = {"db": "dB", "hz": "Hz", "khz": "kHz", "pc": "%", "coef": "", "s": "s", "ms": "ms", "frame": "frames",
                  "oct": "oct", "bpm": "BPM", "semitone12TET": "semitones", "cent": "cents"}


def port_units(bundle):
    """Each port symbol's unit as the bundle's descriptions give it (sordi reads them)."""
    triples = []
    for name in sorted(os.listdir(bundle)):
        if name.endswith(".ttl"):
            path = os.path.abspath(os.path.join(bundle, name))
            for line in run(["sordi", path, "file://" + path]).splitlines():
                m = re.match(r'^(\S+) <([^>]+)> (<[^>]+>|_:\S+|"(?:[^"\\]|\\.)*")', line)
                if m:
                    triples.append((m.group(1), m.group(2), m.group(3)))
    symbols = {s: o.strip('"') for s, p, o in triples if p == "http://lv2plug.in/ns/lv2core#symbol"}
    unit_symbols = {s.strip("<>"): o.strip('"') for s, p, o in triples if p == UNITS + "symbol"}
    units = {}
    for s, p, o in triples:
        if p == UNITS + "unit" and s in symbols:
            uri = o.strip("<>")
            units.setdefault(symbols[s], unit_symbols.get(uri, STANDARD_UNITS.get(uri[len(UNITS):], uri.rsplit("#", 1)[-1])
                                                          if uri.startswith(UNITS) else uri.rsplit("#", 1)[-1]))
    return units


def port_table(bundle):
    units = port_units(bundle)
    env = dict(os.environ, LV2_PATH=os.path.dirname(os.path.abspath(bundle)))
    text = run(["lv2info", URI], env=env)
    ports = []
    for block in re.split(r"\n\tPort \d+:\n", text)[1:]:
        fields = dict(re.findall(r"^\t\t(\w[\w ]*?):\s+(.*)$", block, re.M))
        types = re.findall(r"lv2core#(\w+)", block.split("Symbol:")[0])
        if "ControlPort" not in types:
            continue
        symbol = fields.get("Symbol", "")
        ports.append((symbol, fields.get("Name", ""), "in" if "InputPort" in types else "out", units.get(symbol, ""),
                      fields.get("Minimum", ""), fields.get("Maximum", ""), fields.get("Default", "")))
    lines = ["| symbol | name | direction | unit | minimum | maximum | default |", "|---|---|---|---|---|---|---|"]
    lines += ["| `%s` | %s | %s | %s | %s | %s | %s |" % p for p in ports]
    return lines


SNAPSHOT = re.compile(r"drawn by `tavl snapshot (docs/[\w.-]+\.png)((?: [^`]*)?)`")


def snapshots(root):
    """(picture path, tavl snapshot options) of every captioned editor picture."""
    documents = [os.path.join(root, "README.md")] + sorted(
        os.path.join(root, "docs", f) for f in os.listdir(os.path.join(root, "docs")) if f.endswith(".md"))
    found = {}
    for document in documents:
        for picture, options in SNAPSHOT.findall(open(document, encoding="utf-8").read()):
            found[os.path.join(root, picture)] = options.split()
    return sorted(found.items())


def check_snapshots(tavl, root, write):
    problems = []
    with tempfile.TemporaryDirectory() as work:
        for picture, options in snapshots(root):
            drawn = os.path.join(work, os.path.basename(picture))
            run([tavl, "snapshot", drawn] + options)
            if write:
                os.replace(drawn, picture)
            elif not os.path.exists(picture) or open(picture, "rb").read() != open(drawn, "rb").read():
                problems.append("%s is not what `tavl snapshot %s %s` draws now"
                                % (os.path.relpath(picture, root), os.path.relpath(picture, root), " ".join(options)))
    return problems


def replace_block(document, name, lines):
    pattern = re.compile(r"(<!-- generated: %s -->\n)(.*?)(<!-- end: %s -->)" % (name, name), re.S)
    if not pattern.search(document):
        sys.exit("manual_figures.py: no '<!-- generated: %s -->' ... '<!-- end: %s -->' in the document" % (name, name))
    return pattern.sub(lambda m: m.group(1) + "\n".join(lines) + "\n" + m.group(3), document)


def block(document, name):
    m = re.search(r"<!-- generated: %s -->\n(.*?)<!-- end: %s -->" % (name, name), document, re.S)
    return m.group(1).rstrip("\n").split("\n") if m and m.group(1).strip() else []


def numbers(line):
    return [None if n == "-oo" else float(n) for n in re.findall(r"-oo|[-+]?\d+\.\d+", line)]


def compare_presets(old, new):
    problems = []
    if len(old) != len(new):
        return ["the preset table has %d lines, the build gives %d" % (len(old), len(new))]
    for a, b in zip(old, new):
        labels_a, labels_b = re.sub(r"-oo|[-+]?\d+\.\d+", "#", a), re.sub(r"-oo|[-+]?\d+\.\d+", "#", b)
        na, nb = numbers(a), numbers(b)
        if labels_a != labels_b or len(na) != len(nb) or any(
                (x is None) != (y is None) or (x is not None and abs(x - y) > TOLERANCE + 1e-9) for x, y in zip(na, nb)):
            problems.append("document: %s\n  build:    %s" % (a, b))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tavl", required=True)
    parser.add_argument("--bundle", required=True)
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--write")
    group.add_argument("--check")
    args = parser.parse_args()
    path = args.write or args.check
    document = open(path, encoding="utf-8").read()
    # The repository root: the manual is docs/MANUAL.md in it.
    root = os.path.dirname(os.path.dirname(os.path.abspath(path)))
    presets, ports = preset_table(args.tavl), port_table(args.bundle)
    if args.write:
        document = replace_block(replace_block(document, "presets", presets), "lv2-ports", ports)
        with open(path, "w", encoding="utf-8") as f:
            f.write(document)
        check_snapshots(args.tavl, root, write=True)
        print("manual_figures.py: wrote the preset and LV2 port tables into %s and drew the editor pictures" % path)
        return 0
    problems = compare_presets(block(document, "presets"), presets) + check_snapshots(args.tavl, root, write=False)
    if block(document, "lv2-ports") != ports:
        problems.append("the LV2 port table differs from the bundle's:\n" + "\n".join(ports))
    if problems:
        print("FAILED: %s is out of date (tools/manual_figures.py --write %s regenerates it):\n%s"
              % (path, path, "\n".join(problems)))
        return 1
    print("PASSED: the preset figures within %.1f LU/dB of a new render, the LV2 port table as the bundle's, "
          "the editor pictures as tavl draws them" % TOLERANCE)
    return 0


if __name__ == "__main__":
    sys.exit(main())
