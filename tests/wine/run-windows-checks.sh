#!/bin/bash
# Cross-builds the Win32 and Win64 DLLs (or brings the dist build's trees up to date), runs their
# check programs under Wine on a private Xvfb, where each also opens the editor in a window of
# its own, and compares every render, the editor's picture, every bitmap and the text dump with
# the Linux library's, byte for byte.
#
# usage: run-windows-checks.sh --source DIR --work DIR --linux-check EXE --linux-plugin SO
#                              [--skip-dirs a,b]
# The cross trees are DIR/build-win32 and DIR/build-win64 under --work, the same ones that the
# dist build (TAV_DIST) makes, so a build that made them is reused and nothing is built twice.
# Missing mingw-w64, Wine or Xvfb fails the test; with TAV_ALLOW_NO_WINE=1 it is skipped (exit 77).
set -uo pipefail

source=""; work=""; linuxCheck=""; linuxPlugin=""; passOn=()
while [ $# -gt 0 ]; do
  case "$1" in
    --source) source=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --linux-check) linuxCheck=$2; shift 2 ;;
    --linux-plugin) linuxPlugin=$2; shift 2 ;;
    --skip-dirs) passOn+=("$1" "$2"); shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done

started=$(date +%s)
lap=$started
timing() {
  local now
  now=$(date +%s)
  echo "== $1: $(( now - lap )) s (total $(( now - started )) s)"
  lap=$now
}

missing=()
for tool in i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix wine Xvfb; do
  command -v $tool >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Windows checks need mingw-w64 (posix thread model), Wine and Xvfb; missing: ${missing[*]}"
  echo "Install with: apt-get install g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32 wine64 xvfb"
  if [ "${TAV_ALLOW_NO_WINE:-0}" = 1 ]; then
    echo "TAV_ALLOW_NO_WINE=1: skipping"
    exit 77
  fi
  echo "FAIL (set TAV_ALLOW_NO_WINE=1 to skip instead)"
  exit 1
fi

"$source/tools/build-windows.sh" --source "$source" --out "$work/build" --with-checks "${passOn[@]}" || {
  echo "FAIL: cross build"
  exit 1
}
timing "cross builds"

renders="$work/renders"
rm -rf "$renders"
mkdir -p "$renders/linux" "$renders/win32" "$renders/win64"
"$linuxCheck" "$linuxPlugin" "$renders/linux" || { echo "FAIL: Linux check program"; exit 1; }
timing "Linux renders"

# A private prefix, and a private X server for the windows the check programs open (-displayfd
# picks a free display, so parallel runs never collide). Paths are relative to the work folder,
# which Wine sees on drive Z:.
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfbDir=$(mktemp -d)
# -noreset: the server must not reset between its clients (see tests/window/run-with-xvfb.sh).
# Large enough for the editor's window at twice its size, with the host's frame around it.
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp -noreset 3>"$xvfbDir/display" 2>"$xvfbDir/log" &
xvfb=$!
stopServers() {
  # Wine's server and its desktop process hold the display: they go first, then the X server.
  wineserver -k 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -rf "$xvfbDir"
}
trap stopServers EXIT
trap 'exit 130' INT TERM
for _ in $(seq 100); do
  [ -s "$xvfbDir/display" ] || ! kill -0 "$xvfb" 2>/dev/null && break
  sleep 0.1
done
if [ ! -s "$xvfbDir/display" ]; then
  echo "FAIL: Xvfb did not start:"
  cat "$xvfbDir/log"
  exit 1
fi
export DISPLAY=":$(head -n 1 "$xvfbDir/display")"

# The display's DPI, which the editor's size follows where the host names no scale: 96 for the
# checks (the prefix is kept between runs, so it is set every time), 192 for a run of its own.
setDpi() {
  timeout 120 wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 ||
    { echo "FAIL: setting the prefix's LogPixels to $1"; status=1; }
}

status=0
setDpi 96
for bits in 32 64; do
  plugin="build-win$bits/plugin"
  (cd "$work" && timeout 240 wine "$plugin/TavWinTest$bits.exe" "$plugin/TavLustrance.dll" "renders/win$bits" \
                                 "$plugin/TavModuleProbe.dll") || { echo "FAIL: TavWinTest$bits.exe under Wine"; status=1; }
  timing "Win$bits under Wine"
done
setDpi 192
for bits in 32 64; do
  plugin="build-win$bits/plugin"
  (cd "$work" && timeout 240 wine "$plugin/TavWinTest$bits.exe" --display-scale 2 "$plugin/TavLustrance.dll") ||
    { echo "FAIL: TavWinTest$bits.exe on a 192 dpi display"; status=1; }
done
setDpi 96
timing "the editor on a 192 dpi display"

for bits in 32 64; do
  compared=0
  for reference in "$renders/linux"/*; do
    name=$(basename "$reference")
    other="$renders/win$bits/$name"
    compared=$((compared + 1))
    if [ ! -f "$other" ]; then
      echo "FAIL: win$bits wrote no $name"
      status=1
    elif ! cmp -s "$reference" "$other"; then
      status=1
      differing=$(cmp -l "$reference" "$other" 2>/dev/null | wc -l)
      echo "FAIL: win$bits $name differs from Linux in $differing byte(s); first: $(cmp "$reference" "$other" 2>&1 | head -1)"
      case $name in
        *.txt) diff "$reference" "$other" | head -10 ;;
        *.f32) first=$(cmp "$reference" "$other" | sed -n 's/.*byte \([0-9]*\).*/\1/p')
               [ -z "$first" ] || echo "  first differing sample: frame $(( (first - 1) / 8 )), channel $(( (first - 1) / 4 % 2 ))" ;;
      esac
    fi
  done
  echo "win$bits: compared $compared file(s) with Linux"
done
timing "comparison"
[ $status = 0 ] && echo "Windows DLLs match the Linux library bit for bit"
exit $status
