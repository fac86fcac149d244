#!/usr/bin/env bash
# The whole mirava program's CPU use at 20 frames per second with a realistic stack, on a private
# X server (Xvfb): a looping overlay animation (a new picture every tick), a sepia filter, a swirl,
# a picture with the live video warped into it and a hat on the tracked face of a photograph.
# The effects are applied as a user does, by clicking their thumbnails. Prints the share of one
# core that the process used over the measured seconds, and the frame rate a virtual-camera
# reader saw meanwhile. Then, in the same run, it adds a strong background blur (when the
# segmentation model was built into BIN_FOLDER/models) and measures again.
#
# Usage: bench/window-cpu.sh [BIN_FOLDER] [SECONDS]     (default build/dev/bin, 20 seconds)
# With SHOT=FILE.png it also saves a picture of the window once the effects are applied.
set -euo pipefail

bin=$(realpath "${1:-build/dev/bin}")
seconds=${2:-20}
. "$(dirname "$0")/../scripts/mirava-on-xvfb.sh"

# A program folder of its own: the program beside its skin and five effect packages in
# "Distortions", the category the window shows first.
cp "$bin/mirava" "$work/"
[ -d "$bin/skin" ] && cp -r "$bin/skin" "$work/"
[ -d "$bin/models" ] && cp -r "$bin/models" "$work/"
mkdir -p "$work/Effects/Distortions" "$work/EffectsBmps/Distortions" "$work/src"

svg() { # NAME WIDTH HEIGHT BODY: renders src/NAME.png
  printf '<svg xmlns="http://www.w3.org/2000/svg" width="%s" height="%s">%s</svg>' "$2" "$3" "$4" \
    > "$work/src/$1.svg"
  rsvg-convert -o "$work/src/$1.png" "$work/src/$1.svg"
}
package() { # NAME MANIFEST: builds the package and a thumbnail
  printf '%s' "$2" > "$work/src/$1.json"
  "$bin/mirava-eft" build "$work/src/$1.json" -o "$work/Effects/Distortions/$1.eft"
  svg "thumb_$1" 80 60 "<rect width='80' height='60' fill='#2b3a55'/><text x='40' y='38' \
font-size='18' text-anchor='middle' fill='white' font-family='sans-serif'>$1</text>"
  "$bin/mirava-bmp" "$work/src/thumb_$1.png" "$work/EffectsBmps/Distortions/$1.bmp"
}

glow=""
for i in 0 1 2 3 4 5 6 7 8 9; do
  glow+="<circle cx='$((30 + i * 10))' cy='$((i * 120 + 60))' r='40' fill='url(#g)'/>"
done
svg a_anim 160 1200 "<defs><radialGradient id='g'><stop offset='0' stop-color='#ffd84a'/>\
<stop offset='1' stop-color='#ffd84a' stop-opacity='0'/></radialGradient></defs>$glow"
svg d_warp 200 150 "<path fill-rule='evenodd' fill='#7a4a22' \
d='M0 0H200V150H0Z M20 20V130H180V20Z'/>"
svg e_hat 100 100 "<rect x='20' y='10' width='60' height='60' rx='6' fill='#222'/>\
<rect x='0' y='66' width='100' height='16' rx='8' fill='#222'/>"

package a_anim "{\"type\": 1, \"width\": 160, \"height\": 120, \"x\": 300, \"y\": 220,
  \"frameDurations\": [50, 50, 50, 50, 50, 50, 50, 50, 50, 50], \"image\": \"a_anim.png\"}"
package b_sepia '{"type": 5, "adjustSubtype": 11}'
package c_swirl '{"type": 2, "filterSubtype": 4}'
package d_warp '{"type": 6, "width": 200, "height": 150, "x": 20, "y": 200, "frameDurations": [100],
  "quads": [[20, 20, 180, 20, 180, 130, 20, 130]], "image": "d_warp.png"}'
package e_hat '{"type": 0, "anchorMode": 7, "width": 100, "height": 100, "frameDurations": [100],
  "image": "e_hat.png"}'
package f_blur '{"type": 7, "filterSubtype": 0, "blurStrength": 20}'

click_thumbnail() { # thumbnail k of the grid: 80x60 cells on an 84x64 pitch at (651, 104)
  xdotool mousemove --sync $((651 + 84 * ($1 % 3) + 40)) $((104 + 64 * ($1 / 3) + 30)) click 1
}
start_mirava "$work/mirava" --source "$photo"
for k in 0 1 2 3 4; do
  click_thumbnail $k
  sleep 0.3
done
sleep 3 # the face is found, the effects settle
if [ -n "${SHOT:-}" ]; then
  xwd -root -silent -out "$work/shot.xwd"
  python3 "$(dirname "$0")/../scripts/xwd-to-png.py" "$work/shot.xwd" "$SHOT" 0 0 950 650
fi

cpu_ticks() { # utime + stime of the process and its threads, in clock ticks
  local fields
  fields=$(sed 's/^.*) //' "/proc/$mirava/stat")
  awk '{print $12 + $13}' <<< "$fields"
}
measure() { # LABEL: prints the share of one core and what the reader saw; sets $share
  "$bin/mirava-vcam-reader" --seconds "$seconds" > "$work/reader.txt" &
  local reader=$! before after
  before=$(cpu_ticks)
  sleep "$seconds"
  after=$(cpu_ticks)
  wait "$reader" || true
  share=$(awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
    'BEGIN { printf "%.1f", 100 * t / hz / s }')
  echo "mirava$1: $share % of one core over $seconds s"
  echo "virtual-camera reader: $(cat "$work/reader.txt")"
}
measure ""
if [ -d "$work/models" ]; then
  without=$share
  click_thumbnail 5
  sleep 3 # the model is loaded, the first masks come
  measure " with a background blur added"
  awk -v a="$without" -v b="$share" 'BEGIN { printf "the background blur: %+.1f %% of one core\n", b - a }'
fi
