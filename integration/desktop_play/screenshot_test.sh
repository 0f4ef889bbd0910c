#!/usr/bin/env bash
# The game as a player runs it on a desktop, under Xvfb: SDL's x11 window, GLX on Mesa's software
# rasteriser, the keys of a file pushed as SDL key events. It starts the circuit race from the menu
# (its last event), drives off with a little steering, and takes two pictures: on the grid just
# after the countdown, checked against the reference image, and a few seconds into the drive.
#
#   screenshot_test.sh DOVGAME WORLD_DATA_TOOL REFERENCE_PNG [--update]
#
# With --update the race start's picture is written to REFERENCE_PNG instead of checked (what
# scripts/update-reference-images does); look at it before committing it.
set -euo pipefail
game="$(realpath "$1")"
tool="$(realpath "$2")"
reference="$(realpath -m "$3")"
update=0
[ "${4:-}" = "--update" ] && update=1
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

work="$(mktemp -d "${TMPDIR:-/tmp}/dov-desktop-play-XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$tool" "$work/world" >/dev/null

# The race start (space on the start screen; on the menu down three times to the circuit and
# enter, each well after its screen takes it), then the drive. With --fixed-step the race clock
# starts on the same frame in every run.
start_frame=630
moved_frame=900
printf '%s\n' "250 space down" "253 space up" "300 space down" "303 space up" "420 down down" "423 down up" \
  "430 down down" "433 down up" "440 down down" "443 down up" "480 enter down" "483 enter up" \
  "640 a down" "700 right down" "712 right up" "820 a up" >"$work/drive.input"

# A fresh settings folder: the window's size comes from the command line alone. A runtime folder
# of its own, so another game running on this machine does not count as this one's running copy.
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
cd "$work/world"
# The game's log goes with every failure, whichever check it is that fails.
show_log() {
  echo "the game's log:"
  cat "$work/log.txt"
}
status=0
HOME="$work/home" XDG_CONFIG_HOME="" XDG_RUNTIME_DIR="$work/run" LP_NUM_THREADS=2 \
  ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0" \
  timeout 600 xvfb-run -a -s "-screen 0 640x480x24" \
  "$game" --window=sdl --input-backend=sdl --graphics=gl --graphics-strict --size 320x180 --fixed-step \
  --frames 920 --input "$work/drive.input" --screenshot "$start_frame:$work/start.png" \
  --screenshot "$moved_frame:$work/moved.png" --report-car >"$work/log.txt" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  show_log
  echo "the game ended with $status"
  exit 1
fi
for picture in start moved; do
  if [ ! -s "$work/$picture.png" ]; then
    show_log
    echo "the game ended with 0 but wrote no $picture.png"
    exit 1
  fi
done
grep -E '^(screen|car|graphics):' "$work/log.txt" || true

if [ "$update" -eq 1 ]; then
  cp "$work/start.png" "$reference"
  echo "wrote $reference ($(stat -c %s "$reference") bytes)"
  exit 0
fi
if ! python3 "$here/check_screens.py" --start "$work/start.png" --moved "$work/moved.png" \
  --reference "$reference" --log "$work/log.txt"; then
  show_log
  exit 1
fi
