#!/usr/bin/python3
"""The LV2 UI in jalv (its GTK 3 host), on a private Xvfb display and a JACK server on its
dummy back end.

- The UI opens inside jalv's window: our 622 x 272 window is a descendant of jalv's own.
- A screenshot of it is the headless editor picture (tavl snapshot) pixel for pixel.
- An xdotool drag up and to the right on the Output knob (which drags up and down in an LV2
  host, by default) changes that port's value as jalv reports it: jalv saves
  its state (the control ports' values) through its Save dialog, before and after the drag.

Without Xvfb, xdotool, jackd, jalv.gtk3 or ImageMagick's import the test fails, unless
TAV_ALLOW_NO_X=1 (then it exits 77: skipped).
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from PIL import Image

URI = "http://www.tav-audio.invalid/lv2/lustrance/stereo"
SKIP = 77
TOOLS = ("Xvfb", "xdotool", "xwininfo", "import", "jackd", "jack_wait", "jalv.gtk3")
OUTPUT_KNOB = (561, 192)  # the Output knob's centre in the editor


class Failure(Exception):
    pass


# Bounds for waits on a condition: a loaded two-core machine can take many seconds to start a
# GTK program; a condition that holds returns at once however large the bound.
WAIT = 90.0


def wait_for(what, probe, timeout=WAIT):
    end = time.time() + timeout
    while time.time() < end:
        got = probe()
        if got:
            return got
        time.sleep(0.1)
    raise Failure("timed out waiting for " + what)


class Session:
    """Xvfb, jackd and jalv.gtk3, each ended by its own process id."""

    def __init__(self, work, bundle):
        self.work, self.processes = work, []
        self.env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config"),
                        LV2_PATH=os.path.dirname(os.path.abspath(bundle)),
                        JACK_DEFAULT_SERVER="tav-lv2-%d" % os.getpid(), JACK_NO_AUDIO_RESERVATION="1",
                        NO_AT_BRIDGE="1")
        self.start_xvfb("1280x900x24")
        self.start(["jackd", "--no-realtime", "-n", self.env["JACK_DEFAULT_SERVER"], "-d", "dummy", "-r", "48000",
                    "-p", "1024"], "jackd.log")
        # jalv asks for the server once; one that is not up yet makes it fail or start another.
        wait_for("the JACK server", self.jack_running)
        self.jalv = self.start(["jalv.gtk3", URI], "jalv.log")

    def start_xvfb(self, screen):
        # -displayfd: the server picks a free display and writes its number when it is ready.
        # -noreset: it must not reset when a client leaves (one connecting then is refused or hangs).
        display_file = os.path.join(self.work, "display")
        with open(display_file, "w") as f:
            self.start(["Xvfb", "-displayfd", str(f.fileno()), "-screen", "0", screen, "-nolisten", "tcp",
                        "-noreset"],
                       "xvfb.log", pass_fds=(f.fileno(),))
        number = wait_for("Xvfb", lambda: open(display_file).read().strip())
        self.env["DISPLAY"] = ":" + number
        # On a loaded machine the new server may not take a connection at once.
        wait_for("a connection to Xvfb", lambda: subprocess.run(["xwininfo", "-root"], env=self.env,
                                                                 stdout=subprocess.DEVNULL,
                                                                 stderr=subprocess.DEVNULL).returncode == 0)

    def jack_running(self):
        # jack_wait -c always exits 0; its last line says "running" or "not running".
        lines = self.run("jack_wait", "-s", self.env["JACK_DEFAULT_SERVER"], "-c").split()
        return lines[-1:] == ["running"] and lines[-2:-1] != ["not"]

    def start(self, command, log, **kwargs):
        out = open(os.path.join(self.work, log), "wb")
        p = subprocess.Popen(command, env=self.env, stdout=out,
                             stderr=subprocess.STDOUT, cwd=self.work, **kwargs)
        self.processes.append(p)
        return p

    def run(self, *command):
        return subprocess.run(list(command), env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              universal_newlines=True, timeout=30).stdout

    def close(self):
        for p in reversed(self.processes):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()

    def window_tree(self):
        """(depth, id, name, width, height) of every window, in xwininfo's tree order."""
        rows = []
        for line in self.run("xwininfo", "-root", "-tree").splitlines():
            m = re.match(r"^(\s+)(0x[0-9a-f]+) (\(has no name\)|\"[^\"]*\"):.*?(\d+)x(\d+)[+-]", line)
            if m:
                rows.append((len(m.group(1)), m.group(2), m.group(3).strip('"'), int(m.group(4)), int(m.group(5))))
        return rows

    def editor_window(self):
        """jalv's top-level window and ours, the deepest of its descendants of the editor's size."""
        tree = self.window_tree()
        for i, (depth, top, name, _, _) in enumerate(tree):
            if name != "TAV Lustrance":
                continue
            ours = None
            for d, wid, n, w, h in tree[i + 1:]:
                if d <= depth:
                    break
                if n == "(has no name)" and (w, h) == (622, 272):
                    ours = wid
            if ours:
                self.top = top
                return ours
        return None

    def save_state(self, name):
        """jalv's state, saved through its Save dialog: the port values it holds, by symbol."""
        # No window manager gives jalv the focus: take it, so that the keys arrive as typed.
        self.run("xdotool", "windowfocus", "--sync", self.top)
        self.run("xdotool", "key", "ctrl+s")
        dialog = wait_for("the Save dialog", lambda: self.run("xdotool", "search", "--name", "^Save State$").split())
        target = os.path.join(self.work, name)
        time.sleep(1.0)  # the dialog fills its file list first
        self.run("xdotool", "windowfocus", "--sync", dialog[0])
        self.run("xdotool", "key", "ctrl+a")
        self.run("xdotool", "type", "--delay", "10", target)
        state = os.path.join(target, "state.ttl")
        # The name entry may still be completing what was typed and swallow a Return. jalv writes
        # the state before it closes the dialog, so the file is whole once the dialog is gone.
        dialog_open = lambda: self.run("xdotool", "search", "--name", "^Save State$").split()
        for attempt in range(4):
            time.sleep(0.5)
            self.run("xdotool", "key", "Return")
            try:
                wait_for("the Save dialog to close", lambda: not dialog_open(), 10.0 if attempt < 3 else WAIT)
                break
            except Failure:
                if attempt == 3:
                    self.run("import", "-window", "root", os.path.join(self.work, name + "-screen.png"))
                    raise
        wait_for(state, lambda: os.path.exists(state) and "pset:value" in open(state).read())
        text = open(state).read()
        return {s: float(v) for s, v in re.findall(r'lv2:symbol "([^"]+)" ;\s*pset:value (\S+)', text)}


