#!/usr/bin/python3
"""The Debian package and the Windows zip, as cpack makes them from the build tree.

--case deb: cpack -G DEB into the work folder; the control fields (dependencies from
  dpkg-shlibdeps); dpkg -i into a scratch root (dpkg --root, its own database), where every file
  lands in its place and nowhere else, the installed tavl finds the installed plug-in, the
  manual page renders and the changelog is Debian's; lintian finds no error and no warning;
  dpkg -r leaves nothing in the scratch root. The package is left in the work folder for
  --case install.
--case install: the package installed for real (dpkg -i, as root), headless Ardour loads the
  VST 2 library from /usr/lib/vst and renders the same samples as our host, jalv runs the
  LV2 plug-in from /usr/lib/lv2, and dpkg --purge leaves none of the package's files. The
  package is removed however the test ends; a run killed before that (a timeout) leaves a
  marker, and the next run removes the package first. Runs from other build trees wait for each
  other (a lock file beside the marker). A package that was installed by other
  means is left alone (the case is skipped). Not root: skipped.
--case zip: cpack -G ZIP holds the two Windows DLLs, the README and the licence.
"""
import argparse
import fcntl
import glob
import gzip
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import zipfile

SKIP = 77
PACKAGE = "tav-lustrance"
URI = "http://www.tav-audio.invalid/lv2/lustrance/stereo"
HERE = os.path.dirname(os.path.abspath(__file__))
DAW_TEST = os.path.join(HERE, "..", "daw", "run_daw_test.py")
MARKER = "/var/lib/tav-lustrance-package-test"
LOCK = MARKER + ".lock"

# Where the package puts its files: each must be there, and nothing may be anywhere else.
REQUIRED = [
    "usr/bin/tavl",
    "usr/lib/vst/TavLustrance.so",
    "usr/lib/lv2/tav-lustrance.lv2/manifest.ttl",
    "usr/lib/lv2/tav-lustrance.lv2/tav-lustrance.ttl",
    "usr/lib/lv2/tav-lustrance.lv2/presets.ttl",
    "usr/lib/lv2/tav-lustrance.lv2/tav-lustrance.so",
    "usr/lib/lv2/tav-lustrance.lv2/tav-lustrance-ui.so",
    "usr/share/man/man1/tavl.1.gz",
    "usr/share/doc/tav-lustrance/README.md",
    "usr/share/doc/tav-lustrance/copyright",
    "usr/share/doc/tav-lustrance/changelog.gz",
]
# The README's and the manual's pictures and links, where they look for them.
DOCS = "usr/share/doc/tav-lustrance/"
# Folders the package makes, which removing it takes away again.
OWN_FOLDERS = ["/usr/lib/vst", "/usr/lib/lv2/tav-lustrance.lv2", "/usr/share/doc/tav-lustrance"]
ALLOWED_FOLDERS = ["usr/bin/", "usr/lib/vst/", "usr/lib/lv2/tav-lustrance.lv2/", "usr/share/man/man1/",
                   "usr/share/doc/tav-lustrance/"]


class Failure(Exception):
    pass


def run(command, timeout=300, check=True, **kwargs):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True,
                          timeout=timeout, **kwargs)
    if check and done.returncode != 0:
        raise Failure("%s failed (exit %d):\n%s" % (" ".join(command), done.returncode, done.stdout.strip()))
    return done.stdout


def cpack(build, generator, out):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-G", generator, "-B", out])
    found = glob.glob(os.path.join(out, "*.deb" if generator == "DEB" else "*.zip"))
    if len(found) != 1:
        raise Failure("cpack -G %s made %s" % (generator, found or "nothing"))
    return found[0]


def package_files(deb):
    """The regular files and links in the package, without the leading './'."""
    names = run(["dpkg-deb", "-c", deb]).splitlines()
    return sorted(line.split(None, 5)[5].lstrip("./") for line in names if not line.startswith("d"))


