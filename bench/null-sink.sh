#!/usr/bin/env bash
# Runs a command against a private PulseAudio server whose only sink is a null sink, which takes
# sound at the pace of a real card: a machine without a sound card can then measure the built-in
# synthesizer through its real audio driver.
#   bash bench/null-sink.sh build/qwertone_bench --benchmark_filter=synthCpu
# Needs the pulseaudio package (bash scripts/setup.sh installs it).
set -euo pipefail
if ! command -v pulseaudio >/dev/null; then
  echo "pulseaudio is not installed: run bash scripts/setup.sh --bench" >&2
  exit 1
fi
dir="$(mktemp -d)"
export XDG_RUNTIME_DIR="$dir/run" HOME="$dir/home"
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  --load="module-null-sink sink_name=null" --load="module-native-protocol-unix" >"$dir/pulseaudio.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
# For the benchmarks that count the server's processor time beside the program's.
export QWERTONE_SOUND_SERVER_PID="$server"
for _ in $(seq 50); do
  [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && break
  sleep 0.1
done
"$@"
