#!/usr/bin/env bash
# Builds the Debian package of Qwertone: build-package/qwertone_<version>_<arch>.deb, whose
# Depends are the libraries the program links (as dpkg-shlibdeps finds them) and a General
# MIDI soundfont. Installs what is missing first, as scripts/run.sh does.
# QWERTONE_PACKAGE_DIR chooses another folder; QWERTONE_TEST_JOBS limits the build jobs.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${QWERTONE_PACKAGE_DIR:-$here/build-package}"
jobs="${QWERTONE_TEST_JOBS:-$(nproc)}"
bash "$here/scripts/setup.sh"

cmake -S "$here" -B "$out" -DCMAKE_BUILD_TYPE=Release -DQWERTONE_BUILD_TESTS=OFF -DQWERTONE_BUILD_BENCH=OFF \
  -DQWERTONE_SANITIZE=OFF -DQWERTONE_FUZZ=OFF >/dev/null
cmake --build "$out" -j"$jobs"
rm -f "$out"/qwertone_*.deb
(cd "$out" && cpack -G DEB >/dev/null)
ls "$out"/qwertone_*.deb
