#!/usr/bin/env bash
# Measures the program's processor time, per thread, with its window open on a headless X server
# and the built-in synthesizer playing into a null sink: idle, during Play of a 60 s song (the
# position line moving), idle again after Stop, and during a take; beside it the sound server's.
#   bash bench/play-cpu.sh build/qwertone [SECONDS]
# SECONDS (default 20) is the length of each measurement. Needs xvfb, xauth, xdotool and
# pulseaudio (bash scripts/setup.sh --bench installs them).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${PULSE_SERVER:-}" ]; then
  exec bash "$here/bench/null-sink.sh" bash "$0" "$@"
fi
program="$(realpath "$1")"
seconds="${2:-20}"
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed: run bash scripts/setup.sh --bench" >&2
    exit 1
  fi
done

dir="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$dir"
}
trap cleanup EXIT

# A 60 s song as the program writes them (one tick is one millisecond): a piano note every
# 250 ms on track 1 and a drum hit every 500 ms on track 10.
python3 - "$dir/song.mid" <<'EOF'
import struct, sys
def varlen(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7F) | 0x80)
        n >>= 7
    return bytes(out)
events = []
for t in range(0, 60000, 250):
    note = 60 + (t // 250) % 12
    events += [(t, bytes([0x90, note, 90])), (t + 200, bytes([0x90, note, 0]))]
for t in range(0, 60000, 500):
    events += [(t, bytes([0x99, 36, 100])), (t + 100, bytes([0x89, 36, 0]))]
events.sort(key=lambda e: e[0])
track = b"\x00\xff\x51\x03" + (400000).to_bytes(3, "big") + b"\x00\xff\x58\x04\x04\x02\x18\x08"
last = 0
for t, msg in events:
    track += varlen(t - last) + msg
    last = t
track += b"\x00\xff\x2f\x00"
with open(sys.argv[1], "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 1, 1, 400) + b"MTrk" + struct.pack(">I", len(track)) + track)
EOF

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do
  xdotool getmouselocation >/dev/null 2>&1 && break
  sleep 0.1
done

"$program" "$dir/song.mid" >"$dir/program.log" 2>&1 &
pid=$!
pids=("$pid" "${pids[@]}")
wid="$(xdotool search --sync --onlyvisible --name 'qwertone' | head -n 1)"
xdotool windowfocus --sync "$wid"
sleep 2

hz="$(getconf CLK_TCK)"
# utime + stime of a thread or of the whole process, in clock ticks; the name may hold blanks.
ticks() { sed 's/.*) //' "$1" | awk '{ print $12 + $13 }'; }

measure() {
  local what="$1"
  declare -A before
  local task
  for task in /proc/"$pid"/task/*; do
    before[$task]="$(ticks "$task/stat")"
  done
  local all0
  all0="$(ticks /proc/"$pid"/stat)"
  local server0=""
  if [ -n "${QWERTONE_SOUND_SERVER_PID:-}" ]; then
    server0="$(ticks /proc/"$QWERTONE_SOUND_SERVER_PID"/stat)"
  fi
  sleep "$seconds"
  local all1
  all1="$(ticks /proc/"$pid"/stat)"
  echo "== $what: $(awk -v d="$((all1 - all0))" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * d / hz / s }') % of a core for the whole program"
  if [ -n "$server0" ]; then
    local server1
    server1="$(ticks /proc/"$QWERTONE_SOUND_SERVER_PID"/stat)"
    awk -v d="$((server1 - server0))" -v hz="$hz" -v s="$seconds" \
      'BEGIN { printf "   %6.2f %%  the sound server\n", 100 * d / hz / s }'
  fi
  for task in /proc/"$pid"/task/*; do
    local t0="${before[$task]:-0}"
    local t1
    t1="$(ticks "$task/stat" 2>/dev/null || echo "$t0")"
    local name
    name="$(cat "$task/comm" 2>/dev/null || echo '?')"
    [ "${task##*/}" = "$pid" ] && name="$name (window thread)"
    awk -v d="$((t1 - t0))" -v hz="$hz" -v s="$seconds" -v n="$name" \
      'BEGIN { if (d > 0) printf "   %6.2f %%  %s\n", 100 * d / hz / s, n }'
  done
}

measure "idle, window open"
xdotool key --window "$wid" space
sleep 0.5
measure "Play with the position line"
xdotool key --window "$wid" space
sleep 3
measure "idle after Stop"
# Record: the button at 16, 0 of the window's inner area, which stands under the menu bar.
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --window "$wid" 40 $((HEIGHT - 297 + 8)) click 1
sleep 0.5
measure "take"
echo "== status line and log"
cat "$dir/program.log"
