#!/usr/bin/python3
"""Every shell command that the README and the documents in docs/ show in a ```sh block runs as
written, in a scratch folder, against this build tree.

Each document gets a scratch folder of its own, which holds `build`, a link to the build tree (so `build/cli/tavl` and
`$PWD/build/lv2bundle` mean what they say from the repository root), a home folder of its own,
and a few short sound files the commands name (in.wav, song.wav, take.flac, extra.flac, album/);
`tavl` is on the PATH as the installed one would be. Each block runs as one bash script with
`set -e`, in the order the document gives, so a later block may use what an earlier one of the
same document wrote.

A command that cannot run here is replaced by a no-op, for the reason SKIPPED gives; every other
command of every block runs, so a block added to a document is tested as it is written.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

# (pattern at the start of a command, why it does not run here, what runs it instead)
SKIPPED = [
    (r"tools/run-(demo|tests)\.sh\b", "builds and installs the whole tree", "CI runs tools/run-tests.sh itself"),
    (r"tools/build-deb\.sh\b", "builds the whole tree", "package_deb runs its cpack step on this tree"),
    (r"cmake --install\b", "writes into the build tree and the home folder",
     "install_per_user_and_prefix runs both installs on a copy of the sources"),
    (r"sudo\b", "needs root and changes the system", "package_deb_install installs and removes the package"),
    (r"(\S+=\S+\s+)*jalv\.gtk3\b", "needs a display and a running JACK server", "lv2_jalv_ui runs jalv.gtk3"),
    (r"tools/speed-table\.sh\b", "runs the benchmark for a minute", "speed_table runs it for three rounds"),
]
DOCUMENTS = ["README.md", "docs"]
TIMEOUT = 300


class Failure(Exception):
    pass


def sh_blocks(path):
    """(first line number, lines) of each ```sh block."""
    blocks, current, start = [], None, 0
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        stripped = line.strip()
        if current is None and re.match(r"^```(sh|bash|shell)\s*$", stripped):
            current, start = [], number + 1
        elif current is not None and stripped.startswith("```"):
            blocks.append((start, current))
            current = None
        elif current is not None:
            current.append(line.rstrip("\n"))
    if current is not None:
        raise Failure("%s: the ```sh block from line %d has no end" % (path, start))
    return blocks


def commands(lines):
    """The block's commands, a continued line (ending in a backslash) joined with the next."""
    joined, pending = [], ""
    for line in lines:
        if line.endswith("\\"):
            pending += line[:-1] + " "
            continue
        joined.append(pending + line)
        pending = ""
    if pending:
        joined.append(pending)
    return joined


def script_for(lines):
    out, skipped = [], []
    for command in commands(lines):
        text = command.strip()
        for pattern, reason, instead in SKIPPED:
            if re.match(pattern, text):
                skipped.append((text, reason, instead))
                out.append(": skipped")
                break
        else:
            out.append(command)
    return "set -eo pipefail\n" + "\n".join(out) + "\n", skipped


def make_fixtures(scratch, build):
    tavl = os.path.join(build, "cli", "tavl")
    env = dict(os.environ, HOME=os.path.join(scratch, "home"))
    source = os.path.join(scratch, ".fixtures")
    subprocess.run([tavl, "demo", source], check=True, stdout=subprocess.DEVNULL, env=env, timeout=TIMEOUT)
    demo = os.path.join(source, "demo-input.wav")
    os.makedirs(os.path.join(scratch, "album"))
    for name, start in (("in.wav", 0), ("song.wav", 1), ("take.flac", 2), ("extra.flac", 3),
                        ("album/one.wav", 0), ("album/two.flac", 4)):
        subprocess.run(["sox", demo, os.path.join(scratch, name), "trim", str(start), "1.5"], check=True,
                       timeout=TIMEOUT)
    shutil.rmtree(source)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    source, build = os.path.abspath(args.source), os.path.abspath(args.build)

    documents = []
    for entry in DOCUMENTS:
        path = os.path.join(source, entry)
        if os.path.isdir(path):
            documents += sorted(os.path.join(path, f) for f in os.listdir(path) if f.endswith(".md"))
        else:
            documents.append(path)

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    ran, all_skipped = 0, []
    for document in documents:
        name = os.path.relpath(document, source)
        # A folder of its own for each document: a reader follows one from a fresh start.
        scratch = os.path.join(work, re.sub(r"[^A-Za-z0-9]+", "-", name))
        os.makedirs(os.path.join(scratch, "home"))
        os.symlink(build, os.path.join(scratch, "build"))
        make_fixtures(scratch, build)
        env = {k: v for k, v in os.environ.items() if k not in ("TAVL_PLUGIN", "LV2_PATH", "DISPLAY", "WAYLAND_DISPLAY")}
        env.update(HOME=os.path.join(scratch, "home"),
                   PATH=os.path.join(build, "cli") + os.pathsep + env.get("PATH", ""))
        for start, lines in sh_blocks(document):
            script, skipped = script_for(lines)
            all_skipped += [(name, s) for s in skipped]
            done = subprocess.run(["bash", "-x", "-c", script], cwd=scratch, env=env, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, universal_newlines=True, timeout=TIMEOUT)
            if done.returncode != 0:
                raise Failure("%s, the block from line %d, failed (exit %d) in %s:\n%s\n--- output:\n%s"
                              % (name, start, done.returncode, scratch, "\n".join(lines), done.stdout[-4000:]))
            count = len(commands(lines)) - len(skipped)
            ran += count
            print("%s:%d: %d commands ran" % (name, start, count))
    for name, (command, reason, instead) in all_skipped:
        print("skipped in %s: %s (%s; %s)" % (name, command, reason, instead))
    if not ran:
        raise Failure("no command ran")
    print("PASSED: %d commands of %s ran as written, %d skipped" % (ran, ", ".join(
        os.path.relpath(d, source) for d in documents), len(all_skipped)))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (Failure, subprocess.CalledProcessError, subprocess.TimeoutExpired) as failure:
        print("FAILED: %s" % failure)
        sys.exit(1)
