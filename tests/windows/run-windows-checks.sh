#!/bin/bash
# Cross-builds the Win32 and Win64 DLLs, runs their check programs under Wine and compares every
# render and the text dump with the Linux library's, byte for byte.
#
# usage: run-windows-checks.sh --source DIR --work DIR --linux-check EXE --linux-plugin SO
#                              [--skip-dirs a,b]
# Missing mingw-w64 or Wine fails the test; with TAV_ALLOW_NO_WINE=1 it is skipped (exit 77).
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
for tool in i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix wine; do
  command -v $tool >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Windows checks need mingw-w64 (posix thread model) and Wine; missing: ${missing[*]}"
  echo "Install with: apt-get install g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32 wine64"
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

# A private prefix; console programs need no display. Paths are relative to the work folder,
# which Wine sees on drive Z:.
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
status=0
for bits in 32 64; do
  plugin="build-win$bits/plugin"
  (cd "$work" && timeout 240 wine "$plugin/TavWinTest$bits.exe" "$plugin/TavLustrance.dll" "renders/win$bits" \
                                 "$plugin/TavModuleProbe.dll") || { echo "FAIL: TavWinTest$bits.exe under Wine"; status=1; }
  timing "Win$bits under Wine"
done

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
