#!/usr/bin/env bash
# Takes the README's two pictures of the window on a private X server (Xvfb), with the effect
# library and skin of a build: docs/window.png with no effect applied and docs/window-effects.png
# with the effects named as CATEGORY/NAME (the file names of their thumbnails without .bmp),
# applied by clicking their thumbnails as a user does. The preview shows a photograph.
#
# Usage: scripts/window-screenshots.sh [BIN_FOLDER] [CATEGORY/NAME ...]
set -euo pipefail

categories=(Animations Distortions Filters Scenes Faces Accessories Frames)
bin=$(realpath "${1:-build/dev/bin}")
shift || true
effects=("$@")
photo=/usr/share/doc/opencv-doc/examples/data/messi5.jpg
docs=$(dirname "$0")/../docs
work=$(mktemp -d)
pids=()
cleanup() { # the program first, then its X server
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null)
pids+=($!)
read -r -t 20 display <&3
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work"

"$bin/mirava" --source "$photo" &
pids+=($!)
timeout 30 xdotool search --sync --name '^Mirava$' > /dev/null
sleep 2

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
sleep 1
shoot "$docs/window-effects.png"
