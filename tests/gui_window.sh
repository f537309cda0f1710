#!/usr/bin/env bash
# The real window under Xvfb, driven with xdotool as a person would: open a clip named on the command line,
# step with the arrow keys, add two segments, trim through the real save panel (a typed path and Enter), check
# the saved file with ffprobe; open the File menu and check that Right moves to the next menu, not the playhead;
# quit with Ctrl+Q: exit status 0 and no child left. Every wait polls for its condition with a generous limit.
# A failure keeps its screenshots and log in <build>/gui-window/ and names them.
# Usage (CTest does this): xvfb-run -a -s "-screen 0 1400x900x24" tests/gui_window.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
out="$build/gui-window"
rm -rf "$out"; mkdir -p "$out/home"
export HOME="$out/home" QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="kestrana.trace=true;qt.multimedia.*=false"
unset XDG_CONFIG_HOME
log="$out/kestrana.log"
started=$SECONDS
shots=()
app=""

shot() { import -window root "$out/$1.png" 2>/dev/null && shots+=("$out/$1.png") || true; }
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
# Without a window manager the focus is not handed back when a window closes: focus before typing.
focus() { local w; w=$(window_named "$1"); [ -n "$w" ] || fail "no window named $1"; xdotool windowfocus --sync "$w"; }
last_position() { grep -oE 'position [0-9.]+' "$log" | tail -1 | cut -d' ' -f2; }
position_is() { local p; p=$(last_position); [ -n "$p" ] && awk -v p="$p" -v want="$1" 'BEGIN { exit !(p > want - 0.6 && p < want + 0.6) }'; }

for program in xdotool import ffmpeg ffprobe; do
    command -v $program >/dev/null || fail "$program is missing (scripts/bootstrap installs it)"
done
clip="$out/gui clip.mp4"
ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=10 \
    -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=10" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest "$clip"

"$build/kestrana" "$clip" >"$log" 2>&1 & app=$!
wait_for 60 "start-up" log_has "Kestrana is ready"
wait_for 30 "the main window" have_window '^Kestrana$'
wait_for 120 "the clip to be prepared" log_has "Opened $clip"
wait_for 60 "the preparation's sheet to go" bash -c "! xdotool search --onlyvisible --name '^Working$' >/dev/null 2>&1"
shot "1-opened"

# Five steps right (10 %), a segment; ten more (30 %), another. Each press waits for the playhead.
step_right() {
    local want=$1
    focus '^Kestrana$'; xdotool key Right
    wait_for 30 "the playhead at $want %" position_is "$want"
}
for n in 1 2 3 4 5; do step_right $((n * 2)); done
focus '^Kestrana$'; xdotool key ctrl+k
wait_for 30 "the first segment" log_has "segments 1"
for n in $(seq 6 15); do step_right $((n * 2)); done
focus '^Kestrana$'; xdotool key ctrl+k
wait_for 30 "the second segment" log_has "segments 2"
shot "2-two-segments"

# Trim; the real save panel takes a typed path and Enter.
focus '^Kestrana$'; xdotool key ctrl+t
wait_for 120 "the save panel" have_window 'Select a folder to save the trimmed video'
focus 'Select a folder to save the trimmed video'
xdotool key ctrl+a; xdotool type --delay 20 "$out/trimmed.mp4"; xdotool key Return
wait_for 60 "the saved file" test -s "$out/trimmed.mp4"
wait_for 60 "the success alert" log_has "alert: Success"
shot "3-saved"
focus '^Kestrana$'; xdotool key Escape
wait_for 30 "the alert to close" bash -c "[ \$(xdotool search --onlyvisible --name '^Kestrana$' | wc -l) -le 1 ]"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$out/trimmed.mp4")
# Two segments of 5 % of 10 s each.
awk -v d="$duration" 'BEGIN { exit !(d > 0.85 && d < 1.25) }' || fail "trimmed.mp4 lasts $duration s, not about 1 s"

# The File menu open: Right goes to the next menu, and the playhead stays.
before=$(last_position)
w=$(window_named '^Kestrana$')
xdotool windowfocus --sync "$w"
xdotool mousemove --window "$w" 18 10 click 1
wait_for 30 "the File menu" log_has "menu File shown"
shown=$(log_count "shown")
xdotool key Right
wait_for 30 "the next menu" bash -c "[ \$(grep -cF shown '$log') -gt $shown ]"
grep "shown" "$log" | tail -1 | grep -qv "menu File shown" || fail "Right did not move to the next menu"
shot "4-next-menu"
sleep 1
[ "$(last_position)" = "$before" ] || fail "Right moved the playhead from $before to $(last_position) while a menu was open"
xdotool key Escape; sleep 0.3; xdotool key Escape

# Ctrl+Q: exit status 0, no child left behind.
children=$(pgrep -P "$app" || true)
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
for child in $children; do
    ! kill -0 "$child" 2>/dev/null || fail "child process $child is still running"
done
! pgrep -f -- "$out/" >/dev/null || fail "a process working on the test's files is still running"
echo "PASS: trimmed.mp4 lasts $duration s; menus took the arrow keys; exit status 0; $((SECONDS - started)) s"
[ -n "${KESTRANA_GUI_KEEP:-}" ] || rm -rf "$out"
