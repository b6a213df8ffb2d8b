#!/usr/bin/env bash
# Builds ./build (tools/build.sh, extra arguments go to CMake), then the Debian package and, where
# the Windows DLLs were cross-built, their zip, into build/packages/:
#   tav-lustrance_<version>_amd64.deb      VST 2, LV2 and tavl for /usr, with the documents
#   TavLustrance-<version>-windows.zip     the 32-bit and 64-bit DLLs, the README and the licence
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh "$@"
cd build
cpack -G DEB
if [ -f dist/windows-x86/TavLustrance.dll ] && [ -f dist/windows-x64/TavLustrance.dll ]; then
  cpack -G ZIP
else
  echo "build-deb.sh: no Windows DLLs in build/dist (mingw-w64 is not installed): no zip" >&2
fi
