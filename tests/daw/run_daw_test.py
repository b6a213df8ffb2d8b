#!/usr/bin/python3
"""Renders a test signal through the plug-in inside headless Ardour 7 and through our own
host, and requires the two renders to be the same float samples at lag 0.

Ardour runs a session script (ardour/render_session.lua) on the dummy back end: a stereo bus
holding a Lua source that plays the signal and then the plug-in, set to a factory preset and a
few parameters through the host, exported to a 32-bit float WAV file. The reference host then
makes the same requests in the same order and renders the same signal in the same blocks.

The plug-in reports a delay (its initialDelay). Ardour reads it from the plug-in's record, works
out the bus's latency from it and, before the export rolls, splits the last cycle to run that
many frames of latency pre-roll. The source plays from the transport position, so the export
holds the plug-in's output as it streams: the test exports the delay's worth of frames beyond the
signal, drops the first ones as a compensating host does, and compares that with the reference
host's compensated render, which has to be aligned by the latency our host reads from the
plug-in. Both must agree on the delay.

--mode traced loads a pass-through plug-in (TraceWrapper.cpp) that logs every request between
Ardour and the plug-in; our host then repeats the logged requests one by one and must get the
same answers, and the names Ardour read must be the plug-in's names. The trace must also show
the plug-in asking Ardour to re-read its parameters when the preset changes the program.

Without ardour7-lua the test fails, unless TAV_ALLOW_NO_DAW=1 (then it exits 77: skipped).
"""
import argparse
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ARDOUR_LUA = os.environ.get("TAV_ARDOUR_LUA", "/usr/bin/ardour7-lua")
ARDOUR_LIB = "/usr/lib/ardour7"
SCANNER = ARDOUR_LIB + "/ardour-vst-scanner"
EXPORT_PRESET = "3d6f1a52-8e0b-4c8e-b3a4-5a9d2f7e1b02"
SKIP = 77

RATE = 48000
BLOCK = 1024
SECONDS = 4
PLUGIN_NAME = "TAV Lustrance"
PRESET = "drums"
PRESET_INDEX = 6
# Parameters set through the host after the preset: (index, value). Output, Thresh, EnhanceS.
PARAMS = [(16, 0.625), (0, 0.3), (9, 0.8)]

PARAM_NAMES = ["Thresh", "MinFreq", "Speed", "NoiseAtten", "Slope", "TranDamp", "Boost", "Trancients",
               "EnhSlope", "EnhanceS", "Freq", "Q", "Drive", "FirstOut", "Harmonics", "Saturation", "Output",
               "Process", "ProcessHarm", "ProcessEnh", "ProcessTran", "ProcessHiss", "StereoMono"]
PROGRAM_NAMES = ["Universal1", "Universal2", "acc guitar1", "acc guitar2", "vocal1", "vocal2", "drums", "piano",
                 "violino", "mix1", "mix2"] + ["Init"] * 21

# VST 2 opcodes the replay needs by name.
EFF_OPEN, EFF_SET_PROGRAM = 0, 2
EFF_GET_PARAM_LABEL, EFF_GET_PARAM_DISPLAY, EFF_GET_PARAM_NAME = 6, 7, 8
EFF_SET_SAMPLE_RATE, EFF_SET_BLOCK_SIZE, EFF_MAINS_CHANGED = 10, 11, 12
EFF_GET_PROGRAM_NAME_INDEXED, EFF_BEGIN_SET_PROGRAM, EFF_END_SET_PROGRAM = 29, 67, 68
TEXT_QUERIES = {EFF_GET_PARAM_NAME: "name", EFF_GET_PARAM_LABEL: "label", EFF_GET_PARAM_DISPLAY: "display",
                EFF_GET_PROGRAM_NAME_INDEXED: "program-name"}