def check_layout(files, where, source):
    documents = [DOCS + "docs/" + f for f in os.listdir(os.path.join(source, "docs")) if f.endswith((".md", ".png"))]
    missing = [f for f in REQUIRED + documents if f not in files]
    stray = [f for f in files if not any(f.startswith(d) for d in ALLOWED_FOLDERS)]
    programs = [f for f in files if f.startswith("usr/bin/")]
    if missing or stray or programs != ["usr/bin/tavl"]:
        raise Failure("%s: missing %s, outside the package's folders %s, programs %s"
                      % (where, missing, stray, programs))


def check_control(deb, version):
    fields = dict(line.split(": ", 1) for line in run(["dpkg-deb", "-f", deb, "Package", "Version", "Architecture",
                                                       "Depends", "Section"]).splitlines() if ": " in line)
    depends = [d.strip().split()[0] for d in fields.get("Depends", "").split(",") if d.strip()]
    if fields.get("Package") != PACKAGE or fields.get("Version") != version or fields.get("Section") != "sound":
        raise Failure("control fields: %s" % fields)
    # tavl links libsndfile and the editor links libX11: dpkg-shlibdeps must have found them.
    for needed in ("libc6", "libstdc++6", "libsndfile1", "libx11-6"):
        if needed not in depends:
            raise Failure("Depends lacks %s: %s" % (needed, fields.get("Depends")))
    print("control: %s %s %s, Depends: %s" % (fields["Package"], fields["Version"], fields["Architecture"],
                                              fields["Depends"]))


def check_manpage(path):
    """man -l renders the page without a warning from groff, with every command's options."""
    page = run(["man", "--warnings", "-l", path], env=dict(os.environ, MANWIDTH="80"), timeout=60)
    page = re.sub(".\x08", "", page)  # the overstrikes of bold and underlined text
    warnings = [line for line in page.splitlines() if "warning" in line]
    wanted = ["SYNOPSIS", "tavl render", "--program N|NAME", "tavl snapshot", "tavl --version"]
    if warnings or any(w not in page for w in wanted):
        raise Failure("man -l %s: warnings %s, lacking %s:\n%s"
                      % (path, warnings, [w for w in wanted if w not in page], page[:600]))


def check_installed_tree(root):
    """The installed files work together: tavl finds the plug-in beside it, the manual page
    renders, the changelog is Debian's for this version."""
    tavl = os.path.join(root, "usr/bin/tavl")
    info = run([tavl, "info"], env=dict(os.environ, HOME=os.path.join(root, "home")), timeout=60)
    expected = os.path.join(root, "usr/bin/../lib/vst/TavLustrance.so")
    if expected not in info:
        raise Failure("the installed tavl does not load %s:\n%s" % (expected, info[:400]))
    check_manpage(os.path.join(root, "usr/share/man/man1/tavl.1.gz"))
    with gzip.open(os.path.join(root, "usr/share/doc/tav-lustrance/changelog.gz"), "rt") as f:
        top = f.readline()
    if not top.startswith(PACKAGE + " ("):
        raise Failure("the changelog starts with %r" % top)


def leftovers(root):
    """The files under the root's usr/."""
    return sorted(os.path.relpath(os.path.join(dp, f), root) for dp, _, fs in os.walk(os.path.join(root, "usr"))
                  for f in fs)


def case_deb(args):
    version = args.version
    deb = cpack(args.build, "DEB", os.path.join(args.work, "deb"))
    print("package: %s (%d bytes)" % (deb, os.path.getsize(deb)))
    check_control(deb, version)
    check_layout(package_files(deb), "the package", args.source)

    root = os.path.join(args.work, "root")
    shutil.rmtree(root, ignore_errors=True)
    admin = os.path.join(root, "var/lib/dpkg")
    for sub in ("info", "updates", "triggers"):
        os.makedirs(os.path.join(admin, sub))
    open(os.path.join(admin, "status"), "w").close()
    os.makedirs(os.path.join(root, "home"))
    # The scratch root has no other package: its dependencies cannot be met there.
    dpkg = ["dpkg", "--root=" + root, "--force-depends", "--force-script-chrootless", "--force-not-root"]
    if os.geteuid() != 0:
        if not shutil.which("fakeroot"):
            raise Failure("not root and no fakeroot to unpack the package as root")
        dpkg = ["fakeroot"] + dpkg
    run(dpkg + ["-i", deb])
    installed = leftovers(root)
    check_layout(installed, "the scratch root", args.source)
    listed = run(dpkg + ["-L", PACKAGE]).split()
    if "/usr/lib/vst/TavLustrance.so" not in listed:
        raise Failure("dpkg -L does not list /usr/lib/vst/TavLustrance.so")
    check_installed_tree(root)
    print("dpkg -i into %s: %d files in their places" % (root, len(installed)))

    lintian = run(["lintian", "--no-tag-display-limit", deb], check=False, timeout=600)
    reported = [line for line in lintian.splitlines() if line[:2] in ("E:", "W:")]
    if reported:
        raise Failure("lintian reports:\n%s" % "\n".join(reported))
    print("lintian: no error, no warning")

    run(dpkg + ["--purge", PACKAGE])
    left = leftovers(root)
    if left:
        raise Failure("dpkg --purge left %s in the scratch root" % left)
    print("dpkg --purge: nothing left in the scratch root")
    print("PASSED")
    return 0


