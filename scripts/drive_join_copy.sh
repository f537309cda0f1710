#!/usr/bin/env bash
# Join Without Re-encoding… by hand under Xvfb: the open panel, the order window with its details and note,
# the joined video opening, the unsaved question at Ctrl+Q, then SIGTERM and the next start's offer to keep
# the result. Screenshots go to $OUT (default /tmp/kestrana-join-copy).
# Run inside: xvfb-run -a -s "-screen 0 1400x900x24" scripts/drive_join_copy.sh
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
OUT=${OUT:-/tmp/kestrana-join-copy}
rm -rf "$OUT"; mkdir -p "$OUT/home"
export HOME="$OUT/home"
ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=4 \
    -f lavfi -i "sine=frequency=330:duration=4" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$OUT/first.mp4"
ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=25:duration=3 -c:v libx264 -preset ultrafast \
    -pix_fmt yuv420p "$OUT/second.mp4"

"$here/build/kestrana" & app=$!
. "$here/scripts/xvfb_helpers.sh"
main='^Kestrana$'
sleep 2
keys "$main" ctrl+shift+j
keys '^Open$' ctrl+a
xdotool type "\"$OUT/first.mp4\" \"$OUT/second.mp4\""
xdotool key Return
find_window 'Without Re-encoding' >/dev/null
shot 1-order 1
keys 'Without Re-encoding' Return
shot 2-joined-opened 8
keys "$main" ctrl+q
shot 3-unsaved-question 1
kill -TERM $app
status=0; wait $app || status=$?
echo "kestrana exit status $status after SIGTERM"
"$here/build/kestrana" & app=$!
shot 4-next-start 4
kill -TERM $app; wait $app || true
find "$HOME/Documents/Kestrana" -name '*.unsaved-join'
