#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR as /usr and uses what lands there as a user would:
# every file in its place, only the programs a user runs, and mirava-render run from an
# unrelated folder with a face accessory of the installed library on a photograph (and a
# background blur, with the installed segmentation model, when the build has one).
#
# Usage: installed-tree.sh BUILD_DIR PROGRAM...   (the programs the build installs)
set -euo pipefail

build=$1
shift
programs=("$@")
photo=/usr/share/doc/opencv-doc/examples/data/messi5.jpg
effect=share/mirava/Effects/Accessories/party-hat.eft

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
usr=$work/stage/usr
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

DESTDIR=$work/stage cmake --install "$build" --prefix /usr > "$work/install.log" ||
  fail "cmake --install: $(cat "$work/install.log")"

for file in share/applications/mirava.desktop share/metainfo/io.github.mirava.Mirava.metainfo.xml \
  share/doc/mirava/README.md share/doc/mirava/LICENSE \
  share/icons/hicolor/scalable/apps/mirava.svg share/icons/hicolor/48x48/apps/mirava.png \
  share/mirava/skin/back_ui.bmp share/mirava/EffectsBmps/Accessories "$effect"; do
  [ -e "$usr/$file" ] || fail "not installed: /usr/$file"
done
for program in "${programs[@]}"; do
  [ -x "$usr/bin/$program" ] || fail "program not installed: /usr/bin/$program"
  [ -s "$usr/share/man/man1/$program.1.gz" ] || fail "no manual page for $program"
done
installed=$(find "$usr/bin" -mindepth 1 -printf '%f\n' | LC_ALL=C sort | tr '\n' ' ')
expected=$(printf '%s\n' "${programs[@]}" | LC_ALL=C sort | tr '\n' ' ')
[ "$installed" = "$expected" ] || fail "programs in /usr/bin: $installed; expected: $expected"
[ -x "$usr/share/mirava/setup-virtual-camera.sh" ] || fail "the virtual camera's set-up is not installed"
[ ! -e "$usr/share/doc/mirava/copyright" ] || fail "the Debian copyright file belongs to the package only"

# The installed renderer, started from a folder that has nothing of Mirava, and its data found
# only through the installed tree.
mkdir -p "$work/elsewhere" "$work/home"
render() { # OUT_DIR [ARGS...]
  local out=$1
  shift
  (cd "$work/elsewhere" && HOME=$work/home XDG_DATA_HOME='' XDG_DATA_DIRS=$work/none \
    "$usr/bin/mirava-render" --source "$photo" --frames 2 --seed 1 --out "$out" "$@") \
    > "$work/render.log" 2>&1 || fail "mirava-render $*: $(cat "$work/render.log")"
}
render "$work/with-hat" --effect "$usr/$effect"
render "$work/plain"
(cd "$work/elsewhere" && "$build/bin/mirava-render" --source "$photo" --frames 2 --seed 1 \
  --out "$work/from-build" --effect "$build/bin/Effects/Accessories/party-hat.eft") > /dev/null

# The hat only shows on a face, so a changed frame means the installed program found the face
# cascade too; the frame matches the one the build folder's renderer makes.
cmp -s "$work/with-hat/000001.png" "$work/plain/000001.png" &&
  fail "the installed renderer drew no hat on the photograph"
cmp -s "$work/with-hat/000001.png" "$work/from-build/000001.png" ||
  fail "the installed renderer's frame differs from the build's"

# The person-segmentation model, when the build converted it: installed with its licence and
# notice, and found by the installed renderer for a background effect.
if [ -n "$(find "$build/bin/models" -name '*.onnx' 2> /dev/null)" ]; then
  for file in share/doc/mirava/selfie-segmentation/LICENSE share/doc/mirava/selfie-segmentation/NOTICE; do
    [ -s "$usr/$file" ] || fail "not installed: /usr/$file"
  done
  [ -n "$(find "$usr/share/mirava/models" -name '*.onnx')" ] || fail "no model in /usr/share/mirava/models"
  render "$work/blurred" --effect "$usr/share/mirava/Effects/Backgrounds/blur-strong.eft"
  cmp -s "$work/blurred/000001.png" "$work/plain/000001.png" &&
    fail "the installed renderer's background blur changed nothing"
fi
# The installed window on Qt's offscreen platform: it starts, finds its skin and effects (it names
# any data folder it cannot find), and quits in order on Ctrl+C. A copy of the program alone,
# with no data anywhere, names every place it looked in and still starts and quits.
mkdir -m 700 "$work/run"
window() { # PROGRAM LOG
  (cd "$work/elsewhere" && HOME=$work/home XDG_DATA_HOME='' XDG_DATA_DIRS=$work/none \
    XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=offscreen exec "$1" --source pattern) > "$2" 2>&1 &
  local pid=$!
  sleep 3
  kill -0 "$pid" 2> /dev/null || fail "$1 ended at start: $(cat "$2")"
  kill -INT "$pid"
  local status=0
  timeout 20 tail --pid="$pid" -f /dev/null || fail "$1 did not quit on Ctrl+C"
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "$1 quit with status $status: $(cat "$2")"
}
if [ -x "$usr/bin/mirava" ]; then
  window "$usr/bin/mirava" "$work/window.log"
  if grep -q "no folder" "$work/window.log"; then fail "installed mirava: $(cat "$work/window.log")"; fi
  mkdir "$work/alone"
  cp "$usr/bin/mirava" "$work/alone/"
  window "$work/alone/mirava" "$work/alone.log"
  for folder in skin EffectsBmps; do
    grep -q "no folder \"$folder\" found; looked in $work/alone/$folder, .*$work/home/.local/share/mirava/$folder" \
      "$work/alone.log" || fail "mirava alone does not say where it looked for $folder: $(cat "$work/alone.log")"
  done
fi
echo "installed tree in order: ${programs[*]}"