def screenshot(session, window, path):
    session.run("import", "-window", window, path)
    if not os.path.exists(path):
        raise Failure("no screenshot of window %s" % window)
    return Image.open(path).convert("RGB")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--tavl", required=True)
    parser.add_argument("--plugin", required=True, help="the VST 2 library, for the headless picture")
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    missing = [t for t in TOOLS if not shutil.which(t)]
    if missing:
        message = "missing " + ", ".join(missing)
        if os.environ.get("TAV_ALLOW_NO_X") == "1":
            print("SKIPPED: " + message)
            return SKIP
        print("FAILED: %s (or set TAV_ALLOW_NO_X=1 to skip)" % message)
        return 1

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    reference = os.path.join(work, "headless.png")
    done = subprocess.run([args.tavl, "snapshot", reference, "--plugin", args.plugin], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, universal_newlines=True)
    if done.returncode != 0:
        raise Failure("tavl snapshot failed: " + done.stdout)

    # A server that a loaded machine keeps from starting properly is started once more; what
    # the test asserts is never repeated.
    for attempt in (1, 2):
        session = Session(work, args.bundle)
        try:
            window = wait_for("the UI inside jalv's window", session.editor_window)
            break
        except Failure as failure:
            session.close()
            if attempt == 2:
                raise
            print("%s (jalv: %s); once more" % (failure, open(os.path.join(work, "jalv.log")).read()[-200:].strip()))
    try:
        print("UI window %s inside jalv's window" % window)
        # The window is mapped before its first idle pass paints it: look until the picture is the
        # headless one, and report the last look if it never is.
        expected = Image.open(reference).convert("RGB")
        end = time.time() + WAIT
        while True:
            shot = screenshot(session, window, os.path.join(work, "jalv.png"))
            differing = (sum(1 for a, b in zip(shot.getdata(), expected.getdata()) if a != b)
                         if shot.size == expected.size else None)
            if differing == 0 or time.time() > end:
                break
            time.sleep(0.2)
        if shot.size != expected.size:
            raise Failure("the UI is %dx%d, the headless editor %dx%d" % (shot.size + expected.size))
        if differing:
            raise Failure("%d pixels of the UI in jalv differ from the headless editor (%s, %s)"
                          % (differing, os.path.join(work, "jalv.png"), reference))
        print("screenshot equals the headless editor (%dx%d)" % shot.size)

        before = session.save_state("before")
        x, y = OUTPUT_KNOB
        session.run("xdotool", "mousemove", "--window", window, str(x), str(y), "mousedown", "1",
                    "sleep", "0.2", "mousemove", "--window", window, str(x + 14), str(y - 12),
                    "sleep", "0.2", "mousemove", "--window", window, str(x + 29), str(y - 22),
                    "sleep", "0.2", "mousemove", "--window", window, str(x + 39), str(y - 30),
                    "sleep", "0.2", "mouseup", "1")
        time.sleep(0.5)
        after = session.save_state("after")
        if after.get("output") == before.get("output"):
            raise Failure("the drag left Output at %r as jalv reports it" % before.get("output"))
        others = [s for s in before if s != "output" and before[s] != after.get(s)]
        if others:
            raise Failure("the drag on Output also changed %s" % others)
        print("the drag moved Output from %r to %r as jalv reports it" % (before["output"], after["output"]))
        if session.jalv.poll() is not None:
            raise Failure("jalv ended (exit %s)" % session.jalv.returncode)
    finally:
        session.close()
    print("PASSED")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print("FAILED: %s" % failure)
        sys.exit(1)