def is_installed():
    done = subprocess.run(["dpkg-query", "-W", "-f=${Status}", PACKAGE], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, universal_newlines=True)
    return done.returncode == 0 and "not-installed" not in done.stdout and done.stdout.strip() != ""


def system_dpkg(*arguments):
    """dpkg on the real system. Another package tool (apt, a second dpkg) may hold dpkg's lock for
    a while: wait for it, a bounded time."""
    end = time.time() + 600
    while True:
        done = subprocess.run(["dpkg"] + list(arguments), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              universal_newlines=True, timeout=300)
        if done.returncode == 0:
            return done.stdout
        if "lock" not in done.stdout or time.time() > end:
            raise Failure("dpkg %s failed (exit %d):\n%s" % (" ".join(arguments), done.returncode, done.stdout.strip()))
        time.sleep(2)


def purge():
    system_dpkg("--purge", PACKAGE)
    if os.path.exists(MARKER):
        os.remove(MARKER)


def run_jalv(work):
    """jalv with the stereo plug-in from /usr/lib/lv2 on a JACK server of its own (dummy back end):
    it prints the control ports' values and ends when its input closes."""
    server = "tav-package-%d" % os.getpid()
    env = dict(os.environ, HOME=work, LV2_PATH="/usr/lib/lv2", JACK_DEFAULT_SERVER=server,
               JACK_NO_AUDIO_RESERVATION="1")
    log = open(os.path.join(work, "jackd.log"), "wb")
    jackd = subprocess.Popen(["jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "1024"],
                             env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        end = time.time() + 60
        while True:
            state = run(["jack_wait", "-s", server, "-c"], env=env, check=False, timeout=30).split()
            if state[-1:] == ["running"] and state[-2:-1] != ["not"]:
                break
            if time.time() > end or jackd.poll() is not None:
                raise Failure("the JACK server did not start (%s/jackd.log)" % work)
            time.sleep(0.2)
        done = subprocess.run(["jalv", "-x", "-n", server + "-jalv", URI], input="", env=env, cwd=work,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True, timeout=120)
        controls = [line for line in done.stdout.splitlines() if " = " in line]
        if done.returncode != 0 or ("Plugin:       " + URI) not in done.stdout or len(controls) < 23:
            raise Failure("jalv did not run the plug-in from /usr/lib/lv2 (exit %d):\n%s"
                          % (done.returncode, done.stdout[-1500:]))
        print("jalv ran %s from /usr/lib/lv2 with %d control ports" % (URI, len(controls)))
    finally:
        jackd.send_signal(signal.SIGTERM)
        try:
            jackd.wait(timeout=10)
        except subprocess.TimeoutExpired:
            jackd.kill()
            jackd.wait()
        log.close()


def case_install(args):
    if os.geteuid() != 0:
        print("SKIPPED: a real install needs root")
        return SKIP
    # One real install at a time on this machine, also across build trees and ctest runs: while
    # the lock is held no other run is between its install and its purge, so a marker found then
    # was left by a run that died.
    with open(LOCK, "w") as lock:
        end = time.time() + 900
        while True:
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                break
            except BlockingIOError:
                if time.time() > end:
                    raise Failure("another run held %s for 15 minutes" % LOCK)
                time.sleep(1)
        return install_and_purge(args)


def install_and_purge(args):
    deb = glob.glob(os.path.join(args.work, "deb", "*.deb"))
    if len(deb) != 1:
        raise Failure("no package from the deb case in %s/deb" % args.work)
    if is_installed():
        if not os.path.exists(MARKER):
            print("SKIPPED: %s is installed, not by this test; it is left alone" % PACKAGE)
            return SKIP
        print("removing the package an interrupted run left installed")
        purge()
    files = package_files(deb[0])
    clashes = [f for f in files if os.path.lexists("/" + f)]
    if clashes:
        raise Failure("files of the package already exist outside it: %s" % clashes)

    folders_before = [d for d in OWN_FOLDERS if os.path.lexists(d)]
    work = os.path.join(args.work, "install")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(MARKER, "w") as f:
        f.write("installed by %s\n" % os.path.abspath(__file__))
    try:
        system_dpkg("-i", deb[0])
        print("installed %s" % deb[0])
        info = run(["/usr/bin/tavl", "info"], env=dict(os.environ, HOME=work), timeout=60)
        if "/usr/bin/../lib/vst/TavLustrance.so" not in info:
            raise Failure("/usr/bin/tavl does not load /usr/lib/vst/TavLustrance.so:\n" + info[:400])
        lv2info = run(["lv2info", URI], env=dict(os.environ, HOME=work, LV2_PATH="/usr/lib/lv2"), timeout=60)
        if "file:///usr/lib/lv2/tav-lustrance.lv2/" not in lv2info:
            raise Failure("lv2info does not find the bundle in /usr/lib/lv2:\n" + lv2info[:400])
        run_jalv(work)
        daw = subprocess.run([sys.executable, DAW_TEST, "--mode", "plain", "--installed",
                              "--plugin", "/usr/lib/vst/TavLustrance.so", "--wrapper", "/nonexistent",
                              "--reference", args.reference, "--work", os.path.join(work, "ardour")],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True, timeout=600)
        print(daw.stdout.strip())
        if daw.returncode != 0:
            raise Failure("headless Ardour with /usr/lib/vst/TavLustrance.so: exit %d" % daw.returncode)
    finally:
        purge()
    left = [f for f in files if os.path.lexists("/" + f)]
    left += [d for d in OWN_FOLDERS if os.path.lexists(d) and d not in folders_before]
    if left or is_installed():
        raise Failure("dpkg --purge left %s" % (left or "the package installed"))
    print("dpkg --purge: none of the package's %d files left" % len(files))
    print("PASSED")
    return 0


def case_zip(args):
    windows = [os.path.join(args.build, "dist", "windows-%s" % a, "TavLustrance.dll") for a in ("x86", "x64")]
    if not all(os.path.exists(p) for p in windows):
        print("SKIPPED: no Windows DLLs in %s/dist (a TAV_DIST build with mingw-w64)" % args.build)
        return SKIP
    archive = cpack(args.build, "ZIP", os.path.join(args.work, "zip"))
    top = os.path.basename(archive)[:-len(".zip")]
    with zipfile.ZipFile(archive) as z:
        names = sorted(n for n in z.namelist() if not n.endswith("/"))
        expected = sorted(top + "/" + n for n in ("README.md", "LICENSE", "windows-x86/TavLustrance.dll",
                                                  "windows-x64/TavLustrance.dll"))
        if names != expected:
            raise Failure("the zip holds %s, not %s" % (names, expected))
        for arch, dll in zip(("x86", "x64"), windows):
            if z.read(top + "/windows-%s/TavLustrance.dll" % arch) != open(dll, "rb").read():
                raise Failure("the zip's %s DLL is not the one built" % arch)
    print("PASSED: %s holds %s" % (archive, ", ".join(names)))
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--case", choices=("deb", "install", "zip"), required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--reference", help="the reference host of ../daw (install case)")
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    return {"deb": case_deb, "install": case_install, "zip": case_zip}[args.case](args)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print("FAILED: %s" % failure)
        sys.exit(1)
