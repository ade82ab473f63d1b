#!/usr/bin/env bash
# Fuzzes the song file reader: run.sh <fuzz-build-dir> <seconds>
# Builds the target when needed, writes the seed corpus with the target's own
# writer, then fuzzes for the given time. Any crash, sanitizer report, leak,
# timeout or failed round trip ends it with a non-zero exit code.
set -euo pipefail
build="${1:?usage: run.sh <fuzz-build-dir> <seconds>}"
seconds="${2:-60}"
target="$build/LoadSongFuzz"

cmake --build "$build" --target LoadSongFuzz -j"$(nproc)"

seeds="$build/fuzz-seeds/LoadSongFuzz"
corpus="$build/fuzz-corpus/LoadSongFuzz"
mkdir -p "$seeds" "$corpus"
"$target" --write-seeds="$seeds"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:halt_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# New inputs go into the first directory; crash files into the build directory.
# Inputs stay short (the song's capacity is left to the unit tests): short
# inputs keep the run fast enough to go deep into the reader's rules.
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$build/" "$corpus" "$seeds"
