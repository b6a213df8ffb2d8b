#!/usr/bin/env bash
# The long reliability checks: builds the sanitizer trees with clang and runs
#   - random host requests (sharded by seed) and the host-order tests under AddressSanitizer
#     and UndefinedBehaviorSanitizer, on the plug-in loaded by the test host;
#   - the thread tests under ThreadSanitizer, and under AddressSanitizer for use after free;
#   - the three libFuzzer targets, each for a fixed time (how many runs that makes depends on
#     the machine and its load, so the count is reported, not required).
# Prints a summary table and exits non-zero on any finding. TAV_SOAK=1 runs everything far
# longer. Trees: build-rel-asan, build-rel-tsan, build-rel-fuzz; logs in build-rel-sanitize.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
soak=${TAV_SOAK:-0}
cores=$(nproc 2>/dev/null || echo 4)

if [ "$soak" = 1 ]; then
  stormShards=14 stormPerShard=1000000 fuzzSeconds=600 threadCycles=10000 threadChanges=1000000
else
  stormShards=8 stormPerShard=125000 fuzzSeconds=60 threadCycles=1000 threadChanges=100000
fi
# Workers and input size per fuzzer: the editor's runs cost the most (a window per input).
declare -A fuzzWorkers=([dispatcher]=3 [process]=3 [editor]=7) fuzzMaxLen=([dispatcher]=4096 [process]=4096 [editor]=1024)

fail() {
  echo "sanitize: $*" >&2
  exit 2
}
for tool in clang clang++ cmake; do
  command -v "$tool" >/dev/null || fail "$tool not found: install clang (14 or later) and libclang-rt-14-dev for the sanitizer and libFuzzer runtimes"
done
rt=$(dirname "$(clang++ -print-file-name=libclang_rt.asan-x86_64.so)")
[ -f "$rt/libclang_rt.asan-x86_64.so" ] || fail "clang's AddressSanitizer runtime is missing: install libclang-rt-14-dev"
[ -f "$rt/libclang_rt.fuzzer-x86_64.a" ] || fail "clang's libFuzzer runtime is missing: install libclang-rt-14-dev"
[ -f "$rt/libclang_rt.tsan-x86_64.a" ] || fail "clang's ThreadSanitizer runtime is missing: install libclang-rt-14-dev"

logs=$root/build-rel-sanitize
rm -rf "$logs"
mkdir -p "$logs"

# The plug-in is a module the test host dlopens: the executable and the module share the
# sanitizer runtime as a shared library, found through the run path.
asanFlags="-fsanitize=address,undefined -fno-sanitize-recover=all -shared-libasan -fno-omit-frame-pointer"
tsanFlags="-fsanitize=thread -fno-omit-frame-pointer"
common=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
        -DTAV_BUILD_BENCH=OFF -DTAV_BUILD_CLI=OFF)
rpath="-Wl,-rpath,$rt"

buildJobs=$(( cores / 3 > 1 ? cores / 3 : 1 ))
configureAndBuild() {  # name, then cmake arguments, then -- and the targets
  local name=$1; shift
  local args=() targets=()
  while [ "$1" != "--" ]; do args+=("$1"); shift; done
  shift
  targets=("$@")
  { cmake "${args[@]}" && cmake --build "$root/build-rel-$name" -j"$buildJobs" --target "${targets[@]}"; } \
    >"$logs/build-$name.log" 2>&1
}

echo "sanitize: building the asan, tsan and fuzz trees"
configureAndBuild asan -S "$root" -B "$root/build-rel-asan" "${common[@]}" \
  "-DCMAKE_C_FLAGS=$asanFlags" "-DCMAKE_CXX_FLAGS=$asanFlags" "-DCMAKE_EXE_LINKER_FLAGS=$rpath" \
  "-DCMAKE_MODULE_LINKER_FLAGS=$rpath" "-DCMAKE_SHARED_LINKER_FLAGS=$rpath" \
  -- TavLustrance reliability_host_tests reliability_thread_tests &
asanBuild=$!
configureAndBuild tsan -S "$root" -B "$root/build-rel-tsan" "${common[@]}" \
  "-DCMAKE_C_FLAGS=$tsanFlags" "-DCMAKE_CXX_FLAGS=$tsanFlags" -- reliability_thread_tests &
tsanBuild=$!
configureAndBuild fuzz -S "$root/fuzz" -B "$root/build-rel-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -- fuzz_dispatcher fuzz_process fuzz_editor &
fuzzBuild=$!
buildFailed=0
for pair in "asan:$asanBuild" "tsan:$tsanBuild" "fuzz:$fuzzBuild"; do
  if ! wait "${pair#*:}"; then
    echo "sanitize: the ${pair%%:*} tree did not build; see $logs/build-${pair%%:*}.log" >&2
    tail -n 20 "$logs/build-${pair%%:*}.log" >&2
    buildFailed=1
  fi
done
[ "$buildFailed" = 0 ] || exit 1

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
hostTests=$root/build-rel-asan/tests/reliability/reliability_host_tests

# A number, or 0 for anything else (a check that stopped before it printed its count).
num() { [[ "${1:-}" =~ ^[0-9]+$ ]] && echo "$1" || echo 0; }

echo "sanitize: running the checks"
pids=()
run() {  # log name, then the command
  local name=$1; shift
  ( "$@" >"$logs/$name.log" 2>&1; echo $? >"$logs/$name.rc" ) &
  pids+=($!)
}
for ((shard = 1; shard <= stormShards; ++shard)); do
  run "storm-$shard" env TAV_STORM_REQUESTS=$stormPerShard TAV_STORM_SEED=$shard "$hostTests" --gtest_filter='HostStorm.*'
