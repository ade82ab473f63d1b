#!/usr/bin/env bash
# How long the program takes from its start until its main window is mapped, and how much
# memory it holds then, on a private X server (Xvfb) with a private PulseAudio server whose only
# sink is a null sink (so that the built-in synthesizer opens as it would on a desktop).
#   bash bench/startup-time.sh build/qwertone [RUNS]
# Prints one line per run and the median. Needs xvfb, x11-utils and pulseaudio.
set -euo pipefail
program="$(realpath "$1")"
runs="${2:-15}"
here="$(cd "$(dirname "$0")" && pwd)"
for tool in Xvfb xev pulseaudio; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed (apt-get install xvfb x11-utils pulseaudio)" >&2
    exit 1
  fi
done

if [ -z "${QWERTONE_STARTUP_INNER:-}" ]; then
  # The audio server first; this script runs again inside it.
  export QWERTONE_STARTUP_INNER=1
  exec bash "$here/null-sink.sh" bash "$0" "$program" "$runs"
fi

display=""
for n in $(seq 140 199); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
    display=":$n"
    break
  fi
done
if [ -z "$display" ]; then
  echo "no free X display number" >&2
  exit 1
fi
work="$(mktemp -d)"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY="$display"
for _ in $(seq 100); do
  xev -root -event property -id 0 >/dev/null 2>&1 </dev/null & probe=$!
  sleep 0.05
  if kill -0 "$probe" 2>/dev/null; then
    kill "$probe"
    wait "$probe" 2>/dev/null || true
    break
  fi
done
# Settings of the run's own, so that nothing of the user's is read or written.
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"
cd "$work"

times=()
for i in $(seq "$runs"); do
  # The first map of a window on the screen ends the wait; xev reports it as it happens.
  coproc WATCH { stdbuf -oL xev -root -event substructure; }
  watcher=$WATCH_PID
  sleep 0.2
  start=$EPOCHREALTIME
  "$program" >/dev/null 2>&1 &
  pid=$!
  mapped=""
  while IFS= read -r line <&"${WATCH[0]}"; do
    if [[ $line == MapNotify* ]]; then
      mapped=$EPOCHREALTIME
      break
    fi
  done
  kill "$watcher" 2>/dev/null || true
  wait "$watcher" 2>/dev/null || true
  sleep 1
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
  hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  ms=$(awk -v a="$start" -v b="$mapped" 'BEGIN { printf "%.1f", (b - a) * 1000 }')
  echo "run $i: mapped after $ms ms, resident $rss kB (peak $hwm kB)"
  times+=("$ms $rss $hwm")
done
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "median of $runs runs: mapped after $(printf '%s\n' "${times[@]}" | cut -d' ' -f1 | median) ms," \
  "resident $(printf '%s\n' "${times[@]}" | cut -d' ' -f2 | median) kB," \
  "peak $(printf '%s\n' "${times[@]}" | cut -d' ' -f3 | median) kB"