# Requests whose pointer argument the effect does not need (or that take none).
NO_POINTER = {0, 2, 3, 9, 10, 11, 12, 26, 35, 49, 52, 56, 58, 67, 68, 71, 72}
# Requests that change the effect's state; the rest only ask.
STATE_CHANGES = {EFF_OPEN, EFF_SET_PROGRAM, EFF_SET_SAMPLE_RATE, EFF_SET_BLOCK_SIZE, EFF_MAINS_CHANGED,
                 EFF_BEGIN_SET_PROGRAM, EFF_END_SET_PROGRAM}
OPCODE_NAMES = {0: "effOpen", 1: "effClose", 2: "effSetProgram", 3: "effGetProgram", 5: "effGetProgramName",
                6: "effGetParamLabel", 7: "effGetParamDisplay", 8: "effGetParamName", 10: "effSetSampleRate",
                11: "effSetBlockSize", 12: "effMainsChanged", 19: "effEditIdle", 26: "effCanBeAutomated",
                29: "effGetProgramNameIndexed", 35: "effGetPlugCategory", 45: "effGetEffectName",
                47: "effGetVendorString", 48: "effGetProductString", 49: "effGetVendorVersion", 51: "effCanDo",
                52: "effGetTailSize", 56: "effGetParameterProperties", 58: "effGetVstVersion",
                67: "effBeginSetProgram", 68: "effEndSetProgram"}
HOST_OPCODE_NAMES = {0: "audioMasterAutomate", 1: "audioMasterVersion", 4: "audioMasterPinConnected",
                     16: "audioMasterGetSampleRate", 17: "audioMasterGetBlockSize",
                     18: "audioMasterGetInputLatency", 19: "audioMasterGetOutputLatency",
                     42: "audioMasterUpdateDisplay"}
AUDIO_MASTER_UPDATE_DISPLAY = 42


