#!/usr/bin/python3
"""The LV2 bundle in the LV2 tools that Debian ships.

  --case validate  lv2_validate on the bundle's descriptions: no error, no warning
  --case info      lv2info lists both plug-ins with every port, and lv2ls finds them
  --case apply     lv2apply renders the test signal through both plug-ins, with the default
                   values and with every preset (its port values as lv2apply's -c settings);
                   each render must be the VST 2 build's render through our own host, bit for
                   bit: the stereo plug-in against both inputs connected, the mono one against
                   the second input unconnected, at the same rate and in the same blocks (one
                   frame: lv2apply runs the plug-in frame by frame). lv2apply does not make good
                   the plug-in's delay and our host does: the file given to lv2apply carries
                   the longest delay's worth of silence more, and its render is compared from
                   the delay our host reports on
  --case bench     lv2bench runs both plug-ins
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "daw"))
import run_daw_test as daw  # noqa: E402  (the test signal, WAV reading and the reference host's steps)

BASE = "http://www.tav-audio.invalid/lv2/lustrance"
PLUGINS = {"stereo": BASE + "/stereo", "mono": BASE + "/mono"}
PROGRAM_NAMES = daw.PROGRAM_NAMES[:11]
RATE = 48000
LONGEST_DELAY = 255  # the hiss remover's lookahead
EFF_SET_SAMPLE_RATE, EFF_SET_BLOCK_SIZE, EFF_MAINS_CHANGED, EFF_SET_PROGRAM = 10, 11, 12, 2


class Failure(Exception):
    pass


def run(command, env=None, timeout=120):
    done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          universal_newlines=True, timeout=timeout)
    return done.returncode, done.stdout


def lv2_env(bundle):
    env = dict(os.environ)
    env["LV2_PATH"] = os.path.dirname(os.path.abspath(bundle))
    return env


def ttl_files(bundle):
    return [os.path.join(bundle, f) for f in ("manifest.ttl", "tav-lustrance.ttl", "presets.ttl")]


def case_validate(args):
    rc, out = run(["lv2_validate"] + ttl_files(args.bundle))
    print(out.strip().splitlines()[-1] if out.strip() else "(no output)")
    problems = [line for line in out.splitlines() if line.startswith(("error", "warning"))]
    if rc != 0 or problems or not re.search(r"Found 0 errors", out):
        raise Failure("lv2_validate (exit %d):\n%s" % (rc, out))


def case_info(args):
    env = lv2_env(args.bundle)
    rc, listed = run(["lv2ls"], env)
    if rc != 0 or sorted(listed.split()) != sorted(PLUGINS.values()):
        raise Failure("lv2ls lists %r" % listed)
    for kind, uri in PLUGINS.items():
        rc, out = run(["lv2info", uri], env)
        if rc != 0:
            raise Failure("lv2info %s failed:\n%s" % (uri, out))
        ports = re.findall(r"^\tPort (\d+):", out, re.M)
        expected = 23 + 3 + (2 if kind == "mono" else 4)
        if [int(p) for p in ports] != list(range(expected)):
            raise Failure("lv2info shows ports %s for the %s plug-in, not 0..%d" % (ports, kind, expected - 1))
        symbols = re.findall(r"^\t\tSymbol:\s+(\S+)", out, re.M)
        names = re.findall(r"^\t\tName:\s+(.+)$", out, re.M)
        if names[:23] != daw.PARAM_NAMES:
            raise Failure("the %s plug-in's first 23 port names are %s" % (kind, names[:23]))
        presets = re.findall(r"^\t {9}(\S.*)$", out.split("Presets:")[1].split("Port 0:")[0], re.M)
        if sorted(presets) != sorted(PROGRAM_NAMES):
            raise Failure("lv2info shows presets %s for the %s plug-in" % (presets, kind))
        if "Has latency:       yes, reported by port 25" not in out:
            raise Failure("lv2info does not see the latency port of the %s plug-in" % kind)
        print("%s: %d ports (%s ... %s), %d presets" % (kind, len(ports), symbols[0], symbols[-1], len(presets)))


def preset_values(bundle):
    """Port values of each preset, by label, from the bundle's own description."""
    text = open(os.path.join(bundle, "presets.ttl")).read()
    presets = {}
    for block in text.split("\ta pset:Preset ;")[1:]:
        applies = re.search(r"lv2:appliesTo <([^>]+)>", block).group(1)
        label = re.search(r'rdfs:label "([^"]*)"', block).group(1)
        values = re.findall(r'lv2:symbol "([^"]+)" ;\s*pset:value (\S+)', block)
        presets[(applies, label)] = [(s, v) for s, v in values]
    return presets


