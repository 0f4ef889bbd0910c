#!/usr/bin/env bash
# The screens a player meets, as the game draws them on a desktop under Xvfb (SDL's x11 window,
# GLX on Mesa's software rasteriser, one step a frame): the start screen, the main menu with its
# first and then its second event chosen, the race HUD and the results in one run that plays the
# sample race, the sign-in's screen in a second run that goes online from the main menu with no
# service to reach, and the options screen and photo mode in a third that opens each from the
# main menu, and the online lobby and its car choice in a fourth with the local server and two
# games. Each picture, 320 x 180, is
# compared with its reference image and checked for its texts where the layouts put them.
#
#   screens_test.sh DOVGAME WORLD_DATA_TOOL REFERENCE_FOLDER [--update]
#
# With --update the pictures are written to REFERENCE_FOLDER as <screen>_320x180.png instead of
# checked (what scripts/update-reference-images does); look at each before committing it.
set -euo pipefail
game="$(realpath "$1")"
tool="$(realpath "$2")"
references="$(realpath -m "$3")"
update=0
[ "${4:-}" = "--update" ] && update=1
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

work="$(mktemp -d "${TMPDIR:-/tmp}/dov-screens-XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$tool" "$work/world" >/dev/null

# Each run has a settings folder and a runtime folder of its own: the window's size comes from
# the command line alone, and no other copy of the game holds this one's lock.
play() {
  local name="$1"
  shift
  mkdir -p "$work/$name/home" "$work/$name/run"
  chmod 700 "$work/$name/run"
  local status=0
  (cd "$work/world" && HOME="$work/$name/home" XDG_CONFIG_HOME="" XDG_RUNTIME_DIR="$work/$name/run" \
    LP_NUM_THREADS=2 ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0" \
    timeout 600 xvfb-run -a -s "-screen 0 640x480x24" \
    "$game" --window=sdl --input-backend=sdl --graphics=gl --graphics-strict --size 320x180 --fixed-step "$@") \
    >"$work/$name/log.txt" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$work/$name/log.txt"
    echo "the $name run ended with $status"
    exit 1
  fi
  grep -E '^(screen|result|graphics):' "$work/$name/log.txt" || true
}

# Every run first skips the opening movie with space as it plays (frame 250, once its screen is up).
# The race: space on the start screen once it has waited a while; on the main menu, once its
# page is in, down chooses the second event and up the first again, and enter starts it; then
# the car drives to the finish. The start screen shows until frame 300.
printf '%s\n' "250 space down" "253 space up" "300 space down" "303 space up" "445 down down" "448 down up" "465 up down" "468 up up" \
  "480 enter down" "483 enter up" "640 a down" "1400 a up" >"$work/race.input"
play race --frames 1460 --input "$work/race.input" --screenshot "290:$work/start_screen.png" \
  --screenshot "440:$work/main_menu.png" --screenshot "460:$work/main_menu_second.png" \
  --screenshot "700:$work/race_hud.png" --screenshot "1450:$work/results.png"

# The sign-in: tab on the main menu goes online; the redirector's port is closed, so the sign-in
# says the service cannot be reached.
printf '%s\n' "250 space down" "253 space up" "300 space down" "303 space up" "460 tab down" "463 tab up" "490 tab down" "493 tab up" \
  >"$work/sign_in.input"
play sign_in --frames 700 --input "$work/sign_in.input" --redirector 127.0.0.1:1 \
  --screenshot "690:$work/sign_in.png"

# The options and photo mode: on the main menu down four times chooses the options item after the
# events and enter opens the options screen; escape goes back to the menu, where right ctrl
# opens photo mode.
printf '%s\n' "250 space down" "253 space up" "300 space down" "303 space up" "445 down down" "448 down up" "455 down down" "458 down up" \
  "465 down down" "468 down up" "475 down down" "478 down up" "490 enter down" "493 enter up" "580 escape down" "583 escape up" \
  "710 rcontrol down" "713 rcontrol up" >"$work/options.input"
play options --frames 850 --input "$work/options.input" --screenshot "485:$work/main_menu_options.png" \
  --screenshot "570:$work/options.png" --screenshot "840:$work/photo_mode.png"

# The online lobby and its car choice: the local server on free ports and two games started at
# the same time with the data tool's key files, each with its own settings folder; they sign up,
# the host makes the race and the guest finds it, both are ready, the lobby counts down and gives
# them the car choice. The host's game takes a picture every ten frames (on the wall clock, as
# the lobby's countdown and the server run on it); the last of the lobby before the car choice's
# band and the first with it are its two screens.
server=""
trap 'stop_server; rm -rf "$work"' EXIT
# Each try has a server of its own, on free ports and a fresh folder (the games sign up anew).
start_server() {
  rm -rf "$work/srv"
  python3 "$here/../../tools/online_server/server.py" --dir "$work/srv" --ports auto >"$work/srv.ports" 2>"$work/srv.log" &
  server=$!
  redirector=""
  for _ in $(seq 1 300); do
    redirector="$(sed -n 's/.*redirector=\([0-9]*\).*/\1/p' "$work/srv.ports")"
    [ -n "$redirector" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$redirector" ]; then
    cat "$work/srv.log"
    echo "the local server did not start"
    exit 1
  fi
}
stop_server() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=""
}
shots=()
for frame in $(seq 2300 10 5200); do
  shots+=(--screenshot "$frame:$work/lobby_shots/$frame.png")
done
online() {
  local name="$1"
  shift
  rm -rf "$work/$name"
  mkdir -p "$work/$name/home" "$work/$name/run"
  chmod 700 "$work/$name/run"
  (cd "$work/world" && HOME="$work/$name/home" XDG_CONFIG_HOME="" XDG_RUNTIME_DIR="$work/$name/run" \
    LP_NUM_THREADS=2 ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0" \
    timeout 900 xvfb-run -a -s "-screen 0 640x480x24" \
    "$game" --window=sdl --input-backend=sdl --graphics=gl --graphics-strict --size 320x180 "$@" --redirector "127.0.0.1:$redirector" --trusted-ca "$work/srv/tls/ca.pem" \
    --input "online-$name.input" --frames 5210) \
    >"$work/$name/log.txt" 2>&1
}
# A game that falls behind its clock for a long run of frames gives the online race up, as it
# should (its log says "frames behind their time"); when the machine starved either game so and
# the pair did not get its pictures, it is played again, at most three times in all.
for try in 1 2 3; do
  start_server
  rm -rf "$work/lobby_shots"
  mkdir -p "$work/lobby_shots"
  online host "${shots[@]}" &
  host=$!
  online guest &
  guest=$!
  # Each game's own exit status is told when one fails (124: it ran out of its wall-clock time).
  host_status=0
  guest_status=0
  wait "$host" || host_status=$?
  wait "$guest" || guest_status=$?
  stop_server
  status=0
  picked=""
  if [ "$host_status" -ne 0 ] || [ "$guest_status" -ne 0 ]; then
    status=1
  elif ! picked="$(python3 "$here/pick_lobby_pictures.py" "$work/lobby_shots" "$work/lobby.png" "$work/car_select.png" 2>&1)"; then
    status=2
  fi
  [ "$status" -eq 0 ] && break
  grep -q 'frames behind their time' "$work/host/log.txt" "$work/guest/log.txt" || break
  [ "$try" -lt 3 ] || break
  grep -h '^online:' "$work/host/log.txt" "$work/guest/log.txt" | sed "s/^/try $try: /"
  echo "try $try of the online pair: a game fell behind its clock on this machine, played again"
done
[ -n "$picked" ] && echo "$picked"
for name in host guest; do
  if [ "$status" -ne 0 ]; then
    cat "$work/$name/log.txt"
  fi
  grep -E '^(screen|graphics):' "$work/$name/log.txt" | sed "s/^/$name: /" || true
done
if [ "$status" -eq 1 ]; then
  echo "the online runs ended: host $host_status, guest $guest_status"
  exit 1
fi
[ "$status" -eq 0 ] || exit 1

screens="start_screen main_menu main_menu_second race_hud results sign_in main_menu_options options photo_mode lobby car_select"
if [ "$update" -eq 1 ]; then
  mkdir -p "$references"
  for s in $screens; do
    cp "$work/$s.png" "$references/${s}_320x180.png"
    echo "wrote $references/${s}_320x180.png"
  done
  exit 0
fi
args=()
for s in $screens; do
  args+=(--screen "$s" "$work/$s.png" "$references/${s}_320x180.png")
done
python3 "$here/check_pictures.py" "${args[@]}" --log "$work/race/log.txt" --log "$work/sign_in/log.txt" \
  --log "$work/options/log.txt" --log "$work/host/log.txt" --log "$work/guest/log.txt"
