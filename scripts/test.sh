#!/usr/bin/env bash
# Installs what is missing, builds Qwertone and runs every test: once in a
# normal build, once with AddressSanitizer and UndefinedBehaviorSanitizer (built
# with clang, which also checks the locks' annotations), and
# the song file reader's fuzz target for about a minute. It builds the Debian
# package too and checks it. The MIDI port tests run against a JACK server
# that this script starts and ends.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${QWERTONE_TEST_DIR:-$here/build-test}"
# QWERTONE_TEST_JOBS limits the build and test jobs on a machine shared with others.
jobs="${QWERTONE_TEST_JOBS:-$(nproc)}"
bash "$here/scripts/setup.sh"

export QT_QPA_PLATFORM=offscreen

# The tests must never touch the user's own settings, recent songs or recovery copies: the run
# fails when these folders differ after it from what they were before.
user_folders=("${XDG_CONFIG_HOME:-$HOME/.config}/qwertone" "${XDG_STATE_HOME:-$HOME/.local/state}/qwertone")
fingerprint_user_folders() {
  local folder
  for folder in "${user_folders[@]}"; do
    if [ -e "$folder" ]; then
      find "$folder" -printf '%p %y %s %T@\n' | LC_ALL=C sort
    else
      echo "$folder absent"
    fi
  done | sha256sum
}
user_folders_before="$(fingerprint_user_folders)"
# Everything the run starts (the benchmarks, the packaged program, the fuzzer) keeps its settings
# and state in folders of the run's own; each test program makes folders of its own below that.
export XDG_CONFIG_HOME="$out/homes/config" XDG_STATE_HOME="$out/homes/state"
check_user_folders() {
  if [ "$(fingerprint_user_folders)" != "$user_folders_before" ]; then
    echo "The tests changed the user's own folders: ${user_folders[*]}" >&2
    exit 1
  fi
  echo "user folders: untouched"
}

echo "== layers"
bash "$here/scripts/check-layers.sh"

# The MIDI port tests run against a JACK server of this script's own: the dummy audio driver,
# under a name nobody else uses, so that a user's server is never met. It ends with the script,
# also when a step fails. Periods of 1024 frames (21 ms) give the clients of tests that run side
# by side time to finish each cycle without real-time rights; a late client would drop messages.
jack_server="qwertone-test-$$"
jackd_pid=""
stop_jack() {
  if [ -n "$jackd_pid" ]; then
    kill "$jackd_pid" 2>/dev/null || true
    wait "$jackd_pid" 2>/dev/null || true
    jackd_pid=""
  fi
}
trap stop_jack EXIT
trap 'exit 130' INT TERM
mkdir -p "$out"
echo "== JACK server $jack_server"
JACK_NO_AUDIO_RESERVATION=1 jackd --no-realtime -n "$jack_server" -d dummy -r 48000 -p 1024 \
  >"$out/jackd.log" 2>&1 &
jackd_pid=$!
if ! JACK_NO_START_SERVER=1 jack_wait -s "$jack_server" -w -t 10 >/dev/null 2>&1 \
   || ! kill -0 "$jackd_pid" 2>/dev/null; then
  echo "The JACK server for the tests did not start:" >&2
  cat "$out/jackd.log" >&2
  exit 1
fi
export JACK_DEFAULT_SERVER="$jack_server"
export QWERTONE_JACK_REQUIRED=1

echo "== normal build"
cmake -S "$here" -B "$out/normal" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQWERTONE_WERROR=ON -DQWERTONE_BUILD_BENCH=ON
cmake --build "$out/normal" -j"$jobs"
# A test that fails is run once more before the run fails: the MIDI port tests share one JACK
# server without real-time rights, whose clients can miss a period when every core is busy with
# the other tests. A test that fails twice fails the run.
retry=(--repeat until-pass:2)
ctest --test-dir "$out/normal" --output-on-failure -j"$jobs" "${retry[@]}"
check_user_folders

echo "== benchmarks, one short pass each (a smoke test; the figures are not judged)"
"$out/normal/qwertone_bench" --benchmark_min_time=0.001
"$out/normal/qwertone_ui_bench" --benchmark_min_time=0.001

echo "== Debian package"
QWERTONE_PACKAGE_DIR="$out/package" QWERTONE_TEST_JOBS="$jobs" bash "$here/scripts/package.sh"
bash "$here/scripts/check-package.sh" "$out"/package/qwertone_*.deb

echo "== sanitizer build"
# With clang, whose thread-safety analysis (-Wthread-safety, an error here) checks the locks'
# annotations; the normal build above keeps g++ warning-free.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S "$here" -B "$out/sanitize" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DQWERTONE_SANITIZE=ON \
  -DQWERTONE_BUILD_BENCH=OFF -DQWERTONE_WERROR=ON
cmake --build "$out/sanitize" -j"$jobs"
ctest --test-dir "$out/sanitize" --output-on-failure -j"$jobs" "${retry[@]}"

if ls "$here"/fuzz/*.cpp >/dev/null 2>&1; then
  echo "== fuzzing"
  cmake -S "$here" -B "$out/fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQWERTONE_FUZZ=ON -DQWERTONE_BUILD_UI=OFF -DQWERTONE_BUILD_TESTS=OFF -DQWERTONE_BUILD_BENCH=OFF
  cmake --build "$out/fuzz" -j"$jobs"
  bash "$here/fuzz/run.sh" "$out/fuzz" "${QWERTONE_FUZZ_SECONDS:-60}"
fi
check_user_folders
echo "== all tests passed"
