#!/usr/bin/env bash
# Takes the README's two pictures of the window on a private X server (Xvfb), with the effect
# library and skin of a build: docs/window.png with no effect applied and docs/window-effects.png
# with the effects named as CATEGORY/NAME (the file names of their thumbnails without .bmp),
# applied by clicking their thumbnails as a user does. The preview shows a photograph. With
# EFFECTS_SHOT=NAME.png the second picture is docs/NAME.png instead (as for
# docs/window-background.png).
#
# Usage: scripts/window-screenshots.sh [BIN_FOLDER] [CATEGORY/NAME ...]
set -euo pipefail

categories=(Animations Distortions Filters Scenes Faces Accessories Frames Backgrounds)
bin=$(realpath "${1:-build/dev/bin}")
shift || true
effects=("$@")
docs=$(dirname "$0")/../docs
# shellcheck source=SCRIPTDIR/mirava-on-xvfb.sh
. "$(dirname "$0")/mirava-on-xvfb.sh"
# The player's face twice as close, as near as a webcam sees its user.
ffmpeg -loglevel error -i "$photo" -vf "crop=274:171:110:30,scale=548:342" "$work/close.png"
start_mirava "$bin/mirava" --source "$work/close.png"

shoot() { # the window, which sits at the screen's top-left corner
  xwd -root -silent -out "$work/shot.xwd"
  python3 "$(dirname "$0")/xwd-to-png.py" "$work/shot.xwd" "$1" 0 0 950 650
  echo "saved $1"
}
click() { xdotool mousemove --sync "$1" "$2" click 1; sleep 0.5; }

xdotool mousemove 940 640 # the pointer off every control
shoot "$docs/window.png"
for effect in "${effects[@]}"; do
  category=${effect%%/*}
  name=${effect#*/}
  for k in "${!categories[@]}"; do
    [ "${categories[k]}" = "$category" ] && click 580 $((100 + 40 * k + 20)) # its list item
  done
  # The thumbnail's place in the grid: the category's bitmaps sorted by name, 3 a row.
  index=$(find "$bin/EffectsBmps/$category" -maxdepth 1 -name '*.bmp' -printf '%f\n' | LC_ALL=C sort |
    grep -nxF "$name.bmp" | cut -d: -f1)
  [ -n "$index" ] || { echo "no thumbnail $effect" >&2; exit 1; }
  k=$((index - 1))
  click $((651 + 84 * (k % 3) + 40)) $((104 + 64 * (k / 3) + 30))
done
xdotool mousemove 940 640
sleep 3 # time for the face search to find the face
shoot "$docs/${EFFECTS_SHOT:-window-effects.png}"
