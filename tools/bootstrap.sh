#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when they are missing.
# Uses apt-get directly as root, sudo otherwise. Safe to run again: it installs only what's absent.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libsndfile1-dev libebur128-dev libstb-dev libx11-dev nlohmann-json3-dev libcxxopts-dev libkissfft-dev
  python3 python3-pil
  xvfb xdotool x11-utils imagemagick sox
  clang libclang-rt-14-dev clang-format-14 clang-format
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64
  wine wine32 wine64
  ardour
  lv2-dev lilv-utils sordi jalv jackd2
  help2man lintian
)
# TAV_PACKAGES=minimal leaves out the heavy test peers (Wine, the DAW, cross compilers).
if [ "${TAV_PACKAGES:-full}" = minimal ]; then
  packages=(build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev libsndfile1-dev libebur128-dev nlohmann-json3-dev libcxxopts-dev
            libstb-dev libx11-dev libkissfft-dev python3 python3-pil)
fi

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
needs_i386=no
for p in "${missing[@]}"; do [ "$p" = wine32 ] && needs_i386=yes; done
if [ "$needs_i386" = yes ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
