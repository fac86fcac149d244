# shellcheck shell=bash
# Sourced by the scripts that drive the window on a private X server. Defines `work` (a temporary
# folder, removed at exit) and `start_mirava PROGRAM ARGS...`, which starts an X server (Xvfb) on
# a free display, then the program on it, and waits for its window; `mirava` is its process id.
# Everything started is ended at exit, the program before its server.

photo=/usr/share/doc/opencv-doc/examples/data/messi5.jpg
# shellcheck source=SCRIPTDIR/ended-at-exit.sh
. "$(dirname "${BASH_SOURCE[0]}")/ended-at-exit.sh"

start_mirava() {
  local display
  exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null)
  pids+=($!)
  read -r -t 20 display <&3
  export DISPLAY=":$display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work"
  "$@" &
  mirava=$!
  pids+=("$mirava")
  timeout 30 xdotool search --sync --name '^Mirava$' > /dev/null
  sleep 2
}
