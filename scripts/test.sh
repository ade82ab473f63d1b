#!/usr/bin/env bash
# Installs what is missing, builds Qwertone and runs every test: once in a
# normal build, once with AddressSanitizer and UndefinedBehaviorSanitizer, and
# the song file reader's fuzz target for about a minute.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${QWERTONE_TEST_DIR:-$here/build-test}"
jobs="$(nproc)"
bash "$here/scripts/setup.sh"

export QT_QPA_PLATFORM=offscreen

echo "== layers"
bash "$here/scripts/check-layers.sh"

echo "== normal build"
cmake -S "$here" -B "$out/normal" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQWERTONE_WERROR=ON -DQWERTONE_BUILD_BENCH=ON
cmake --build "$out/normal" -j"$jobs"
ctest --test-dir "$out/normal" --output-on-failure -j"$jobs"

echo "== benchmarks, one short pass each (a smoke test; the figures are not judged)"
"$out/normal/qwertone_bench" --benchmark_min_time=0.001
"$out/normal/qwertone_ui_bench" --benchmark_min_time=0.001

echo "== sanitizer build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S "$here" -B "$out/sanitize" -DCMAKE_BUILD_TYPE=Debug -DQWERTONE_SANITIZE=ON -DQWERTONE_BUILD_BENCH=OFF -DQWERTONE_WERROR=ON
cmake --build "$out/sanitize" -j"$jobs"
ctest --test-dir "$out/sanitize" --output-on-failure -j"$jobs"

if ls "$here"/fuzz/*.cpp >/dev/null 2>&1; then
  echo "== fuzzing"
  cmake -S "$here" -B "$out/fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQWERTONE_FUZZ=ON -DQWERTONE_BUILD_UI=OFF -DQWERTONE_BUILD_TESTS=OFF -DQWERTONE_BUILD_BENCH=OFF
  cmake --build "$out/fuzz" -j"$jobs"
  bash "$here/fuzz/run.sh" "$out/fuzz" "${QWERTONE_FUZZ_SECONDS:-60}"
fi
echo "== all tests passed"
