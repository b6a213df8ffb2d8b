#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the ctest suite (unit,
# host-level, X11 under Xvfb, Windows DLLs under Wine, the DAW render), then the sanitizer,
# fuzzing and thread checks in their own build trees.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/bootstrap.sh
tools/build.sh
jobs=$(nproc 2>/dev/null || echo 2)
(cd build && ctest --output-on-failure -j"$jobs" --timeout 1200)
tools/sanitize.sh
