#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build folder and runs each one for a
# bounded time from the seed corpus in fuzz/corpus. Exits non-zero when a target crashes.
#   FUZZ_SECONDS   seconds per target (default 60)
#   FUZZ_BUILD     build folder (default build/fuzz)
#   FUZZ_JOBS      build jobs (default 6)
#   FUZZ_SOURCE    source tree to configure (default: this checkout)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${FUZZ_SECONDS:-60}"
build="${FUZZ_BUILD:-$root/build/fuzz}"
jobs="${FUZZ_JOBS:-6}"
source="${FUZZ_SOURCE:-$root}"  # the tree to build (a trimmed one for local runs)
sanitize="-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer -fno-sanitize-recover=undefined"

CC=clang CXX=clang++ cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMENU_BUILD_FUZZERS=ON -DMENU_BUILD_TESTS=OFF -DMENU_BUILD_DESKTOP=OFF -DMENU_BUILD_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j"$jobs" --target fuzz_settings fuzz_policy fuzz_command_line fuzz_script fuzz_users fuzz_web_message

status=0
for target in settings policy command_line script users web_message; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus" "$build/crashes/$target"
  echo "== fuzz_$target: ${seconds} s"
  # The seeds stay as they are in the repository; what the run finds goes to the build folder.
  if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/crashes/$target/" "$corpus" "$root/fuzz/corpus/$target" 2>"$build/fuzz_$target.log"; then
    echo "fuzz_$target encontro una falla; vea $build/fuzz_$target.log y $build/crashes/$target/"
    tail -40 "$build/fuzz_$target.log"
    status=1
  fi
  grep -E "stat::number_of_executed_units|Done [0-9]+ runs" "$build/fuzz_$target.log" | tail -2 || true
done
exit "$status"
