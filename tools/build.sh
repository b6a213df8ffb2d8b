#!/usr/bin/env bash
# Configures and builds the project in ./build (Release). Extra arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
# TAV_WERROR=ON makes warnings in our own code errors (tools/run-tests.sh sets it).
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTAV_DIST=ON -DTAV_WERROR="${TAV_WERROR:-OFF}" "$@" >/dev/null
cmake --build build -j"$jobs"
