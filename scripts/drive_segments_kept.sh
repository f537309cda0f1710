#!/usr/bin/env bash
# Marks survive a SIGKILL: the real program opens a generated clip, the keys mark 2 s to 4.04 s (Go to Time,
# I, Go to Time, O: the out-point keeps the frame at 4 s, which ends at 4.04 s), the program is killed with SIGKILL a second later, and a start without a file must
# open the same clip again with the same segment. Needs xvfb, xdotool. CTest runs it as gui_segments_kept:
#   xvfb-run -a -s "-screen 0 1400x900x24" scripts/drive_segments_kept.sh [build folder]
# Output goes to $OUT (default <build>/gui-segments-kept), kept on failure. Exit status 0 when restored.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build=$(cd "${1:-$here/build}" && pwd)
app_path=${KESTRANA:-$build/kestrana}
OUT=${OUT:-$build/gui-segments-kept}
rm -rf "$OUT"; mkdir -p "$OUT/home"
export HOME="$OUT/home" QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="kestrana.trace=true;qt.multimedia.*=false"
unset XDG_CONFIG_HOME XDG_DATA_HOME
log="$OUT/first.log"
app=""

fail() {
    echo "FAIL: $*"
    import -window root "$OUT/failure.png" 2>/dev/null || true
    echo "--- last lines of $log:"; tail -25 "$log" || true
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
count_grew() { [ "$(log_count "$1")" -gt "$2" ]; }
window_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1; }
have_window() { [ -n "$(window_named "$1")" ]; }
no_window() { [ -z "$(window_named "$1")" ]; }
focus() { local w; w=$(window_named "$1"); [ -n "$w" ] || fail "no window named $1"; xdotool windowfocus --sync "$w"; }
main='^Kestrana$'
go_to() {
    focus "$main"; xdotool key ctrl+g
    wait_for 30 "the Go to Time window" have_window '^Go to Time$'
    focus '^Go to Time$'
    xdotool type --delay 20 "$1"; xdotool key Return
    wait_for 30 "the Go to Time window to close" no_window '^Go to Time$'
}
press() {
    local before; before=$(log_count "segments ")
    focus "$main"; xdotool key "$1"
    wait_for 30 "the key $1 to change the segments" count_grew "segments " "$before"
}

for program in xdotool ffmpeg; do
    command -v $program >/dev/null || fail "$program is missing (scripts/bootstrap installs it)"
done
clip="$OUT/kept.mp4"
ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=10 -c:v libx264 -preset ultrafast \
    -pix_fmt yuv420p "$clip"

"$app_path" "$clip" >"$log" 2>&1 & app=$!
wait_for 60 "start-up" log_has "Kestrana is ready"
wait_for 120 "the clip to be prepared" log_has "Opened $clip"
wait_for 60 "the preparation's sheet to go" no_window '^Working$'
go_to 2
press i
go_to 4
press o
grep "segments " "$log" | tail -1 | grep -qx ".*segments 1" || fail "I and O made more than one segment"
# Well over the second a change may wait before it is written.
sleep 1.2
kill -9 "$app"; wait "$app" 2>/dev/null || true
app=""

log="$OUT/second.log"
"$app_path" >"$log" 2>&1 & app=$!
wait_for 60 "start-up after the kill" log_has "Kestrana is ready"
wait_for 120 "the clip to be opened again" log_has "Opened $clip"
log_has "opening $clip again" || fail "the start after the kill did not say it took the clip up again"
restored=$(grep -o "Restored .*" "$log" || true)
[ "$restored" = "Restored 1 segments of $clip: 2.000-4.040" ] || fail "restored: '${restored:-nothing}'"
import -window root "$OUT/restored.png" 2>/dev/null || true
kill -TERM "$app"; wait "$app" 2>/dev/null || true
app=""
# A clean end leaves no session: a third start opens nothing by itself.
log="$OUT/third.log"
"$app_path" >"$log" 2>&1 & app=$!
wait_for 60 "start-up after a clean end" log_has "Kestrana is ready"
sleep 2
log_has "Opened " && fail "a start after a clean end opened a video by itself"
kill -TERM "$app"; wait "$app" 2>/dev/null || true
app=""
echo "PASS: after SIGKILL the next start opened $clip with its segment 2.000-4.040 s"
[ -n "${KESTRANA_GUI_KEEP:-}" ] || rm -rf "$OUT"
