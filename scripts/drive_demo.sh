#!/usr/bin/env bash
# Drives the real application under Xvfb as a person would: opens a generated clip, plays it, steps
# with the arrow keys, adds two segments, trims and saves; screenshots go to $OUT (default /tmp/kestrana-demo).
# Needs xvfb, xdotool and imagemagick. Run inside: xvfb-run -a -s "-screen 0 1400x900x24" scripts/drive_demo.sh
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
OUT=${OUT:-/tmp/kestrana-demo}
rm -rf "$OUT"; mkdir -p "$OUT/home"
export HOME="$OUT/home"
clip="$OUT/demo clip.mp4"
ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480:rate=25:duration=20 \
    -f lavfi -i "sine=frequency=220:sample_rate=44100:duration=20,volume=8" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest "$clip"

"$here/build/kestrana" "$clip" & app=$!
. "$here/scripts/xvfb_helpers.sh"
main='^Kestrana$'
shot 1-opened 6
# Play for two seconds with the Play button, then Pause (the controls row under the video).
w=$(find_window "$main")
xdotool mousemove --window "$w" 50 470 click 1
shot 2-playing 2
xdotool mousemove --window "$w" 130 470 click 1
# Ten steps right (20 %), add a segment, eight more (to 36 %), another.
for _ in $(seq 10); do keys "$main" Right; sleep 0.3; done
sleep 0.5; keys "$main" ctrl+k
for _ in $(seq 8); do keys "$main" Right; sleep 0.3; done
sleep 0.5; keys "$main" ctrl+k
shot 3-two-segments 2
# Trim and save the result; close the success alert with Escape ("Close").
keys "$main" ctrl+t
keys 'Select a folder to save the trimmed video' ctrl+a
xdotool type "$OUT/trimmed.mp4"
xdotool key Return
shot 4-saved 2
keys 'Kestrana' Escape
sleep 0.5
keys "$main" ctrl+q
status=0; wait $app || status=$?
echo "kestrana exit status $status"
echo "trimmed.mp4 lasts $(ffprobe -v error -show_entries format=duration -of csv=p=0 "$OUT/trimmed.mp4") s"
