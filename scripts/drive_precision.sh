#!/usr/bin/env bash
# Cuts chosen frames with the keyboard in the real window under Xvfb: opens a generated 20 s, 25 fps clip,
# zooms the timeline in with +, goes to 4 s (frame 100) with Go to Time, steps three frames on and sets the
# start (I), goes to 6 s, steps two frames back and sets the end (O), trims through the real save panel, and
# checks that the saved video holds exactly frames 103 to 147: 45 frames. Every wait polls for its condition.
# A failure keeps its screenshots and log in $OUT (default <build>/gui-precision) and names them.
# Usage (CTest does this): xvfb-run -a -s "-screen 0 1400x900x24" scripts/drive_precision.sh [build folder]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build=$(cd "${1:-$here/build}" && pwd)
OUT=${OUT:-$build/gui-precision}
rm -rf "$OUT"; mkdir -p "$OUT/home"
export HOME="$OUT/home" QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="kestrana.trace=true;qt.multimedia.*=false"
unset XDG_CONFIG_HOME
log="$OUT/kestrana.log"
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
focus() { local w; w=$(window_named "$1"); [ -n "$w" ] || fail "no window named $1"; xdotool windowfocus --sync "$w"; }
last_position() { grep -oE 'position [0-9.]+' "$log" | tail -1 | cut -d' ' -f2; }
# The time slider in percent; a frame of this clip is 0.2 %.
position_is() { local p; p=$(last_position); [ -n "$p" ] && awk -v p="$p" -v want="$1" 'BEGIN { exit !(p > want - 0.05 && p < want + 0.05) }'; }
key() { focus '^Kestrana$'; xdotool key "$@"; presses=$((presses + $#)); }
go_to() {
    key ctrl+g
    wait_for 30 "Go to Time" have_window '^Go to Time$'
    focus '^Go to Time$'; xdotool type --delay 20 "$1"; xdotool key Return
    presses=$((presses + ${#1} + 1))
    wait_for 30 "Go to Time to close" no_window '^Go to Time$'
}

for program in xdotool import ffmpeg ffprobe; do
    command -v $program >/dev/null || fail "$program is missing (scripts/bootstrap installs it)"
done
clip="$OUT/frames.mp4"
ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=20 \
    -f lavfi -i "sine=frequency=220:sample_rate=44100:duration=20" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest "$clip"

"$build/kestrana" "$clip" >"$log" 2>&1 & app=$!
wait_for 60 "start-up" log_has "Kestrana is ready"
wait_for 30 "the main window" have_window '^Kestrana$'
wait_for 120 "the clip to be prepared" log_has "Opened $clip"
wait_for 60 "the preparation's sheet to go" no_window '^Working$'
shot "1-opened"

presses=0
key plus plus plus
go_to 4
wait_for 30 "the playhead at 4 s" position_is 20
key period period period
wait_for 30 "the playhead at frame 103" position_is 20.6
segments=$(log_count "segments")
key i
wait_for 30 "the start" bash -c "[ \$(grep -cF segments '$log') -gt $segments ]"
go_to 6
wait_for 30 "the playhead at 6 s" position_is 30
key comma comma
wait_for 30 "the playhead at frame 148" position_is 29.6
segments=$(log_count "segments")
key o
wait_for 30 "the end" bash -c "[ \$(grep -cF segments '$log') -gt $segments ]"
shot "2-start-and-end"

focus '^Kestrana$'; xdotool key ctrl+t
wait_for 120 "the save panel" have_window 'Select a folder to save the trimmed video'
focus 'Select a folder to save the trimmed video'
xdotool key ctrl+a; xdotool type --delay 20 "$OUT/trimmed.mp4"; xdotool key Return
wait_for 60 "the saved file" test -s "$OUT/trimmed.mp4"
wait_for 60 "the success alert" log_has "alert: Success"
shot "3-saved"
focus '^Kestrana$'; xdotool key Escape
wait_for 30 "the alert to close" bash -c "[ \$(xdotool search --onlyvisible --name '^Kestrana$' | wc -l) -le 1 ]"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 \
    "$OUT/trimmed.mp4")
[ "$frames" = 45 ] || fail "trimmed.mp4 holds $frames frames, not 45 (frames 103 to 147)"

focus '^Kestrana$'; xdotool key ctrl+q
status=0
end=$((SECONDS + 60))
while kill -0 "$app" 2>/dev/null; do
    [ $SECONDS -lt $end ] || fail "Ctrl+Q did not end the program"
    sleep 0.2
done
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || fail "exit status $status after Ctrl+Q"
echo "PASS: $presses key presses before Trim; trimmed.mp4 holds exactly frames 103 to 147 ($frames frames)"
[ -n "${KESTRANA_GUI_KEEP:-}" ] || rm -rf "$OUT"
