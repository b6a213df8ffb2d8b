#!/usr/bin/env bash
# Installs what is missing, checks the format of the lines the last commit changed, builds
# everything and runs every test: the ctest suite (unit, host-level, X11 under Xvfb, Windows
# DLLs under Wine, the DAW render), then the sanitizer, fuzzing and thread checks in their own
# build trees. Our code builds without a warning under
# g++ and clang: both trees here treat warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/bootstrap.sh
# The lines the last commit changed (and any not committed) as .clang-format says; 77: nothing
# to compare with, as in a clone of one commit.
tools/check-format.sh || [ $? -eq 77 ]
TAV_WERROR=ON tools/build.sh
jobs=$(nproc 2>/dev/null || echo 2)
echo "run-tests: building the tree with clang"
cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTAV_WERROR=ON >/dev/null
cmake --build build-clang -j"$jobs" >build-clang/build.log 2>&1 || { tail -n 40 build-clang/build.log; exit 1; }
(cd build && ctest --output-on-failure -j"$jobs" --timeout 1200)
tools/sanitize.sh
