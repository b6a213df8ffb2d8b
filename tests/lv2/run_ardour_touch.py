#!/usr/bin/python3
"""Touch automation recorded in Ardour's GUI from an xdotool drag on the plug-in's editor.

ardour7-lua makes a session: a stereo bus with the LV2 stereo plug-in, its Output parameter's
automation in Touch mode. Ardour's GUI then opens it on a private Xvfb display (1600 x 1000,
the dummy audio back end, every setting in the test's own folders), the mixer shows the bus,
a double-click on the plug-in opens its editor, the transport rolls, and xdotool drags the
Output knob up. After the transport stops and the session is saved, its Output automation must
hold the drag: several points, rising above where the knob was.

The plug-in's VST 2 editor sends its gestures the same way (audioMasterBeginEdit and
audioMasterEndEdit, tests/editor), but Ardour 7.3 handles those on the thread that idles Linux
VST editors and crashes there (in Temporal::TempoMap, which that thread has no map of) when
the parameter is in Touch mode and the transport rolls; so the real host gets the LV2 editor.

The GUI is driven by pointer positions in its known layout at this screen size. Without
Ardour's GUI, Xvfb, xdotool, xwininfo or ImageMagick's import the test fails, unless TAV_ALLOW_NO_DAW=1 (then it
exits 77: skipped).
"""
import argparse
import os
import re
import shutil
import sys
import time

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "daw"))
import run_daw_test as daw  # noqa: E402  (Ardour's paths and environment)
import run_jalv_ui as jalv  # noqa: E402  (Xvfb and the processes of a GUI session)
from run_jalv_ui import Failure, wait_for  # noqa: E402

URI = "http://www.tav-audio.invalid/lv2/lustrance/stereo"
ARDOUR = "/usr/lib/ardour7/ardour-7.3.0~ds0"
TOOLS = ("Xvfb", "xdotool", "xwininfo", "import")
SKIP = 77
OUTPUT = 16
SCREEN = (1600, 1000)
# Where things are in Ardour 7.3's windows on that screen.
MIXER_BUTTON = (1325, 72)
PLAY_BUTTON = (148, 36, 168, 50)  # its face, green while the transport rolls
PLAY_CLICK = (158, 43)
STOP_CLICK = (182, 43)
PLUGIN_IN_STRIP = (336, 207)
OUTPUT_KNOB = (561, 192)  # in the editor

SESSION_SCRIPT = """
local dir = os.getenv ("TAV_SESSION_DIR")
ARDOUR.config ():set_hide_dummy_backend (false)
if AudioEngine:set_backend ("None (Dummy)", "", "") == nil then print ("no dummy back end"); os.exit (3) end
if create_session (dir, "touch", 48000) == nil then print ("cannot create the session"); os.exit (3) end
local bus = Session:new_audio_route (2, 2, nil, 1, "Bus", ARDOUR.PresentationInfo.Flag.AudioBus,
                                     ARDOUR.PresentationInfo.max_order):front ()
local fx = ARDOUR.LuaAPI.new_plugin (Session, "%s", ARDOUR.PluginType.LV2, "")
if fx:isnil () then print ("Ardour does not know the plug-in"); os.exit (3) end
bus:add_processor_by_index (fx, 0, nil, true)
local control = fx:to_insert ():to_automatable ():automation_control (
    Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, %d), false)
control:set_automation_state (ARDOUR.AutoState.Touch)
Session:save_state ("", false, false, false, false, false)
close_session ()
os.exit (0)
""" % (URI, OUTPUT)

# Ardour's own settings: its first-run pages seen, the dummy back end shown and started at once.
CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device=""
               sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0"
               lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
"""


class Gui(jalv.Session):
    """Xvfb and Ardour's GUI, each ended by its own process id."""

    def __init__(self, work, bundle):
        self.work, self.processes = work, []
        self.env = daw.ardour_env(work, {"LV2_PATH": os.path.dirname(os.path.abspath(bundle)),
                                         "GTK_PATH": "/etc/ardour7:/usr/lib/ardour7",
                                         "ARDOUR_DATA_PATH": "/usr/share/ardour7",
                                         "ARDOUR_CONFIG_PATH": "/etc/ardour7", "ARDOUR_DLL_PATH": "/usr/lib/ardour7",
                                         "VAMP_PATH": "/usr/lib/ardour7/vamp", "NO_AT_BRIDGE": "1"})
        self.start_xvfb("%dx%dx24" % SCREEN)

    def xdotool(self, *args):
        self.run("xdotool", *[str(a) for a in args])

    def windows_named(self, pattern):
        return [w for w in self.run("xdotool", "search", "--onlyvisible", "--name", pattern).split() if w.isdigit()]

    def rolling(self):
        shot = os.path.join(self.work, "screen.png")
        self.run("import", "-window", "root", shot)
        if not os.path.exists(shot):
            return False
        face = Image.open(shot).convert("RGB").crop(PLAY_BUTTON).getdata()
        return sum(1 for r, g, b in face if g > r + 60 and g > b + 60) > len(face) // 4

    def editor_window(self):
        """Our window: the one of the editor's size inside the plug-in's window."""
        for top in self.windows_named("TAV Lustrance"):
            for line in self.run("xwininfo", "-tree", "-id", top).splitlines():
                m = re.match(r"^\s+(0x[0-9a-f]+) .*?(\d+)x(\d+)\+", line)
                if m and (int(m.group(2)), int(m.group(3))) == (622, 272):
                    return m.group(1)
        return None


