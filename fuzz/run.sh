#!/usr/bin/env bash
# Fuzzes the song file reader: run.sh <fuzz-build-dir> <seconds>
# Builds the target when needed, writes the seed corpus with the target's own
# writer, then fuzzes for the given time. Any crash, sanitizer report, leak,
# timeout or failed round trip ends it with a non-zero exit code.
set -euo pipefail
build="${1:?usage: run.sh <fuzz-build-dir> <seconds>}"
seconds="${2:-60}"

cmake --build "$build" --target LoadSongFuzz -j"$(nproc)"
build="$(cd "$build" && pwd)"
target="$build/LoadSongFuzz"

seeds="$build/fuzz-seeds/LoadSongFuzz"
corpus="$build/fuzz-corpus/LoadSongFuzz"
mkdir -p "$seeds" "$corpus"
"$target" --write-seeds="$seeds"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:halt_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# New inputs go into the first directory, which the workers share; crash files
# into the build directory. Inputs stay short (large songs are left to the
# unit tests): short inputs keep the run fast enough to go deep into the reader's
# rules. Several workers fuzz side by side, each for the whole time; each one
# logs to fuzz-<n>.log in the build directory, and any one that fails fails the run.
workers="${QWERTONE_FUZZ_WORKERS:-4}"
logs="$build/fuzz-logs"
rm -rf "$logs"
mkdir -p "$logs"
status=0
(cd "$logs" && "$target" -jobs="$workers" -workers="$workers" -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/" "$corpus" "$seeds") || status=$?
if [ "$status" -ne 0 ]; then
  for log in "$logs"/fuzz-*.log; do
    echo "== $log" >&2
    tail -n 60 "$log" >&2
  done
fi
reads=$(cat "$logs"/fuzz-*.log | sed -n 's/^stat::number_of_executed_units: *//p' | awk '{ n += $1 } END { print n + 0 }')
echo "fuzzing: $reads reads by $workers workers in $seconds seconds"
exit "$status"
