#!/usr/bin/env bash
# The pursuit as a cop plays it on a desktop, under Xvfb (SDL's x11 window, GLX on Mesa's software
# rasteriser, one step a frame), with the data tool's own key file: the player's cop drives after
# the racer and calls the helicopter, which flies in low over the road ahead. The picture a moment
# after the call, 320 x 180, is checked against its reference image, and for the helicopter's
# body over the road.
#
#   pursuit_picture_test.sh DOVGAME WORLD_DATA_TOOL REFERENCE_PNG [--update]
#
# With --update the picture is written to REFERENCE_PNG instead of checked (what
# scripts/update-reference-images does); look at it before committing it.
set -euo pipefail
game="$(realpath "$1")"
tool="$(realpath "$2")"
reference="$(realpath -m "$3")"
update=0
[ "${4:-}" = "--update" ] && update=1
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

work="$(mktemp -d "${TMPDIR:-/tmp}/dov-pursuit-picture-XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$tool" "$work/world" >/dev/null

# The helicopter is called at frame 900 of the key file; by this frame it is over the road.
shot_frame=1000
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
status=0
(cd "$work/world" && HOME="$work/home" XDG_CONFIG_HOME="" XDG_RUNTIME_DIR="$work/run" LP_NUM_THREADS=2 \
  ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0" \
  timeout 800 xvfb-run -a -s "-screen 0 640x480x24" \
  "$game" --window=sdl --input-backend=sdl --graphics=gl --graphics-strict --size 320x180 --fixed-step \
  --frames $((shot_frame + 10)) --input pursuit-cop.input --screenshot "$shot_frame:$work/helicopter.png") \
  >"$work/log.txt" 2>&1 || status=$?
show_log() {
  echo "the game's log:"
  cat "$work/log.txt"
}
if [ "$status" -ne 0 ]; then
  show_log
  echo "the game ended with $status"
  exit 1
fi
if [ ! -s "$work/helicopter.png" ]; then
  show_log
  echo "the game ended with 0 but wrote no helicopter.png"
  exit 1
fi
grep -E '^(screen|graphics|effects):' "$work/log.txt" || true

if [ "$update" -eq 1 ]; then
  cp "$work/helicopter.png" "$reference"
  echo "wrote $reference ($(stat -c %s "$reference") bytes)"
  exit 0
fi
if ! python3 "$here/check_pursuit_picture.py" "$work/helicopter.png" "$reference" --log "$work/log.txt"; then
  show_log
  exit 1
fi