def until(what, act, probe, attempts=3, each=20):
    """act, then wait for probe; a click or key the busy GUI did not take is given again (each
    act here may be repeated: a double-click on an open plug-in, Play while rolling, Stop while
    stopped and saving change nothing)."""
    for attempt in range(attempts):
        act()
        try:
            return wait_for(what, probe, each)
        except Failure:
            if attempt == attempts - 1:
                raise


def automation_events(session_file, parameter):
    text = open(session_file).read()
    m = re.search(r'<AutomationList automation-id="parameter-%d"[^>]*>\s*<events>([^<]*)</events>' % parameter, text)
    if not m:
        return []
    return [float(line.split()[1]) for line in m.group(1).strip().splitlines() if len(line.split()) == 2]


def record_touch(work, bundle):
    for sub in ("home", "cache", "config/ardour7"):
        os.makedirs(os.path.join(work, sub), exist_ok=True)
    with open(os.path.join(work, "config/ardour7/config"), "w") as f:
        f.write(CONFIG)
    open(os.path.join(work, "config/ardour7/.a7"), "w").close()  # the first-run pages are done
    script = os.path.join(work, "make_session.lua")
    with open(script, "w") as f:
        f.write(SESSION_SCRIPT)
    session_dir = os.path.join(work, "session")
    env = daw.ardour_env(work, {"LV2_PATH": os.path.dirname(os.path.abspath(bundle)), "TAV_SESSION_DIR": session_dir})
    if daw.run_logged([daw.ARDOUR_LUA, script], env, os.path.join(work, "lua.log"), 180) != 0:
        raise Failure("ardour7-lua could not make the session (log %s/lua.log)" % work)
    session_file = os.path.join(session_dir, "touch.ardour")

    gui = Gui(work, bundle)
    try:
        ardour = gui.start([ARDOUR, "-n", "-a", session_file], "ardour.log")
        alive = lambda: ardour.poll() is None

        def main_window():
            if not alive():
                raise Failure("Ardour ended (exit %s; log %s/ardour.log)" % (ardour.returncode, work))
            found = gui.windows_named("^\\*?touch - Ardour$")
            if not found:
                # A notice (such as one that the audio device changed) waits for its OK.
                gui.xdotool("key", "Return")
            return found

        top = wait_for("Ardour's main window", main_window)[0]
        time.sleep(2)  # the window's layout settles after it maps; only positions depend on it
        gui.xdotool("mousemove", *MIXER_BUTTON, "click", 1)
        time.sleep(2)
        editor = until("the plug-in's editor to open",
                       lambda: gui.xdotool("mousemove", *PLUGIN_IN_STRIP, "click", "--repeat", 2, "--delay", 80, 1),
                       gui.editor_window)
        before = automation_events(session_file, OUTPUT)

        # The transport bar's buttons, not the space bar: a key goes to whichever window has
        # the focus, and the editor's window may have taken it.
        until("the transport to roll", lambda: gui.xdotool("mousemove", *PLAY_CLICK, "click", 1), gui.rolling)
        x, y = OUTPUT_KNOB
        gui.xdotool("mousemove", "--window", editor, x, y, "mousedown", 1)
        for step in range(1, 7):
            time.sleep(0.3)
            gui.xdotool("mousemove", "--window", editor, x, y - 6 * step)
        time.sleep(0.3)
        gui.xdotool("mouseup", 1)
        time.sleep(1)
        if not alive():
            raise Failure("Ardour ended during the drag (exit %s)" % ardour.returncode)
        until("the transport to stop", lambda: gui.xdotool("mousemove", *STOP_CLICK, "click", 1),
              lambda: not gui.rolling())
        stamp = os.path.getmtime(session_file)

        def save():
            gui.xdotool("windowfocus", top)
            gui.xdotool("key", "--window", top, "ctrl+s")

        until("the session to be saved", save, lambda: os.path.getmtime(session_file) != stamp)
        time.sleep(1)
        after = automation_events(session_file, OUTPUT)
    except Failure:
        gui.run("import", "-window", "root", os.path.join(work, "failure.png"))  # what the screen showed
        raise
    finally:
        gui.close()
    return before, after


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    missing = [t for t in TOOLS if not shutil.which(t)] + [p for p in (ARDOUR, daw.ARDOUR_LUA) if not os.access(p, os.X_OK)]
    if missing:
        message = "missing " + ", ".join(missing)
        if os.environ.get("TAV_ALLOW_NO_DAW") == "1":
            print("SKIPPED: " + message)
            return SKIP
        print("FAILED: %s (or set TAV_ALLOW_NO_DAW=1 to skip)" % message)
        return 1
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    try:
        before, after = record_touch(work, args.bundle)
    except Failure as e:
        print("FAILED: %s" % e)
        return 1
    # The new session holds at most the knob's own value (Ardour may mark where Touch began).
    start = before[0] if before else (after[0] if after else None)
    if any(v != start for v in before):
        print("FAILED: the new session already holds Output automation: %r" % before)
        return 1
    # The drag raises the knob: the automation rises from where the knob was, step by step.
    rising = set(v for v in after if v > start) if after else set()
    if len(rising) < 3:
        print("FAILED: the drag left this Output automation: %r (before it: %r)" % (after, before))
        return 1
    print("touch automation of Output from the drag: %d points, %.4g to %.4g" % (len(after), start, max(after)))
    print("PASSED")
    return 0


if __name__ == "__main__":
    sys.exit(main())
