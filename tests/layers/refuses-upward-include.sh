#!/usr/bin/env bash
# The layer check passes on the project's sources and fails once a lower layer
# includes a header of a higher one, or a middle layer one of its neighbours.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
check="$here/scripts/check-layers.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

bash "$check" "$here/src" >/dev/null

for bad in 'model/Song.cpp:commands/Context.h' 'ports/RtMidiOutput.cpp:smf/SongFile.h' 'engine/QueuePlayer.cpp:render/SongRenderer.h' 'live/Keyboard.cpp:commands/Takes.h' 'ports/FluidSynthOutput.cpp:engine/Clock.h' 'files/ReplaceFile.cpp:model/Song.h' \
           'roll/PianoRoll.cpp:../ui/RollWidget.h' 'commands/Takes.cpp:ui/KeyCodes.h'; do
  rm -rf "$work/src"
  cp -r "$here/src" "$work/src"
  echo "#include \"${bad#*:}\"" >>"$work/src/${bad%%:*}"
  if bash "$check" "$work/src" 2>/dev/null; then
    echo "the check let through ${bad%%:*} including ${bad#*:}" >&2
    exit 1
  fi
done
echo "the layer check refuses every upward include"
