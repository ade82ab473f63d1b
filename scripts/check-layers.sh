#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own, or of
# another layer at its own level. The layers, bottom to top:
#   threads < files, model < roll, drums, smf, ports < engine, render < live < commands < ui < app
# Usage: check-layers.sh [SOURCE_DIR]   (default: the project's src/)
set -euo pipefail
src="${1:-$(cd "$(dirname "$0")/.." && pwd)/src}"

rank() {
  case "$1" in
    threads) echo 0 ;;
    files | model) echo 1 ;;
    roll | drums | smf | ports) echo 2 ;;
    engine | render) echo 3 ;;
    live) echo 4 ;;
    commands) echo 5 ;;
    ui) echo 6 ;;
    app) echo 7 ;;
    *) echo -1 ;;
  esac
}

bad=0
while IFS= read -r line; do
  file="${line%%:*}"
  rest="${line#*:}"
  rest="${rest#*:}"
  from="${file#"$src"/}"
  from="${from%%/*}"
  target="$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$rest")"
  # A relative path that climbs out of the file's folder is judged by where it lands.
  if [[ "$target" == ../* ]]; then
    target="$(realpath -m --relative-to="$src" "$(dirname "$file")/$target")"
  fi
  to="${target%%/*}"
  [[ "$target" == */* ]] || continue
  rf="$(rank "$from")"
  rt="$(rank "$to")"
  if [ "$rf" -lt 0 ] || [ "$rt" -lt 0 ]; then
    continue
  fi
  if [ "$rt" -gt "$rf" ] || { [ "$rt" -eq "$rf" ] && [ "$to" != "$from" ]; }; then
    echo "layer violation: $file includes $target ($from may not use $to)" >&2
    bad=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$src" --include='*.h' --include='*.cpp' || true)

if [ "$bad" -ne 0 ]; then
  exit 1
fi
echo "layers: every include runs downward"
