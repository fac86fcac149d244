#!/usr/bin/env bash
# Makes the README's picture docs/camera-sharpness.png: one frame of the same video (OpenCV's
# Megamind.avi, cut to 4:3) as a video call sees it from Mirava's virtual camera (640x480), once
# from a 320x240 camera picture (what every camera was asked for before the mode choice) and once
# from a 640x480 one, the face enlarged 2.4 times without smoothing.
#
# Usage: scripts/camera-sharpness.sh [BIN_FOLDER]
set -euo pipefail

bin=$(realpath "${1:-build/dev/bin}")
docs=$(dirname "$0")/../docs
video=/usr/share/doc/opencv-doc/examples/data/Megamind.avi
font=/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for width in 320 640; do
  height=$((width * 3 / 4))
  ffmpeg -loglevel error -i "$video" -an -vf "crop=704:528,scale=$width:$height:flags=area" \
    -frames:v 120 -c:v ffv1 "$work/camera$width.avi"
  "$bin/mirava-render" --source "$work/camera$width.avi" --frames 110 \
    --yuyv-out "$work/call$width.yuyv" 2>/dev/null
  ffmpeg -loglevel error -f rawvideo -pixel_format yuyv422 -video_size 640x480 \
    -i "$work/call$width.yuyv" -vf "select=eq(n\,100)" -frames:v 1 "$work/call$width.png"
done
face="crop=200:150:340:90,scale=480:360:flags=neighbor"
label="fontfile=$font:x=8:y=8:fontsize=20:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=4"
ffmpeg -loglevel error -y -i "$work/call320.png" -i "$work/call640.png" -filter_complex \
  "[0]$face,drawtext=$label:text='before\: 320x240 from the camera'[a];
   [1]$face,drawtext=$label:text='now\: 640x480 from the camera'[b];[a][b]hstack" \
  "$docs/camera-sharpness.png"
echo "saved $docs/camera-sharpness.png"
