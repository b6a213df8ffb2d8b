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
                   the delay our host reports on. Then a table of port values (the range ends,
                   values between that no readout shows exactly, values beyond the ranges): each
                   render must be the VST 2 build's at the normalised values lv2_port_map gives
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
PORT_NAMES = ["Threshold", "Minimum frequency", "Speed", "Attenuation", "Transient slope", "High damping",
              "Boost ratio", "Transients", "Enhancer slope", "Enhance", "Harmonics frequency", "Harmonics Q",
              "Drive", "First out", "Harmonics", "Saturation", "Output", "Process", "Process harmonics",
              "Process enhancer", "Process transients", "Process hiss remover", "Stereo/mono"]
SYMBOLS = ["thresh", "min_freq", "speed", "noise_atten", "slope", "tran_damp", "boost", "transients", "enh_slope",
           "enhance_s", "freq", "q", "drive", "first_out", "harmonics", "saturation", "output", "process",
           "process_harm", "process_enh", "process_tran", "process_hiss", "stereo_mono"]
APPLY_ORDER = [10, 11, 6, 0, 2, 4, 7, 3, 5, 12, 13, 14, 9, 8, 1, 15, 16, 17, 18, 19, 20, 21, 22]
# Port settings beyond the presets, each a render: the lowest ends, the highest ends, values
# between that no readout shows exactly, and values beyond the ranges (limited to their ends).
PORT_TABLE = [
    ("lowest", {"thresh": -96.3296, "min_freq": 500, "speed": 0, "noise_atten": -60, "slope": 0, "tran_damp": 0,
                "boost": 1, "transients": -60, "enh_slope": 0, "enhance_s": 0, "freq": 500, "q": 0.25, "drive": 0,
                "first_out": 0, "harmonics": -60, "output": -30.103}),
    ("highest", {"thresh": 0, "min_freq": 15000, "speed": 100, "noise_atten": 0, "slope": 12, "tran_damp": 100,
                 "boost": 2, "transients": 18.0618, "enh_slope": 6, "enhance_s": 100, "freq": 16000, "q": 5,
                 "drive": 115.99999, "first_out": 100, "harmonics": 12.0412, "output": 6.0206}),
    ("between", {"thresh": -40.037, "min_freq": 1234.567, "speed": 33.3333, "noise_atten": -59.99, "slope": 7.77777,
                 "tran_damp": 0.01, "boost": 1.99999, "transients": 17.55, "enh_slope": 5.99999, "enhance_s": 99.99,
                 "freq": 15999.9, "q": 4.32101, "drive": 0.123, "first_out": 12.3456, "harmonics": -0.04,
                 "output": -6.02, "saturation": 0}),
    ("beyond", {"thresh": 12, "min_freq": 0.5, "speed": -5, "noise_atten": 1e30, "slope": 24, "tran_damp": 150,
                "boost": 0, "transients": 1e30, "enh_slope": -1, "enhance_s": 1e9, "freq": 0.5, "q": 0, "drive": 191.64,
                "first_out": -20, "harmonics": 1e30, "output": 40, "saturation": 0.25, "stereo_mono": 7}),
]
RATE = 48000
LONGEST_DELAY = 255  # the hiss remover's lookahead
EFF_SET_SAMPLE_RATE, EFF_SET_BLOCK_SIZE, EFF_MAINS_CHANGED, EFF_SET_PROGRAM = 10, 11, 12, 2


class Failure(Exception):
    pass


def run(command, env=None, timeout=120):
    done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          universal_newlines=True, timeout=timeout)
    return done.returncode, done.stdout


SYSTEM_LV2 = "/usr/lib/lv2"


def lv2_env(bundle, work):
    """The bundle's folder and the system's vocabulary bundles (those that describe no plug-in),
    from which lilv knows the plug-in classes; linked one by one into a folder of their own,
    since the system's LV2 folder may hold an installed copy of this bundle, whose descriptions
    lilv would mix with ours."""
    vocabularies = os.path.join(os.path.abspath(work), "vocabularies")
    shutil.rmtree(vocabularies, ignore_errors=True)
    os.makedirs(vocabularies)
    for name in sorted(os.listdir(SYSTEM_LV2)) if os.path.isdir(SYSTEM_LV2) else []:
        manifest = os.path.join(SYSTEM_LV2, name, "manifest.ttl")
        if os.path.isfile(manifest) and "lv2:Plugin" not in open(manifest, errors="replace").read():
            os.symlink(os.path.join(SYSTEM_LV2, name), os.path.join(vocabularies, name))
    env = dict(os.environ)
    env["LV2_PATH"] = os.path.dirname(os.path.abspath(bundle)) + ":" + vocabularies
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
    os.makedirs(args.work, exist_ok=True)
    env = lv2_env(args.bundle, args.work)
    rc, listed = run(["lv2ls"], env)
    if rc != 0 or sorted(listed.split()) != sorted(PLUGINS.values()):
        raise Failure("lv2ls lists %r" % listed)
    for kind, uri in PLUGINS.items():
        rc, out = run(["lv2info", uri], env)
        if rc != 0:
            raise Failure("lv2info %s failed:\n%s" % (uri, out))
        ports = re.findall(r"^\tPort (\d+):", out, re.M)
        expected = 23 + 4 + (2 if kind == "mono" else 4)
        if [int(p) for p in ports] != list(range(expected)):
            raise Failure("lv2info shows ports %s for the %s plug-in, not 0..%d" % (ports, kind, expected - 1))
        symbols = re.findall(r"^\t\tSymbol:\s+(\S+)", out, re.M)
        names = re.findall(r"^\t\tName:\s+(.+)$", out, re.M)
        if names[:23] != PORT_NAMES:
            raise Failure("the %s plug-in's first 23 port names are %s" % (kind, names[:23]))
        audio = ["In", "Out"] if kind == "mono" else ["Left in", "Right in", "Left out", "Right out"]
        if names[27:] != audio:
            raise Failure("the %s plug-in's audio ports are named %s" % (kind, names[27:]))
        if "Class:             Spectral Plugin" not in out:
            raise Failure("lv2info gives the %s plug-in no spectral class:\n%s" % (kind, out))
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


