#!/usr/bin/env bash
# The README's speed table, measured on this machine: builds bench_engine in a Release tree if
# needed, runs it pinned to one core and prints its Markdown table, headed by the processor and
# the kernel set the figures come from.
#
# Usage: tools/speed-table.sh [rounds] [core]
#   rounds  rounds of the benchmark (default 31); each takes a second or two
#   core    the processor core to pin to (default: the last one)
# Environment: BUILD, the build tree (default build; configured as Release if it is new).
# Ratios move between processor generations and with the machine's load: on a shared
# machine, pick a quiet core and time.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-31}
core=${2:-$(($(nproc) - 1))}
build=${BUILD:-build}
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
if [[ $type != Release ]]; then
  echo "speed-table: $build is a '$type' tree; the figures are of a Release build" >&2
  exit 1
fi
if ! cmake --build "$build" --target bench_engine -j"$(nproc)" >/dev/null; then
  echo "speed-table: bench_engine did not build (the benchmarks need Google Benchmark, libbenchmark-dev)" >&2
  exit 1
fi
bench=$build/bench/engine/bench_engine
pin=()
if command -v taskset >/dev/null; then
  pin=(taskset -c "$core")
else
  echo "speed-table: no taskset here, the benchmark is not pinned to one core" >&2
fi
"${pin[@]}" "$bench" --table "$rounds"
