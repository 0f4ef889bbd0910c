#!/usr/bin/env bash
# The pursuit as a cop plays it on a desktop, under Xvfb (SDL's x11 window, GLX on Mesa's software
# rasteriser, one step a frame), with the data tool's own key file: the player's cop drives after
# the racer and calls the helicopter as it brakes, and the helicopter flies in low over it and on
# over the road ahead. The pursuit runs at nightfall, so the helicopter's searchlight is on. The
# picture as the cop brakes under the helicopter, 320 x 180, is checked against the searchlight's
# reference image (pursuit_searchlight_320x180.png beside the first) and for the beam's glow
# falling from the top left of the view onto the road in front of the car; a later one, the
# helicopter flown on ahead of the cop over the road, against its own reference image and for the
# helicopter's body there.
#
#   pursuit_picture_test.sh DOVGAME WORLD_DATA_TOOL REFERENCE_PNG [--update]
#
# With --update the pictures are written to the reference images instead of checked (what
# scripts/update-reference-images does); look at them before committing them.
set -euo pipefail
game="$(realpath "$1")"
tool="$(realpath "$2")"
reference="$(realpath -m "$3")"
beam_reference="$(dirname "$reference")/pursuit_searchlight_320x180.png"
update=0
[ "${4:-}" = "--update" ] && update=1
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

work="$(mktemp -d "${TMPDIR:-/tmp}/dov-pursuit-picture-XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$tool" "$work/world" >/dev/null

# The cop rolls on under the helicopter (called at frame 870 of the key file, as the cop brakes),
# its beam falling onto the road in front of the cop's car.
beam_frame=970
# The helicopter has flown on ahead over the road, its body whole in the view above the road.
shot_frame=1090
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
status=0
(cd "$work/world" && HOME="$work/home" XDG_CONFIG_HOME="" XDG_RUNTIME_DIR="$work/run" LP_NUM_THREADS=2 \
  ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0" \
  timeout 800 xvfb-run -a -s "-screen 0 640x480x24" \
  "$game" --window=sdl --input-backend=sdl --graphics=gl --graphics-strict --size 320x180 --fixed-step \
  --frames $((shot_frame + 10)) --input pursuit-cop.input --screenshot "$beam_frame:$work/searchlight.png" \
  --screenshot "$shot_frame:$work/helicopter.png") \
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
for picture in helicopter searchlight; do
  if [ ! -s "$work/$picture.png" ]; then
    show_log
    echo "the game ended with 0 but wrote no $picture.png"
    exit 1
  fi
done
grep -E '^(screen|graphics|effects):' "$work/log.txt" || true

if [ "$update" -eq 1 ]; then
  cp "$work/helicopter.png" "$reference"
  cp "$work/searchlight.png" "$beam_reference"
  echo "wrote $reference ($(stat -c %s "$reference") bytes) and $beam_reference ($(stat -c %s "$beam_reference") bytes)"
  exit 0
fi
if ! python3 "$here/check_pursuit_picture.py" "$work/helicopter.png" "$reference" --log "$work/log.txt" \
  --beam "$work/searchlight.png" --beam-reference "$beam_reference"; then
  show_log
  exit 1
fi
