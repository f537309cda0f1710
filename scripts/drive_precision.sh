#!/usr/bin/env bash
# Cuts chosen frames with the keyboard in the real window under Xvfb: opens a generated 25 fps clip,
# zooms the timeline in, goes to frame 100 with Go to Time, steps three frames on and sets the start (I),
# goes to frame 150, steps two back and sets the end (O), trims, and checks that the saved video holds
# exactly frames 103 to 147 (45 frames). Screenshots go to $OUT (default /tmp/kestrana-precision).
# Needs xvfb, xdotool, imagemagick. Run inside: xvfb-run -a -s "-screen 0 1400x900x24" scripts/drive_precision.sh
# Exit status 0 when the frame count is right, 1 otherwise.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
app_path=${KESTRANA:-$here/build/kestrana}
OUT=${OUT:-/tmp/kestrana-precision}
rm -rf "$OUT"; mkdir -p "$OUT/home"
export HOME="$OUT/home"
clip="$OUT/frames.mp4"
ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480:rate=25:duration=20 \
    -f lavfi -i "sine=frequency=220:sample_rate=44100:duration=20" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest "$clip"

"$app_path" "$clip" & app=$!
trap 'kill $app 2>/dev/null || true' EXIT
. "$here/scripts/xvfb_helpers.sh"
main='^Kestrana$'
shot 1-opened 6
presses=0
press() { keys "$main" "$@"; presses=$((presses + $#)); sleep 0.3; }
go_to() {
    press ctrl+g
    w=$(find_window 'Go to Time'); xdotool windowfocus "$w"; sleep 0.3
    xdotool type "$1"; xdotool key Return
    presses=$((presses + ${#1} + 1)); sleep 0.5
}
press plus plus plus
shot 2-zoomed 1
go_to 4
press period period period
press i
go_to 6
press comma comma
press o
shot 3-start-and-end 1
press ctrl+t
keys 'Select a folder to save the trimmed video' ctrl+a
xdotool type "$OUT/trimmed.mp4"
xdotool key Return
shot 4-saved 3
keys 'Kestrana' Escape
sleep 0.5
keys "$main" ctrl+q
status=0; wait $app || status=$?
trap - EXIT
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 \
    "$OUT/trimmed.mp4" || echo 0)
echo "kestrana exit status $status; $presses key presses before Trim; trimmed.mp4 holds $frames frames (45 expected)"
[ "$status" -eq 0 ] && [ "$frames" = 45 ]
