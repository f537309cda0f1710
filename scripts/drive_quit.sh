#!/usr/bin/env bash
# Ends the real application with SIGTERM in the middle of a frame series under Xvfb, then checks that
# every picture left in the chosen folder is whole (the ones being written are removed, as Cancel does).
# Screenshots go to $OUT (default /tmp/kestrana-quit).
# Run inside: xvfb-run -a -s "-screen 0 1400x900x24" scripts/drive_quit.sh
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
OUT=${OUT:-/tmp/kestrana-quit}
rm -rf "$OUT"; mkdir -p "$OUT/home" "$OUT/frames"
export HOME="$OUT/home"
clip="$OUT/long clip.mp4"
ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=120 \
    -c:v libx264 -preset ultrafast -g 250 -pix_fmt yuv420p "$clip"

"$here/build/kestrana" "$clip" & app=$!
. "$here/scripts/xvfb_helpers.sh"
main='^Kestrana$'
find_window "$main" >/dev/null
sleep 8 # the preparation
keys "$main" ctrl+e
keys '^Export Frames$' Return
keys 'Select a folder to save the images' ctrl+a
xdotool type "$OUT/frames"
xdotool key Return
sleep 3
shot 1-series-running 0
kill -TERM $app
status=0; wait $app || status=$?
echo "kestrana exit status $status"
count=0; bad=0
for f in "$OUT/frames"/*.png; do
    [ -e "$f" ] || continue
    count=$((count + 1))
    identify "$f" >/dev/null 2>&1 || { bad=$((bad + 1)); echo "not a whole picture: $f"; }
done
echo "$count pictures left, $bad of them broken"
echo "children left: $(pgrep -f -- "-i $clip" | wc -l)"