class Failure(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# The test signal: noise bursts, tones and clicks, every value a float inside +-0.9.

def make_signal():
    frames = RATE * SECONDS + BLOCK // 2  # not a whole number of blocks
    state = [0x2545F491]

    def noise():  # xorshift32, the same numbers on every machine
        x = state[0]
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        state[0] = x
        return x / 2147483648.0 - 1.0

    left, right = [], []
    for n in range(frames):
        t = n / RATE
        section = int(t)
        l = r = 0.0
        if section == 0:  # noise bursts of 60 ms every 250 ms, decaying, left and right apart
            phase = t % 0.25
            env = math.exp(-phase * 40.0) if phase < 0.06 else 0.0
            l, r = 0.8 * env * noise(), 0.6 * env * noise()
        elif section == 1:  # tones: a low one left, a bright pair right, a shared 5 kHz
            l = 0.4 * math.sin(2 * math.pi * 220 * t) + 0.2 * math.sin(2 * math.pi * 5000 * t)
            r = 0.3 * math.sin(2 * math.pi * 3100 * t) + 0.2 * math.sin(2 * math.pi * 9000 * t) \
                + 0.2 * math.sin(2 * math.pi * 5000 * t)
        elif section == 2:  # clicks: single samples and 2 ms pulses, alternating sign, every 125 ms
            k, offset = divmod(n - 2 * RATE, RATE // 8)
            sign = 1.0 if k % 2 == 0 else -1.0
            if offset == 0:
                l = r = 0.85 * sign
            elif 2000 <= offset < 2096:
                l, r = 0.5 * sign, -0.5 * sign
            l += 0.001 * noise()  # a floor, so that no block is all zero
            r += 0.001 * noise()
        else:  # everything at once, then a fade
            env = 1.0 - (t - 3.0)
            click = 0.5 if n % 6000 == 0 else 0.0
            l = env * (0.3 * math.sin(2 * math.pi * 440 * t) + 0.2 * noise()) + click
            r = env * (0.3 * math.sin(2 * math.pi * 660 * t) + 0.2 * noise()) - click
        left.append(max(-0.9, min(0.9, l)))
        right.append(max(-0.9, min(0.9, r)))
    left[0] = 0.25  # the first block must not be silent: the trace finds the render by it
    return left, right


def write_frames(path, left, right):
    with open(path, "wb") as f:
        f.write(b"".join(struct.pack("<ff", l, r) for l, r in zip(left, right)))


def read_frames(path):
    data = open(path, "rb").read()
    return list(struct.unpack("<%df" % (len(data) // 4), data))


def read_float_wav(path):
    """Interleaved samples of a 32-bit float WAV file, with its channel count and rate."""
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise Failure("%s is not a WAV file" % path)
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif chunk == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise Failure("%s has no fmt or data chunk" % path)
    tag, channels, rate, _, _, width = fmt
    if tag != 3 or width != 32:
        raise Failure("%s is not 32-bit float (format %d, %d bits)" % (path, tag, width))
    return channels, rate, list(struct.unpack("<%df" % (len(samples) // 4), samples))


def bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


# ---------------------------------------------------------------------------------------------
# Running Ardour.

def tools_missing():
    missing = [p for p in (ARDOUR_LUA, SCANNER) if not os.access(p, os.X_OK)]
    return missing


def backdate(path):
    # Ardour trusts its scan cache only for a plug-in strictly older, in whole seconds.
    then = time.time() - 60
    os.utime(path, (then, then))


def ardour_env(work, extra):
    env = dict(os.environ)
    env.update({
        "HOME": os.path.join(work, "home"),
        "XDG_CONFIG_HOME": os.path.join(work, "config"),
        "XDG_CACHE_HOME": os.path.join(work, "cache"),
        "LXVST_PATH": os.path.join(work, "vst"),
        "LD_LIBRARY_PATH": ARDOUR_LIB,
    })
    env.update(extra)
    return env


def run_logged(command, env, log_path, timeout):
    with open(log_path, "wb") as log:
        try:
            return subprocess.run(command, env=env, stdout=log, stderr=subprocess.STDOUT, timeout=timeout,
                                  cwd=env["HOME"]).returncode
        except subprocess.TimeoutExpired:
            raise Failure("%s did not finish within %d s (log: %s)" % (command[0], timeout, log_path))


def lua_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def render_in_ardour(work, plugin_file, trace_target, lv2_uri=None, params=PARAMS, installed=False):
    """With lv2_uri, plugin_file is the LV2 bundle and Ardour finds it through LV2_PATH. With
    installed, Ardour scans and loads the VST 2 library where it is, its folder as its VST path."""
    for sub in ("home", "vst", "cache", "config/ardour7/scripts", "config/ardour7/export", "export"):
        os.makedirs(os.path.join(work, sub), exist_ok=True)
    shutil.copy(os.path.join(HERE, "ardour", "raw_source.lua"), os.path.join(work, "config/ardour7/scripts"))
    for name in ("tav-float-wav.format", "tav-float-wav.preset"):
        shutil.copy(os.path.join(HERE, "ardour", name), os.path.join(work, "config/ardour7/export"))

    extra = {}
    if trace_target:
        real = os.path.join(work, "real", os.path.basename(trace_target))
        os.makedirs(os.path.dirname(real), exist_ok=True)
        shutil.copy(trace_target, real)
        extra["TAV_TRACE_TARGET"] = real
    if lv2_uri:
        extra["LV2_PATH"] = os.path.dirname(os.path.abspath(plugin_file))
    else:
        scan_vst(work, plugin_file, extra, installed)

    settings = os.path.join(work, "settings.lua")
    with open(settings, "w") as f:
        f.write("return {\n")
        for key, value in (("session_dir", os.path.join(work, "session")), ("input", os.path.join(work, "input.f32")),
                           ("export_dir", os.path.join(work, "export")), ("report", os.path.join(work, "report.txt")),
                           ("plugin_name", lv2_uri or PLUGIN_NAME), ("plugin_type", "LV2" if lv2_uri else "LXVST"),
                           ("preset", PRESET), ("export_preset", EXPORT_PRESET)):
            f.write("  %s = %s,\n" % (key, lua_string(value)))
        f.write("  rate = %d, block = %d, num_params = %d,\n" % (RATE, BLOCK, len(PARAM_NAMES)))
        f.write("  params = { %s },\n" % ", ".join("{ %d, %r }" % p for p in params))
        f.write("}\n")
    run_env = ardour_env(work, dict(extra, TAV_DAW_SETTINGS=settings))
    if trace_target:
        run_env["TAV_TRACE_LOG"] = os.path.join(work, "trace.log")
    shutil.rmtree(os.path.join(work, "session"), ignore_errors=True)
    started = time.time()
    rc = run_logged([ARDOUR_LUA, os.path.join(HERE, "ardour", "render_session.lua")], run_env,
                    os.path.join(work, "ardour.log"), 180)
    report = read_report(os.path.join(work, "report.txt"))
    if rc != 0 or "done" not in report:
        raise Failure("ardour7-lua failed (exit %d): %s (log %s/ardour.log)"
                      % (rc, report.get("error", ["no report"])[0], work))
    print("Ardour rendered in %.1f s" % (time.time() - started))
    return report


def scan_vst(work, plugin_file, extra, in_place=False):
    if in_place:
        installed = os.path.abspath(plugin_file)
        extra["LXVST_PATH"] = os.path.dirname(installed)
    else:
        installed = os.path.join(work, "vst", os.path.basename(plugin_file))
        shutil.copy(plugin_file, installed)
    backdate(installed)
    scan_env = ardour_env(work, dict(extra, TAV_TRACE_LOG=os.path.join(work, "scan-trace.log")))
    rc = run_logged([SCANNER, "-q", "-f", installed], scan_env, os.path.join(work, "scan.log"), 60)
    caches = [os.path.join(dp, f) for dp, _, fs in os.walk(os.path.join(work, "cache")) for f in fs
              if f.endswith(".v2i")]
    if rc != 0 or not caches:
        raise Failure("the VST scanner failed (exit %d, log %s/scan.log)" % (rc, work))
    cache_text = open(caches[0]).read()
    if 'name="%s"' % PLUGIN_NAME not in cache_text:
        raise Failure("the scan cache does not name %s:\n%s" % (PLUGIN_NAME, cache_text))


def read_report(path):
    report = {}
    if os.path.exists(path):
        for line in open(path):
            key, _, value = line.rstrip("\n").partition(" ")
            report.setdefault(key, []).append(value)
    return report


# ---------------------------------------------------------------------------------------------
# The trace of what Ardour asked.

QUOTED = re.compile(r'"((?:[^"\\]|\\x[0-9a-f]{2})*)"')


def unquote(text):
    return re.sub(r"\\x([0-9a-f]{2})", lambda m: chr(int(m.group(1), 16)), text)


def parse_trace(path):
    calls = []
    for line in open(path):
        line = line.rstrip("\n")
        if not line or line.startswith("#"):
            calls.append(("#", line[2:]))
            continue
        m = QUOTED.search(line)
        text = unquote(m.group(1)) if m else None
        words = (line[:m.start()] if m else line).split()
        kind = words[0]
        if kind in ("D", "H"):
            result = None if words[6] == "?" else int(words[6])
            calls.append((kind, int(words[1]), int(words[2]), int(words[3]), float.fromhex(words[4]), result, text))
        elif kind == "S":
            calls.append(("S", int(words[1]), float.fromhex(words[2])))
        elif kind == "G":
            calls.append(("G", int(words[1]), float.fromhex(words[3])))
        elif kind in ("R", "A"):
            calls.append((kind, int(words[1]), words[2] == "1", words[3] == "1"))
    return calls


def describe(c):
    if c[0] == "#":
        return "-- " + c[1], None
    if c[0] == "D":
        name = OPCODE_NAMES.get(c[1], "opcode %d" % c[1])
        return "%s(index %d, value %d, opt %g)" % (name, c[2], c[3], c[4]), name
    if c[0] == "H":
        name = "host " + HOST_OPCODE_NAMES.get(c[1], "opcode %d" % c[1])
        return "%s(index %d, value %d) = %d" % (name, c[2], c[3], c[5]), name
    if c[0] == "S":
        return "setParameter(%d, %r)" % (c[1], c[2]), None
    if c[0] == "G":
        return "getParameter(%d) = %r" % (c[1], c[2]), None
    name = "processReplacing" if c[0] == "R" else "process"
    return "%s(%d frames%s%s)" % (name, c[1], ", in place" if c[2] else "", ", silent" if c[3] else ""), None


def summarise(calls):
    """The calls in order; a run of the same call, or of one query for many indices, is folded."""
    lines = []
    run = []

    def flush():
        if not run:
            return
        if len(run) == 1:
            lines.append(run[0][0])
        elif len(set(text for text, _ in run)) == 1:
            lines.append("%s x%d" % (run[0][0], len(run)))
        else:
            lines.append("%s ... x%d" % (run[0][0], len(run)))
        del run[:]

    for c in calls:
        text, group = describe(c)
        if c[0] == "D" and c[6] is not None:
            text += " -> %r" % c[6]
        if run and not (run[-1][0] == text or (group and run[-1][1] == group)):
            flush()
        run.append((text, group))
    flush()
    return lines


def replay_steps(calls):
    """Our host's steps for repeating the trace, and the answers Ardour got, in the same order."""
    steps = ["host pin1=%d latency=%d blocksize=%d rate=%d" % host_answers(calls), "create"]
    expected = []
    skipped = []
    silence = SilentCycles(steps)
    rendered = False
    for c in calls:
        kind = c[0]
        if kind in ("R", "A"):
            if kind == "A":
                raise Failure("Ardour called process; the reference renders with processReplacing")
            if c[3] and not rendered:
                silence.add(c[1])
                continue
            if c[1] != BLOCK:
                raise Failure("Ardour rendered the signal in a cycle of %d frames; the reference renders "
                              "%d-frame blocks" % (c[1], BLOCK))
            if not rendered:
                silence.flush()
                steps.append("render %d" % BLOCK)
                rendered = True
            continue
        if rendered:
            break  # what follows the render does not change what it sounded like
        if kind in ("S", "G", "D"):
            silence.flush()
        if kind == "S":
            steps.append("param %d %s" % (c[1], float.hex(c[2])))
        elif kind == "G":
            steps.append("get %d" % c[1])
            expected.append("get %d %s" % (c[1], float.hex(c[2])))
        elif kind == "D":
            opcode, index, value, opt, result, text = c[1:]
            if opcode in TEXT_QUERIES:
                steps.append("%s %d" % (TEXT_QUERIES[opcode], index))
                expected.append('%s %d "%s"' % (TEXT_QUERIES[opcode], index, text))
            elif opcode in NO_POINTER:
                steps.append("dispatch %d %d %d %s" % (opcode, index, value, float.hex(opt)))
                expected.append("dispatch %d %d = %d" % (opcode, index, result))
            else:
                skipped.append(OPCODE_NAMES.get(opcode, str(opcode)))
    if not rendered:
        raise Failure("the trace shows no block with the signal in it")
    return steps, expected, sorted(set(skipped))


class SilentCycles:
    """Silent cycles before the render as steps: each run of cycles of one length is one step."""

    def __init__(self, steps):
        self.steps, self.length, self.frames = steps, 0, 0

    def add(self, frames):
        if frames != self.length:
            self.flush()
        self.length = frames
        self.frames += frames

    def flush(self):
        if self.frames:
            self.steps.append("silence %d %d" % (self.frames, self.length))
        self.length = self.frames = 0


def host_answers(calls):
    """What Ardour answered the plug-in's own questions, so that our host answers the same."""
    pin1, latency, blocksize = 1, 0, 0
    for c in calls:
        if c[0] == "H" and c[1] == 4 and c[3] == 0 and c[2] == 1:
            pin1 = 1 if c[5] == 0 else 0
        elif c[0] == "H" and c[1] == 19:
            latency = c[5]
        elif c[0] == "H" and c[1] == 17:
            blocksize = c[5]
    return pin1, latency, blocksize, RATE


def reference_answer_lines(output):
    lines = []
    for line in output.splitlines():
        if line.startswith("get "):  # C's %a and Python's float.hex spell the same float apart
            _, index, value = line.split()
            line = "get %s %s" % (index, float.hex(float.fromhex(value)))
        lines.append(line)
    return lines


def check_trace(calls, expected_steps):
    """Names Ardour read, and the state changes it made against the ones the plain run assumes."""
    names = {c[2]: c[6] for c in calls if c[0] == "D" and c[1] == EFF_GET_PARAM_NAME}
    if sorted(names) != list(range(len(PARAM_NAMES))):
        raise Failure("Ardour read the names of parameters %s" % sorted(names))
    wrong = ["%d: %r, not %r" % (i, names[i], PARAM_NAMES[i]) for i in names if names[i] != PARAM_NAMES[i]]
    if wrong:
        raise Failure("Ardour read parameter names the plug-in should not give: " + "; ".join(wrong))
    programs = {c[2]: c[6] for c in calls if c[0] == "D" and c[1] == EFF_GET_PROGRAM_NAME_INDEXED}
    wrong = ["%d: %r" % (i, programs[i]) for i in programs if programs[i] != PROGRAM_NAMES[i]]
    if wrong:
        raise Failure("Ardour read wrong program names: " + "; ".join(wrong))

    seen = []
    silence = SilentCycles(seen)
    for c in calls:
        if c[0] in ("R", "A"):
            if c[3] and not any(s.startswith("render") for s in seen):
                silence.add(c[1])
                continue
            silence.flush()
            if not any(s.startswith("render") for s in seen):
                seen.append("render %d" % BLOCK)
            continue
        if any(s.startswith("render") for s in seen):
            break
        if c[0] == "S" or (c[0] == "D" and c[1] in STATE_CHANGES):
            silence.flush()
        if c[0] == "S":
            seen.append("param %d %s" % (c[1], float.hex(c[2])))
        elif c[0] == "D" and c[1] in STATE_CHANGES:
            seen.append("dispatch %d %d %d %s" % (c[1], c[2], c[3], float.hex(c[4])))
    assumed = [s for s in expected_steps if s.split()[0] in ("dispatch", "param", "silence", "render")]
    if seen != assumed:
        raise Failure("Ardour's state changes differ from the ones the plain run assumes:\n  Ardour:  %s\n"
                      "  assumed: %s" % ("\n           ".join(seen), "\n           ".join(assumed)))
    return names, programs


def check_program_change_notice(calls):
    """While Ardour loads the preset, the plug-in's answer to effSetProgram must ask Ardour to
    re-read every parameter. A request made during a dispatch is logged before the dispatch."""
    phase, during = None, []
    for c in calls:
        if c[0] == "#":
            phase, during = c[1], []
        elif phase != "load preset":
            continue
        elif c[0] == "H":
            during.append(c[1])
        elif c[0] == "D" and c[1] == EFF_SET_PROGRAM:
            if AUDIO_MASTER_UPDATE_DISPLAY not in during:
                raise Failure("the program change did not ask Ardour to re-read the parameters "
                              "(no audioMasterUpdateDisplay during effSetProgram)")
            return
        else:
            during = []
    raise Failure("the trace shows no effSetProgram while the preset loads")


# ---------------------------------------------------------------------------------------------
# The plain run: the requests Ardour makes, as the traced run shows them.

def assumed_steps(cycles_before_roll, latency, params=PARAMS, split=None):
    # The silent cycles before the render must be repeated exactly: with the drums preset the
    # engine's state in silence never settles (the anti-denormal offsets keep a last-bit cycle
    # about 90 blocks long going), so the render depends on how many silent blocks came first.
    steps = ["host pin1=1 latency=0 blocksize=0 rate=%d" % RATE, "create",
             "dispatch %d 0 0 0x0.0p+0" % EFF_OPEN,
             "dispatch %d 0 0 %s" % (EFF_SET_SAMPLE_RATE, float.hex(float(RATE))),
             "dispatch %d 0 %d 0x0.0p+0" % (EFF_SET_BLOCK_SIZE, BLOCK),
             "dispatch %d 0 1 0x0.0p+0" % EFF_MAINS_CHANGED,
             "dispatch %d 0 0 0x0.0p+0" % EFF_BEGIN_SET_PROGRAM,
             "dispatch %d 0 %d 0x0.0p+0" % (EFF_SET_PROGRAM, PRESET_INDEX),
             "dispatch %d 0 0 0x0.0p+0" % EFF_END_SET_PROGRAM]
    steps += ["param %d %s" % (i, float.hex(struct.unpack("<f", struct.pack("<f", v))[0])) for i, v in params]
    # Switching the bus on flushes its plug-ins: off, then on again.
    steps += ["dispatch %d 0 0 0x0.0p+0" % EFF_MAINS_CHANGED, "dispatch %d 0 1 0x0.0p+0" % EFF_MAINS_CHANGED]
    # With a delay, the last cycle before the export rolls is mostly split: the rest of the block,
    # then the latency pre-roll. The source counts both parts as cycles. Now and then Ardour has
    # the pre-roll done before and runs whole cycles only (the source then saw no odd cycle).
    if split is None:
        split = bool(latency)
    full = cycles_before_roll - 2 if split else cycles_before_roll
    if full:
        steps.append("silence %d %d" % (full * BLOCK, BLOCK))
    if split:
        steps += ["silence %d %d" % (BLOCK - latency, BLOCK - latency), "silence %d %d" % (latency, latency)]
    steps.append("render %d" % BLOCK)
    return steps


def run_reference(reference, plugin, steps, work, name):
    steps_file = os.path.join(work, name + ".steps")
    with open(steps_file, "w") as f:
        f.write("\n".join(steps) + "\n")
    output = os.path.join(work, name + ".f32")
    done = subprocess.run([reference, plugin, steps_file, os.path.join(work, "input.f32"), output],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True, timeout=120)
    if done.returncode != 0:
        raise Failure("the reference host failed: " + done.stderr.strip())
    lines = done.stdout.splitlines()
    latency = [int(line.split()[1]) for line in lines if line.startswith("latency ")]
    answers = "".join(line + "\n" for line in lines if not line.startswith("latency "))
    return read_frames(output), answers, latency[0] if latency else None


def compare(exported, reference, latency):
    # Ardour's export holds the delay's worth of frames more than the signal; compensated, it
    # starts that many frames in.
    if len(exported) != len(reference) + 2 * latency:
        raise Failure("Ardour exported %d frames, the reference host rendered %d and the delay is %d"
                      % (len(exported) // 2, len(reference) // 2, latency))
    ardour = exported[2 * latency:]
    differing = [i for i in range(len(ardour)) if bits(ardour[i]) != bits(reference[i])]
    if not differing:
        return
    only_zero_signs = all(ardour[i] == reference[i] == 0.0 for i in differing)
    first = differing[0]
    lags = [lag for lag in range(-BLOCK, BLOCK + 1) if lag and all(
        bits(ardour[i]) == bits(reference[i + 2 * lag]) for i in range(2 * BLOCK * 4, 2 * BLOCK * 4 + 200, 2))]
    raise Failure("%d of %d samples differ; first at frame %d channel %d: Ardour %r, reference %r%s%s"
                  % (len(differing), len(ardour), first // 2, first % 2, ardour[first], reference[first],
                     "; only the signs of zeros differ" if only_zero_signs else "",
                     "; the renders match at a lag of %s frames" % lags if lags else ""))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--mode", choices=("plain", "traced"), default="plain")
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--wrapper", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--installed", action="store_true",
                        help="--plugin is installed: Ardour loads it from its own folder, not from a copy")
    args = parser.parse_args()

    missing = tools_missing()
    if missing:
        message = "Ardour 7 is not installed (missing %s); install the Debian package 'ardour'" % ", ".join(missing)
        if os.environ.get("TAV_ALLOW_NO_DAW") == "1":
            print("SKIPPED: " + message)
            return SKIP
        print("FAILED: " + message + " (or set TAV_ALLOW_NO_DAW=1 to skip)")
        return 1

    started = time.time()
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    left, right = make_signal()
    write_frames(os.path.join(work, "input.f32"), left, right)
    frames = len(left)

    traced = args.mode == "traced"
    if traced and args.installed:
        raise Failure("--installed loads the plug-in itself; the traced mode loads the wrapper")
    report = render_in_ardour(work, args.wrapper if traced else args.plugin, args.plugin if traced else None,
                              installed=args.installed)
    for key in ("processors", "block", "cycles_before_roll", "rolling_cycles", "odd_cycle"):
        print("Ardour %s: %s" % (key, report.get(key, ["?"])[0]))
    latency = int(report["latency"][0])
    print("Ardour latency: %d" % latency)
    odd = int(report.get("odd_cycle", ["0"])[0])
    if odd not in (0, BLOCK - latency if latency else 0):
        raise Failure("Ardour ran a cycle of %d frames with a plug-in delay of %d" % (odd, latency))
    shown = [line.split(" ", 2) for line in report.get("param", [])]
    wrong = ["%s: %r" % (s[0], s[2]) for s in shown if s[2] != PARAM_NAMES[int(s[0])]]
    if len(shown) != len(PARAM_NAMES) or wrong:
        raise Failure("Ardour shows parameter names %s" % (wrong or len(shown)))
    for index, value in PARAMS:
        held = float.fromhex(shown[index][1])
        if held != struct.unpack("<f", struct.pack("<f", value))[0]:
            raise Failure("Ardour holds %r for parameter %d, not %r" % (held, index, value))

    channels, rate, exported = read_float_wav(os.path.join(work, "export", "render.wav"))
    if channels != 2 or rate != RATE:
        raise Failure("the export has %d channels at %d Hz" % (channels, rate))

    steps = assumed_steps(int(report["cycles_before_roll"][0]), latency, split=odd != 0)
    if traced:
        calls = parse_trace(os.path.join(work, "trace.log"))
        with open(os.path.join(work, "trace-summary.txt"), "w") as f:
            f.write("\n".join(summarise(calls)) + "\n")
        check_trace(calls, steps)
        check_program_change_notice(calls)
        replay, answers, skipped = replay_steps(calls)
        reference, output, our_latency = run_reference(args.reference, args.plugin, replay, work, "replay")
        got = reference_answer_lines(output)
        if got != answers:
            diffs = [(a, g) for a, g in zip(answers, got) if a != g][:5]
            raise Failure("repeating Ardour's requests, our host got other answers (Ardour, ours): %s%s"
                          % (diffs, "" if len(got) == len(answers) else "; %d answers, not %d"
                             % (len(got), len(answers))))
        print("our host repeated %d of Ardour's requests with the same answers (not repeated: %s)"
              % (len(replay), ", ".join(skipped) or "none"))
        print("trace summary: %s/trace-summary.txt" % work)
    else:
        reference, _, our_latency = run_reference(args.reference, args.plugin, steps, work, "reference")
    if our_latency != latency:
        raise Failure("Ardour read a plug-in delay of %d, our host %s" % (latency, our_latency))
    compare(exported, reference, latency)
    print("PASSED: %d frames, bit-identical at lag 0 once the delay of %d frames is made good (%s mode, %.1f s)"
          % (frames, latency, args.mode, time.time() - started))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print("FAILED: %s" % failure)
        sys.exit(1)
