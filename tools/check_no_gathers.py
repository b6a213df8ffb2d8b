#!/usr/bin/env python3
"""Fails when the machine code of a built library holds an AVX2 or AVX-512 gather.

A gather costs several times the plain loads it stands for on many processors (tens of cycles
for four lanes, more with microcode mitigations), so the audio path reads its tables with plain
loads; a compiler's auto-vectoriser or a new kernel may bring one back unnoticed. The check
lists the functions that use one.

Usage: check_no_gathers.py OBJDUMP FILE...
"""
import re
import subprocess
import sys

GATHER = re.compile(r"\bv(p?gather|gatherpf)\w*\b")
FUNCTION = re.compile(r"^[0-9a-f]+ <(.*)>:$")


def gathers(objdump, path):
    text = subprocess.run([objdump, "-d", "-C", "--no-show-raw-insn", path], check=True, capture_output=True,
                          text=True).stdout
    found, function = {}, "?"
    for line in text.splitlines():
        m = FUNCTION.match(line)
        if m:
            function = m.group(1)
        elif GATHER.search(line):
            found[function] = found.get(function, 0) + 1
    return found


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    bad = False
    for path in argv[2:]:
        for function, count in sorted(gathers(argv[1], path).items()):
            print(f"{path}: {count} gather(s) in {function}")
            bad = True
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
