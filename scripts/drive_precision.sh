#!/usr/bin/env bash
# Cuts chosen frames with the keyboard in the real window under Xvfb: opens a generated 25 fps clip,
# zooms the timeline in, goes to frame 100 with Go to Time, steps three frames on and sets the start (I),
# goes to frame 150, steps two back and sets the end (O), trims, and checks that the saved video holds
# exactly frames 103 to 148 (46 frames: the out-point keeps the frame under the playhead). Every wait polls for its condition with a generous limit.
# Needs xvfb, xdotool, imagemagick. CTest runs it as gui_precision:
#   xvfb-run -a -s "-screen 0 1400x900x24" scripts/drive_precision.sh [build folder]
# Output (log, screenshots) goes to $OUT (default <build>/gui-precision); a failure keeps it and names the
# screenshots. Exit status 0 when the frame count is right, 1 otherwise.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build=$(cd "${1:-$here/build}" && pwd)
app_path=${KESTRANA:-$build/kestrana}
OUT=${OUT:-$build/gui-precision}
rm -rf "$OUT"; mkdir -p "$OUT/home"
export HOME="$OUT/home" QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="kestrana.trace=true;qt.multimedia.*=false"
unset XDG_CONFIG_HOME
log="$OUT/kestrana.log"
started=$SECONDS
shots=()
app=""

shot() { import -window root "$OUT/$1.png" 2>/dev/null && shots+=("$OUT/$1.png") || true; }
fail() {
    echo "FAIL: $*"
    shot "failure"
    echo "--- last lines of $log:"; tail -25 "$log" || true
    echo "screenshots kept: ${shots[*]:-none}"
    [ -n "$app" ] && kill -9 "$app" 2>/dev/null || true
    exit 1
}
# wait_for SECONDS DESCRIPTION COMMAND...: polls every 0.2 s.
wait_for() {
    local limit=$1 what=$2; shift 2
    local end=$((SECONDS + limit))
    until "$@"; do
        [ $SECONDS -lt $end ] || fail "waited ${limit}s for $what"
        sleep 0.2
    done
}
log_has() { grep -qF -- "$1" "$log"; }
log_count() { grep -cF -- "$1" "$log" || true; }
window_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1; }
have_window() { [ -n "$(window_named "$1")" ]; }
no_window() { [ -z "$(window_named "$1")" ]; }
# Without a window manager the focus is not handed back when a window closes: focus before typing.
focus() { local w; w=$(window_named "$1"); [ -n "$w" ] || fail "no window named $1"; xdotool windowfocus --sync "$w"; }
# The frame label beside the clock, as the last change left it.
frame_is() { [ "$(grep -oE 'label frame [0-9]+' "$log" | tail -1)" = "label frame $1" ]; }
count_grew() { [ "$(log_count "$1")" -gt "$2" ]; }

for program in xdotool import ffmpeg ffprobe; do
    command -v $program >/dev/null || fail "$program is missing (scripts/bootstrap installs it)"
done
clip="$OUT/frames.mp4"
ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=20 \
    -f lavfi -i "sine=frequency=220:sample_rate=44100:duration=20" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest "$clip"

"$app_path" "$clip" >"$log" 2>&1 & app=$!
main='^Kestrana$'
wait_for 60 "start-up" log_has "Kestrana is ready"
wait_for 30 "the main window" have_window "$main"
wait_for 120 "the clip to be prepared" log_has "Opened $clip"
wait_for 60 "the preparation's sheet to go" no_window '^Working$'
shot 1-opened

presses=0
# press KEY WAIT-DESCRIPTION COMMAND...: one key to the main window, then a poll for what it does.
press() {
    local key=$1; shift
    focus "$main"; xdotool key "$key"; presses=$((presses + 1))
    wait_for 30 "$@"
}
go_to() {
    focus "$main"; xdotool key ctrl+g; presses=$((presses + 1))
    wait_for 30 "the Go to Time window" have_window '^Go to Time$'
    focus '^Go to Time$'
    xdotool type --delay 20 "$1"; xdotool key Return
    presses=$((presses + ${#1} + 1))
    wait_for 30 "the Go to Time window to close" no_window '^Go to Time$'
    wait_for 30 "the playhead at frame $2" frame_is "$2"
}

for level in 1 2 3; do
    views=$(log_count "view ")
    press plus "zoom step $level" count_grew "view " "$views"
done
grep "view " "$log" | tail -1 | grep -q "to 100.0000 %" && fail "the timeline did not zoom: $(grep 'view ' "$log" | tail -1)"
shot 2-zoomed
go_to 4 100
press period "frame 101" frame_is 101
press period "frame 102" frame_is 102
press period "frame 103" frame_is 103
segments=$(log_count "segments ")
press i "the start (I)" count_grew "segments " "$segments"
go_to 6 150
press comma "frame 149" frame_is 149
press comma "frame 148" frame_is 148
segments=$(log_count "segments ")
press o "the end (O)" count_grew "segments " "$segments"
grep "segments " "$log" | tail -1 | grep -qx ".*segments 1" || fail "I and O made more than one segment"
shot 3-start-and-end

focus "$main"; xdotool key ctrl+t
wait_for 120 "the save panel" have_window 'Select a folder to save the trimmed video'
focus 'Select a folder to save the trimmed video'
xdotool key ctrl+a; xdotool type --delay 20 "$OUT/trimmed.mp4"; xdotool key Return
wait_for 120 "the success alert" log_has "alert: Success"
test -s "$OUT/trimmed.mp4" || fail "the alert said Success but trimmed.mp4 is missing or empty"
shot 4-saved
focus "$main"; xdotool key Escape
wait_for 30 "the alert to close" bash -c "[ \$(xdotool search --onlyvisible --name '$main' | wc -l) -le 1 ]"

focus "$main"; xdotool key ctrl+q
end=$((SECONDS + 60))
while kill -0 "$app" 2>/dev/null; do
    [ $SECONDS -lt $end ] || fail "Ctrl+Q did not end the program"
    sleep 0.2
done
status=0; wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || fail "exit status $status after Ctrl+Q"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 \
    "$OUT/trimmed.mp4" || echo 0)
[ "$frames" = 46 ] || fail "trimmed.mp4 holds $frames frames, not 46 (frames 103 to 148)"
echo "PASS: $presses key presses before Trim; trimmed.mp4 holds $frames frames (46 expected); $((SECONDS - started)) s"
[ -n "${KESTRANA_GUI_KEEP:-}" ] || rm -rf "$OUT"
