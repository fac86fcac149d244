#!/usr/bin/env bash
# Makes the README's picture docs/call.png: what the other side of a video call receives from
# "Mirava Camera", one tile per effect, each labelled with the effect's name as the window's
# tooltip gives it. For each effect mirava-render applies it in real time to a photograph (the
# player's face of OpenCV's messi5.jpg, twice as close, as a webcam sees its user) and publishes
# the PipeWire camera; GStreamer's pipewiresrc reads it as a call program does, and the last frame
# it got is the tile. Everything runs in a PipeWire session of its own (a D-Bus session bus,
# pipewire and wireplumber in a private runtime folder), whatever the desktop runs, and with
# shared-buffer names of its own, so a running Mirava is not disturbed.
#
# Usage: scripts/call-pictures.sh [BIN_FOLDER] [CATEGORY/NAME ...]
set -euo pipefail

bin=$(realpath "${1:-build/dev/bin}")
shift || true
effects=("$@")
[ ${#effects[@]} -gt 0 ] || effects=(Accessories/sunglasses Backgrounds/beach Filters/sketch)
docs=$(dirname "$0")/../docs
photo=/usr/share/doc/opencv-doc/examples/data/messi5.jpg
font=/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf
frames=60 # read three seconds: time for the face search and the person's mask to settle
frame_bytes=$((640 * 480 * 2))
# shellcheck source=SCRIPTDIR/ended-at-exit.sh
. "$(dirname "$0")/ended-at-exit.sh"
buffer=/mirava-call-buffer-$$
event=/mirava-call-event-$$
leftovers=("/dev/shm$buffer" "/dev/shm/sem.${event#/}")
trap 'exit 1' INT TERM

# Waits up to ten seconds for the command to succeed.
wait_for() {
  for _ in $(seq 100); do
    "$@" && return 0
    sleep 0.1
  done
  echo "call-pictures: timed out waiting for: $*" >&2
  return 1
}
session_manager_runs() { pw-dump --no-colors 2>/dev/null | grep -q '"WirePlumber \[export\]"'; }
camera_listed() { pw-dump --no-colors 2>/dev/null | grep -q '"node.name": "mirava_camera"'; }

# The private session: the variables lead pipewire's clients (mirava-render, pipewiresrc) to it.
export XDG_RUNTIME_DIR=$work PIPEWIRE_RUNTIME_DIR=$work DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
unset PIPEWIRE_REMOTE
dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" > "$work/dbus.log" 2>&1 &
pids+=($!)
wait_for test -S "$work/bus"
pipewire > "$work/pipewire.log" 2>&1 &
pids+=($!)
wait_for test -S "$work/pipewire-0"
wireplumber > "$work/wireplumber.log" 2>&1 &
pids+=($!)
wait_for session_manager_runs

ffmpeg -loglevel error -i "$photo" -vf "crop=274:171:110:30,scale=548:342" "$work/close.png"
label="fontfile=$font:x=10:y=h-42:fontsize=26:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=6"
inputs=()
filters=""
for k in "${!effects[@]}"; do
  package=$bin/Effects/${effects[k]}.eft
  [ -f "$package" ] || { echo "call-pictures: no package $package" >&2; exit 1; }
  # The package's first text, as the window names the effect; only plain characters, for drawtext.
  name=$("$bin/mirava-eft" dump --json "$package" |
    python3 -c 'import json, sys; print((json.load(sys.stdin).get("strings") or [""])[0])' |
    tr -cd 'A-Za-z0-9 -')
  [ -n "$name" ] || name=${effects[k]#*/}

  "$bin/mirava-render" --source "$work/close.png" --effect "$package" --vcam --vcam-device none \
    --buffer "$buffer" --event "$event" > "$work/render$k.log" 2>&1 &
  render=$!
  pids+=("$render")
  wait_for camera_listed
  gst-launch-1.0 -q pipewiresrc target-object=mirava_camera num-buffers=$frames \
    ! video/x-raw,format=YUY2,width=640,height=480 ! filesink location="$work/call$k.yuyv"
  kill -INT "$render"
  wait "$render" || { cat "$work/render$k.log" >&2; exit 1; }
  unset 'pids[-1]'
  wait_for sh -c '! pw-dump --no-colors 2>/dev/null | grep -q "\"node.name\": \"mirava_camera\""'

  [ "$(stat -c %s "$work/call$k.yuyv")" -eq $((frames * frame_bytes)) ] ||
    { echo "call-pictures: the reader got a short stream for ${effects[k]}" >&2; exit 1; }
  tail -c "$frame_bytes" "$work/call$k.yuyv" > "$work/last$k.yuyv"
  inputs+=(-f rawvideo -pixel_format yuyv422 -video_size 640x480 -i "$work/last$k.yuyv")
  filters+="[$k]drawtext=$label:text='$name'[t$k];"
  echo "read ${effects[k]} ($name) from Mirava Camera"
done

stack=""
for k in "${!effects[@]}"; do stack+="[t$k]"; done
# Tiles side by side; hstack refuses a single one.
[ ${#effects[@]} -eq 1 ] || stack+="hstack=inputs=${#effects[@]},"
ffmpeg -loglevel error -y "${inputs[@]}" -filter_complex "${filters}${stack}format=rgb24" \
  -frames:v 1 -pred mixed "$docs/call.png"
echo "saved $docs/call.png"
