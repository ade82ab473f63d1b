#!/usr/bin/env bash
# What the built-in synthesizer costs, together with its sound server, on a private PulseAudio
# server with a null sink: idle, while a song plays, and beside it FluidSynth's own player
# playing the same song as a song file at the same 128-frame period; then how soon the first
# note after ten seconds of silence reaches the sink.
#   bash bench/sound-cost.sh build/qwertone_bench
# Needs the pulseaudio package (bash scripts/setup.sh installs it).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bench="$(realpath "${1:-$here/build/qwertone_bench}")"
exec bash "$here/bench/null-sink.sh" "$bench" --benchmark_filter='synthCpu|firstNoteAfterSilence'