def reference_render(args, work, name, program, mono, left, right, params=()):
    """Our host: the VST 2 build at the same rate, one-frame blocks, the program chosen after the
    rate is set (as a host restoring a session does), then `params` (index, normalised value)
    set, then switched on."""
    steps = ["host pin1=%d latency=0 blocksize=1 rate=%d" % (0 if mono else 1, RATE), "create",
             "dispatch %d 0 0 %s" % (EFF_SET_SAMPLE_RATE, float.hex(float(RATE))),
             "dispatch %d 0 1 0x0.0p+0" % EFF_SET_BLOCK_SIZE,
             "dispatch %d 0 %d 0x0.0p+0" % (EFF_SET_PROGRAM, program)]
    steps += ["param %d %s" % (index, float.hex(value)) for index, value in params]
    steps += ["dispatch %d 0 1 0x0.0p+0" % EFF_MAINS_CHANGED,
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
    env = lv2_env(args.bundle, work)
    left, right = daw.make_signal()
    daw.write_frames(os.path.join(work, "input.f32"), left, right)
    stereo_wav, mono_wav = os.path.join(work, "stereo.wav"), os.path.join(work, "mono.wav")
    tail = [0.0] * LONGEST_DELAY
    write_wav(stereo_wav, 2, [s for frame in zip(left + tail, right + tail) for s in frame])
    write_wav(mono_wav, 1, left + tail)
    presets = preset_values(args.bundle)

    def check(kind, label, name, settings, program, params=()):
        """lv2apply with the port settings against our host with the program and parameters."""
        mono = kind == "mono"
        out = os.path.join(work, "%s-%s.wav" % (kind, name))
        command = ["lv2apply", "-i", mono_wav if mono else stereo_wav, "-o", out]
        for symbol, value in settings:
            command += ["-c", symbol, value]
        rc, text = run(command + [PLUGINS[kind]], env)
        if rc != 0:
            raise Failure("lv2apply %s %s failed (exit %d): %s" % (kind, label, rc, text))
        channels, rate, got = daw.read_float_wav(out)
        if channels != (1 if mono else 2) or rate != RATE:
            raise Failure("lv2apply wrote %d channels at %d Hz" % (channels, rate))
        expected, latency = reference_render(args, work, "%s-%s" % (kind, name), program, mono, left, right, params)
        compare(kind, label, got[latency * channels:][:len(expected)], expected)

    checked = 0
    for kind, uri in PLUGINS.items():
        for program, label in [(0, "(default)")] + list(enumerate(PROGRAM_NAMES)):
            settings = [] if label == "(default)" else presets[(uri, label)]
            check(kind, label, "%d%s" % (program, "d" if not settings else ""), settings, program)
            checked += 1
        # The port table, against the normalised values the plug-in derives from it.
        for label, ports in PORT_TABLE:
            settings = [(symbol, repr(float(value))) for symbol, value in ports.items()]
            params = [(index, normalised(args.port_map, index, float(ports[SYMBOLS[index]])))
                      for index in APPLY_ORDER
                      if SYMBOLS[index] in ports and not (kind == "mono" and SYMBOLS[index] == "stereo_mono")]
            check(kind, label, label, settings, 0, params)
            checked += 1
    print("%d renders bit-identical to our host's (%d frames each)" % (checked, len(left)))


def normalised(port_map, index, value):
    out = subprocess.run([port_map, "normalised", str(index), repr(value)], stdout=subprocess.PIPE,
                         universal_newlines=True, check=True).stdout
    return float.fromhex(out.strip())


def case_bench(args):
    os.makedirs(args.work, exist_ok=True)
    env = lv2_env(args.bundle, args.work)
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
    parser.add_argument("--port-map", help="lv2_port_map, the plug-in's port mapping")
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