done
run host-orders "$hostTests" --gtest_filter='-HostStorm.*'
run threads-tsan env TAV_THREAD_CYCLES=$threadCycles TAV_THREAD_CHANGES=$threadChanges \
  "$root/build-rel-tsan/tests/reliability/reliability_thread_tests"
run threads-asan env TAV_THREAD_CYCLES=$threadCycles TAV_THREAD_CHANGES=$threadChanges \
  "$root/build-rel-asan/tests/reliability/reliability_thread_tests"

# A fuzzer runs in fork mode for its time budget.
fuzz() {
  local name=$1 corpus=$root/build-rel-fuzz/corpus/$1 artifacts=$logs/artifacts-$1/
  mkdir -p "$corpus" "$artifacts"
  "$root/build-rel-fuzz/fuzz_$name" -fork="${fuzzWorkers[$name]}" -ignore_crashes=0 -max_total_time="$fuzzSeconds" \
    -max_len="${fuzzMaxLen[$name]}" -rss_limit_mb=4096 -artifact_prefix="$artifacts" "$corpus" \
    >"$logs/fuzz-$name.log" 2>&1
  local rc=$?
  grep -oE '^#[0-9]+' "$logs/fuzz-$name.log" | tail -n 1 | tr -d '#' >"$logs/fuzz-$name.runs"
  return "$rc"
}
for name in dispatcher process editor; do
  run "fuzz-$name-driver" fuzz "$name"
done
for pid in "${pids[@]}"; do wait "$pid"; done

# Summary.
findings=0
sanitizerReports() {
  grep -cE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|WARNING: ThreadSanitizer|^finding:|deadlock:' "$@" 2>/dev/null |
    awk -F: '{ s += $NF } END { print s + 0 }'
}
rcOf() { cat "$logs/$1.rc" 2>/dev/null || echo 1; }
row() {  # check, what ran, count, findings
  printf '| %-38s | %-56s | %14s | %8s |\n' "$1" "$2" "$3" "$4"
}
echo
row "check" "what ran" "count" "findings"
row "--------------------------------------" "--------------------------------------------------------" "--------------" "--------"

requests=0 blocks=0 stormFindings=0
for ((shard = 1; shard <= stormShards; ++shard)); do
  line=$(grep -E '^storm seed' "$logs/storm-$shard.log" || true)
  requests=$(( requests + $(num "$(echo "$line" | sed -nE 's/.*requests ([0-9]+).*/\1/p')") ))
  blocks=$(( blocks + $(num "$(echo "$line" | sed -nE 's/.*blocks ([0-9]+).*/\1/p')") ))
  n=$(sanitizerReports "$logs/storm-$shard.log")
  [ "$(rcOf "storm-$shard")" = 0 ] || n=$(( n > 0 ? n : 1 ))
  stormFindings=$(( stormFindings + n ))
done
row "random host requests (asan+ubsan)" "$stormShards seeds, every opcode, $blocks blocks between" "$requests" "$stormFindings"
findings=$(( findings + stormFindings ))

n=$(sanitizerReports "$logs/host-orders.log")
[ "$(rcOf host-orders)" = 0 ] || n=$(( n > 0 ? n : 1 ))
ran=$(grep -c '^\[ RUN      \]' "$logs/host-orders.log")
row "host orders, programs (asan+ubsan)" "lifecycle orders and program round trips" "$ran tests" "$n"
findings=$(( findings + n ))

for tree in tsan asan; do
  n=$(sanitizerReports "$logs/threads-$tree.log")
  [ "$(rcOf "threads-$tree")" = 0 ] || n=$(( n > 0 ? n : 1 ))
  line=$(grep -E '^threads:' "$logs/threads-$tree.log" | head -n 1)
  audio=$(echo "$line" | sed -nE 's/.* ([0-9]+) audio blocks.*/\1/p')
  row "threads ($tree)" "$threadCycles editor cycles, $threadChanges changes, audio" "$(num "$audio") blocks" "$n"
  findings=$(( findings + n ))
done

for name in dispatcher process editor; do
  runs=$(num "$(cat "$logs/fuzz-$name.runs" 2>/dev/null)")
  n=$(sanitizerReports "$logs/fuzz-$name.log")
  crashes=$(find "$logs/artifacts-$name" -type f 2>/dev/null | wc -l)
  n=$(( n > crashes ? n : crashes ))
  [ "$(rcOf "fuzz-$name-driver")" = 0 ] || n=$(( n > 0 ? n : 1 ))
  # However slow the machine, a working fuzzer makes some runs in its time; none means it is broken.
  [ "$runs" -gt 0 ] || { echo "sanitize: fuzz_$name made no runs" >&2; n=$(( n > 0 ? n : 1 )); }
  row "fuzz_$name (libFuzzer+asan+ubsan)" "${fuzzWorkers[$name]} workers for $fuzzSeconds s" "$runs runs" "$n"
  findings=$(( findings + n ))
done
echo

if [ "$findings" != 0 ]; then
  echo "sanitize: $findings finding(s); the logs are in $logs" >&2
  grep -lE 'ERROR: |runtime error:|WARNING: ThreadSanitizer|^finding:|FAILED' "$logs"/*.log 2>/dev/null | sed 's/^/  /' >&2
  exit 1
fi
echo "sanitize: no findings"