def write_wav(path, channels, samples):
    data = struct.pack("<%df" % len(samples), *samples)
    fmt = struct.pack("<HHIIHH", 3, channels, RATE, RATE * 4 * channels, 4 * channels, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)


def reference_render(args, work, name, program, mono, left, right):
    """Our host: the VST 2 build at the same rate, one-frame blocks, the program chosen after the
    rate is set (as a host restoring a session does), then switched on."""
    steps = ["host pin1=%d latency=0 blocksize=1 rate=%d" % (0 if mono else 1, RATE), "create",
             "dispatch %d 0 0 %s" % (EFF_SET_SAMPLE_RATE, float.hex(float(RATE))),
             "dispatch %d 0 1 0x0.0p+0" % EFF_SET_BLOCK_SIZE,
             "dispatch %d 0 %d 0x0.0p+0" % (EFF_SET_PROGRAM, program),
             "dispatch %d 0 1 0x0.0p+0" % EFF_MAINS_CHANGED,
             "render 1"]
    frames, _, latency = daw.run_reference(args.reference, args.plugin, steps, work, name)
    return (frames[0::2] if mono else frames), latency


def compare(kind, label, got, expected):
    if len(got) != len(expected):
        raise Failure("%s %s: lv2apply wrote %d samples, our host %d" % (kind, label, len(got), len(expected)))
    differing = [i for i in range(len(got)) if daw.bits(got[i]) != daw.bits(expected[i])]
    if differing:
        i = differing[0]
        raise Failure("%s %s: %d of %d samples differ; first at sample %d: lv2apply %r, our host %r"
                      % (kind, label, len(differing), len(got), i, got[i], expected[i]))


def case_apply(args):
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    env = lv2_env(args.bundle)
    left, right = daw.make_signal()
    daw.write_frames(os.path.join(work, "input.f32"), left, right)
    stereo_wav, mono_wav = os.path.join(work, "stereo.wav"), os.path.join(work, "mono.wav")
    tail = [0.0] * LONGEST_DELAY
    write_wav(stereo_wav, 2, [s for frame in zip(left + tail, right + tail) for s in frame])
    write_wav(mono_wav, 1, left + tail)
    presets = preset_values(args.bundle)

    checked = 0
    for kind, uri in PLUGINS.items():
        mono = kind == "mono"
        for program, label in [(0, "(default)")] + list(enumerate(PROGRAM_NAMES)):
            settings = [] if label == "(default)" else presets[(uri, label)]
            out = os.path.join(work, "%s-%d%s.wav" % (kind, program, "d" if not settings else ""))
            command = ["lv2apply", "-i", mono_wav if mono else stereo_wav, "-o", out]
            for symbol, value in settings:
                command += ["-c", symbol, value]
            rc, text = run(command + [uri], env)
            if rc != 0:
                raise Failure("lv2apply %s %s failed (exit %d): %s" % (kind, label, rc, text))
            channels, rate, got = daw.read_float_wav(out)
            if channels != (1 if mono else 2) or rate != RATE:
                raise Failure("lv2apply wrote %d channels at %d Hz" % (channels, rate))
            expected, latency = reference_render(args, work, "%s-%d" % (kind, program), program, mono, left, right)
            channels = 1 if mono else 2
            compare(kind, label, got[latency * channels:][:len(expected)], expected)
            checked += 1
    print("%d renders bit-identical to our host's (%d frames each)" % (checked, len(left)))


def case_bench(args):
    env = lv2_env(args.bundle)
    for kind, uri in PLUGINS.items():
        rc, out = run(["lv2bench", "-b", "512", "-n", "48000", uri], env)
        lines = [line for line in out.splitlines() if uri in line]
        if rc != 0 or not lines:
            raise Failure("lv2bench %s (exit %d):\n%s" % (kind, rc, out))
        print("%s: %s" % (kind, lines[-1].strip()))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--case", required=True, choices=("validate", "info", "apply", "bench"))
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--plugin", help="the VST 2 library")
    parser.add_argument("--reference", help="the reference host (daw_render_reference)")
    parser.add_argument("--work", default="work")
    args = parser.parse_args()
    {"validate": case_validate, "info": case_info, "apply": case_apply, "bench": case_bench}[args.case](args)
    print("PASSED")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print("FAILED: %s" % failure)
        sys.exit(1)
