#!/bin/bash
# Cross-builds the Win32 and Win64 plug-in DLLs with Debian's mingw-w64 from this source tree.
#
# usage: tools/build-windows.sh [--source DIR] [--out PREFIX] [--dist DIR] [--with-checks]
#                               [--skip-dirs a,b] [x86] [x64]
#   --out PREFIX   build trees PREFIX-win32 and PREFIX-win64 (default <source>/build)
#   --dist DIR     copy the DLLs to DIR/windows-x86/ and DIR/windows-x64/
#   --with-checks  also build the check program TavWinTest32/64.exe and its probe DLL
#   --skip-dirs    folders to leave out, as in TAV_SKIP_DIRS (comma-separated)
# Without x86 or x64 both are built. Exits 3 when a cross compiler is missing.
set -euo pipefail

source=$(cd "$(dirname "$0")/.." && pwd)
out=""
dist=""
checks=0
skipDirs=""
arches=()
while [ $# -gt 0 ]; do
  case "$1" in
    --source) source=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --dist) dist=$2; shift 2 ;;
    --with-checks) checks=1; shift ;;
    --skip-dirs) skipDirs=$2; shift 2 ;;
    x86|x64) arches+=("$1"); shift ;;
    *) echo "build-windows.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$out" ] || out="$source/build"
[ ${#arches[@]} -gt 0 ] || arches=(x86 x64)
jobs=$(nproc)
# Run from a make-driven build, the inner builds get their own job count, not the jobserver.
unset MAKEFLAGS MFLAGS MAKELEVEL

for arch in "${arches[@]}"; do
  case $arch in
    x86) triple=i686-w64-mingw32; toolchain=mingw-i686.cmake; tree="$out-win32" ;;
    x64) triple=x86_64-w64-mingw32; toolchain=mingw-x86_64.cmake; tree="$out-win64" ;;
  esac
  if ! command -v "$triple-g++-posix" >/dev/null; then
    echo "build-windows.sh: $triple-g++-posix not found (apt-get install g++-mingw-w64-${triple%%-*})" >&2
    exit 3
  fi

  start=$(date +%s)
  # The command-line host is for Linux; the DLL and its checks need none of it.
  skip="${skipDirs//,/;}"
  configure=(-S "$source" -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/toolchains/$toolchain"
             -DCMAKE_BUILD_TYPE=Release -DTAV_BUILD_CLI=OFF -DTAV_SKIP_DIRS="$skip")
  targets=(TavLustrance)
  [ $checks = 0 ] || targets+=(TavWinTest TavModuleProbe)

  mkdir -p "$tree"
  cmake "${configure[@]}" >"$tree/configure.log" 2>&1 || { cat "$tree/configure.log"; exit 1; }
  cmake --build "$tree" -j"$jobs" --target "${targets[@]}"
  echo "build-windows.sh: $arch built in $(( $(date +%s) - start )) s: $tree/plugin/TavLustrance.dll"

  if [ -n "$dist" ]; then
    mkdir -p "$dist/windows-$arch"
    cp "$tree/plugin/TavLustrance.dll" "$dist/windows-$arch/"
  fi
done
