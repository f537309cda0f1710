#!/usr/bin/env bash
# Joins two generated clips by hand under Xvfb: the open panel, the frame-size sheet, the order window,
# then the joined video opens in the player. Screenshots go to $OUT (default /tmp/kestrana-join).
# Run inside: xvfb-run -a -s "-screen 0 1400x900x24" scripts/drive_join.sh
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
OUT=${OUT:-/tmp/kestrana-join}
rm -rf "$OUT"; mkdir -p "$OUT/home"
export HOME="$OUT/home"
ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=4 \
    -f lavfi -i "sine=frequency=330:duration=4" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$OUT/first.mp4"
ffmpeg -v error -y -f lavfi -i color=c=blue:size=640x360:rate=25:duration=3 -c:v libx264 -pix_fmt yuv420p "$OUT/second.mov"

"$here/build/kestrana" & app=$!
. "$here/scripts/xvfb_helpers.sh"
main='^Kestrana$'
sleep 2
keys "$main" ctrl+j
keys '^Open$' ctrl+a
xdotool type "\"$OUT/first.mp4\" \"$OUT/second.mov\""
xdotool key Return
keys 'Frame Size' ctrl+a
xdotool type "640x480"
shot 1-frame-size 0.5
xdotool key Return
w=$(find_window 'Order of the Joined Videos')
shot 2-order 1
keys 'Order of the Joined Videos' Return
shot 3-joined-opened 8
w=$(find_window "$main")
xdotool mousemove --window "$w" 50 470 click 1
shot 4-joined-playing 1.5
keys "$main" ctrl+q
# The joined video is not saved: Quit asks first; the signal ends it without asking and keeps the file.
shot 5-unsaved-question 1
kill -TERM $app
status=0; wait $app || status=$?
echo "kestrana exit status $status"
# The joined file lies in the join's own folder inside the copy's work folder.
joined=$(find "$HOME/Documents/Kestrana" -path '*/join-1/concatenated-1.mpg' | head -n 1)
echo "$joined lasts $(ffprobe -v error -show_entries format=duration -of csv=p=0 "$joined") s"
