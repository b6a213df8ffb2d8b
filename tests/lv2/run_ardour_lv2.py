#!/usr/bin/python3
"""The LV2 stereo plug-in inside headless Ardour 7, against the VST 2 build in our own host.

The session of the DAW test (../daw: a stereo bus with a source playing the test signal, then
the plug-in, exported to a float WAV file), with the plug-in loaded by its LV2 URI from the
bundle, the "drums" preset applied and three control ports set through Ardour in their own
units. Our host renders the VST 2 build with the same preset and with the normalised values the
port mapping gives for those port values, in the same blocks after the same silent cycles; the
export, with the plug-in's delay made good as the DAW test does, must be the same samples.

Without ardour7-lua the test fails, unless TAV_ALLOW_NO_DAW=1 (then it exits 77: skipped).
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "daw"))
import run_daw_test as daw  # noqa: E402

URI = "http://www.tav-audio.invalid/lv2/lustrance/stereo"
# Control ports set after the preset, in their own units: Output and Thresh in dB, EnhanceS in %.
PORTS = [(16, 3.5), (0, -40.0), (9, 80.0)]
# The control ports' names, as hosts show them.
PORT_NAMES = ["Threshold", "Minimum frequency", "Speed", "Attenuation", "Transient slope", "High damping",
              "Boost ratio", "Transients", "Enhancer slope", "Enhance", "Harmonics frequency", "Harmonics Q",
              "Drive", "First out", "Harmonics", "Saturation", "Output", "Process", "Process harmonics",
              "Process enhancer", "Process transients", "Process hiss remover", "Stereo/mono"]


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def normalised(port_map, index, value):
    out = subprocess.run([port_map, "normalised", str(index), repr(value)], stdout=subprocess.PIPE,
                         universal_newlines=True, check=True).stdout
    return float.fromhex(out.strip())


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--plugin", required=True, help="the VST 2 library")
    parser.add_argument("--reference", required=True)
    parser.add_argument("--port-map", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    missing = daw.tools_missing()
    if missing:
        message = "Ardour 7 is not installed (missing %s)" % ", ".join(missing)
        if os.environ.get("TAV_ALLOW_NO_DAW") == "1":
            print("SKIPPED: " + message)
            return daw.SKIP
        print("FAILED: " + message + " (or set TAV_ALLOW_NO_DAW=1 to skip)")
        return 1

    started = time.time()
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    left, right = daw.make_signal()
    daw.write_frames(os.path.join(work, "input.f32"), left, right)

    # Ardour 7.3 itself now and then dies by a signal in its LV2 code (a use of the LV2 world
    # after it was freed, for one) or in its export (a double free in the export graph's reset
    # after the range is written, on its engine thread); such a run is repeated once. A wrong
    # sample never is.
    for attempt in (1, 2):
        try:
            report = daw.render_in_ardour(work, args.bundle, None, lv2_uri=URI, params=PORTS)
            break
        except daw.Failure as failure:
            if attempt == 2 or not re.search(r"\(exit -\d+\)", str(failure)):
                raise
            # Its log and how far the session script got stay beside the repeat's, as the evidence.
            report = daw.read_report(os.path.join(work, "report.txt"))
            for name in ("ardour.log", "report.txt"):
                if os.path.exists(os.path.join(work, name)):
                    os.replace(os.path.join(work, name), os.path.join(work, "died-" + name))
            print("Ardour died (%s) %s; once more (its log: %s/died-ardour.log)"
                  % (failure, "after the script was done" if "done" in report else "before the script was done",
                     work))
            shutil.rmtree(os.path.join(work, "export"), ignore_errors=True)
    for key in ("plugin_name", "plugin_id", "preset_uri", "block", "cycles_before_roll", "latency"):
        print("Ardour %s: %s" % (key, report.get(key, ["?"])[0]))
    if report.get("plugin_id", [""])[0] != URI:
        raise daw.Failure("Ardour loaded %s, not %s" % (report.get("plugin_id"), URI))
    latency = int(report["latency"][0])
    odd = int(report.get("odd_cycle", ["0"])[0])
    if odd not in (0, daw.BLOCK - latency if latency else 0):
        raise daw.Failure("Ardour ran a cycle of %d frames with a plug-in delay of %d" % (odd, latency))
    shown = [line.split(" ", 2) for line in report.get("param", [])]
    wrong = ["%s: %r" % (s[0], s[2]) for s in shown if s[2] != PORT_NAMES[int(s[0])]]
    if len(shown) != len(PORT_NAMES) or wrong:
        raise daw.Failure("Ardour shows parameter names %s" % (wrong or len(shown)))
    for index, value in PORTS:
        held = float.fromhex(shown[index][1])
        if held != f32(value):
            raise daw.Failure("Ardour holds %r for port %d, not %r" % (held, index, value))

    channels, rate, exported = daw.read_float_wav(os.path.join(work, "export", "render.wav"))
    if channels != 2 or rate != daw.RATE:
        raise daw.Failure("the export has %d channels at %d Hz" % (channels, rate))
    values = [(index, normalised(args.port_map, index, value)) for index, value in PORTS]
    steps = daw.assumed_steps(int(report["cycles_before_roll"][0]), latency, params=values, split=odd != 0)
    reference, _, our_latency = daw.run_reference(args.reference, args.plugin, steps, work, "reference")
    if our_latency != latency:
        raise daw.Failure("Ardour read a plug-in delay of %d, our host %s" % (latency, our_latency))
    daw.compare(exported, reference, latency)
    print("PASSED: %d frames through %s, bit-identical to the VST 2 build once the delay of %d frames is made "
          "good (%.1f s)" % (len(left), URI, latency, time.time() - started))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except daw.Failure as failure:
        print("FAILED: %s" % failure)
        sys.exit(1)
