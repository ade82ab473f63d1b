#!/usr/bin/env bash
# Installs what is missing, builds Qwertone and starts it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/setup.sh" --run
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQWERTONE_BUILD_TESTS=OFF -DQWERTONE_BUILD_BENCH=OFF
cmake --build "$here/build" -j"$(nproc)" --target qwertone
exec "$here/build/qwertone" "$@"
