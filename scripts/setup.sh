#!/usr/bin/env bash
# Installs what building, running and testing Qwertone needs on Debian 12.
# Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config g++ clang libclang-rt-14-dev
  libfluidsynth-dev libsndfile1-dev libasound2-dev libpulse-dev
  # RtMidi together with JACK2's development files: alone, apt satisfies RtMidi with JACK1's
  # libjack-dev, and adding jackd2 afterwards removes RtMidi again.
  librtmidi-dev libjack-jackd2-dev
  # The JACK server that the tests run with the dummy audio driver.
  jackd2
  qt6-base-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  timgm6mb-soundfont
  # An independent reader of MIDI files, for what other programs see in the program's files.
  python3-mido
  fluidsynth
  # Song files from other programs for the reader's tests: abc2midi, and csvmidi with midicsv.
  abcmidi midicsv
  # A Python MIDI library, whose song files the export is compared on with FluidSynth's own player.
  python3-mido
  # A PulseAudio server of the tests' own with a null sink, which the built-in synthesizer's
  # stream plays into, and pactl, which tells whether that stream is corked.
  pulseaudio pulseaudio-utils
  # A headless X server and the X client library, for the test that presses the window's
  # close button as a window manager does.
  xvfb libxcb1-dev
  # Building the Debian package (dpkg-shlibdeps finds its Depends; CPack needs file for that)
  # and checking it: the desktop entry's and the metadata's validators, and man for the page.
  dpkg-dev file desktop-file-utils appstream man-db
)
if [ "${1:-}" = "--run" ]; then
  # The better General MIDI soundfont; it becomes the system's default one.
  packages+=(fluid-soundfont-gm)
fi
if [ "${1:-}" = "--bench" ]; then
  # A headless X server, a way to press keys in it and the tools that watch it, for measuring
  # the program's own processor time while it plays (bench/play-cpu.sh) and its start
  # (bench/startup-time.sh).
  packages+=(xvfb xauth xdotool x11-utils)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
