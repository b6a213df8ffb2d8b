#!/usr/bin/env bash
# The README's install, as a user without root: from their own copy of the sources, a build and
# a plain `cmake --install build` put the plug-in in ~/.vst, the LV2 bundle in ~/.lv2, tavl
# in ~/.local/bin and its manual page and the documents in ~/.local/share, and write nothing else, and the installed tavl finds the installed plug-in;
# `--prefix DIR` puts them under DIR (lib/vst, lib/lv2, bin) and leaves the home folder alone.
#
# Run as root (as CI does), the test works as the user `nobody`, with a home folder in a
# temporary folder. It is skipped (exit 77) only when no way to drop root is found.
#
# Usage: run_install_test.sh SOURCE_DIR [CMAKE]
set -euo pipefail

src=$(cd "$1" && pwd)
cmake=${2:-cmake}
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4

fail() {
  echo "FAILED: $*"
  exit 1
}
skip() {
  echo "SKIPPED: $*"
  exit 77
}

as_user=()
owner=
if [ "$(id -u)" -eq 0 ]; then
  uid=$(id -u nobody 2>/dev/null) || skip "running as root and there is no user 'nobody' to run the install as"
  gid=$(id -g nobody)
  if command -v setpriv >/dev/null; then
    as_user=(setpriv --reuid="$uid" --regid="$gid" --clear-groups --)
  elif command -v runuser >/dev/null; then
    as_user=(runuser -u nobody --)
  else
    skip "running as root and neither setpriv nor runuser is installed to run the install as 'nobody'"
  fi
  owner="$uid:$gid"
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tav-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
mkdir "$tmp/src" "$tmp/home" "$tmp/other-home" "$tmp/prefix"

# The user's own copy of the sources: what git tracks (and new files it does not ignore).
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
    tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -C "$tmp/src" -xf -
else
  tar -C "$src" --exclude='./build*' --exclude=./.git --exclude=./tavl-demo -cf - . | tar -C "$tmp/src" -xf -
fi
[ -n "$owner" ] && chown -R "$owner" "$tmp"

# Runs a command as the user, with `home` as their home folder.
as() {
  local home=$1
  shift
  "${as_user[@]}" env -u TAVL_PLUGIN HOME="$home" "$@"
}

echo "building as $(as "$tmp/home" id -un) in $tmp/src/build"
as "$tmp/home" "$cmake" -S "$tmp/src" -B "$tmp/src/build" -DTAV_BUILD_TESTS=OFF -DTAV_BUILD_BENCH=OFF \
  -DTAV_DIST=OFF >"$tmp/configure.log" 2>&1 || { cat "$tmp/configure.log"; fail "configure failed"; }
as "$tmp/home" "$cmake" --build "$tmp/src/build" -j"$jobs" >"$tmp/build.log" 2>&1 ||
  { tail -40 "$tmp/build.log"; fail "build failed"; }

# Per user.
home=$tmp/home
if ! as "$home" "$cmake" --install "$tmp/src/build" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log"
  fail "cmake --install failed for a user without root"
fi
cat "$tmp/install.log"
[ -f "$home/.vst/TavLustrance.so" ] || fail "no plug-in in ~/.vst"
[ -x "$home/.local/bin/tavl" ] || fail "no executable tavl in ~/.local/bin"
if [ -d "$tmp/src/build/lv2bundle/tav-lustrance.lv2" ]; then
  [ -f "$home/.lv2/tav-lustrance.lv2/manifest.ttl" ] || fail "no LV2 bundle in ~/.lv2"
fi
if [ -f "$tmp/src/build/cli/tavl.1" ]; then
  [ -f "$home/.local/share/man/man1/tavl.1.gz" ] || fail "no manual page in ~/.local/share/man/man1"
fi
[ -f "$home/.local/share/doc/tav-lustrance/README.md" ] || fail "no README in ~/.local/share/doc/tav-lustrance"
outside=$(grep -v "^$home/" "$tmp/src/build/install_manifest.txt" || true)
[ -z "$outside" ] || fail "the per-user install wrote outside the home folder: $outside"
info=$(as "$home" "$home/.local/bin/tavl" info 2>&1) || { echo "$info"; fail "the installed tavl does not run"; }
grep -qF "$home/.vst/TavLustrance.so" <<<"$info" || { echo "$info"; fail "the installed tavl does not use ~/.vst"; }

# Under a prefix.
home=$tmp/other-home
prefix=$tmp/prefix/opt
if ! as "$home" "$cmake" --install "$tmp/src/build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log"
  fail "cmake --install --prefix failed"
fi
cat "$tmp/install.log"
[ -f "$prefix/lib/vst/TavLustrance.so" ] || fail "no plug-in in <prefix>/lib/vst"
[ -x "$prefix/bin/tavl" ] || fail "no executable tavl in <prefix>/bin"
if [ -d "$tmp/src/build/lv2bundle/tav-lustrance.lv2" ]; then
  [ -f "$prefix/lib/lv2/tav-lustrance.lv2/manifest.ttl" ] || fail "no LV2 bundle in <prefix>/lib/lv2"
fi
if [ -f "$tmp/src/build/cli/tavl.1" ]; then
  [ -f "$prefix/share/man/man1/tavl.1.gz" ] || fail "no manual page in <prefix>/share/man/man1"
fi
[ -f "$prefix/share/doc/tav-lustrance/copyright" ] || fail "no copyright file in <prefix>/share/doc/tav-lustrance"
[ -z "$(ls -A "$home")" ] || fail "the prefix install wrote into the home folder: $(ls -A "$home")"
info=$(as "$home" "$prefix/bin/tavl" info 2>&1) || { echo "$info"; fail "tavl in <prefix>/bin does not run"; }
grep -qF "$prefix/bin/../lib/vst/TavLustrance.so" <<<"$info" ||
  { echo "$info"; fail "tavl in <prefix>/bin does not use <prefix>/lib/vst"; }

echo "PASSED: per-user install without root in ~/.vst, ~/.lv2 and ~/.local/bin; prefix install in <prefix>/lib/vst, <prefix>/lib/lv2 and <prefix>/bin"
