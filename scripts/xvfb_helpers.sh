# Shared by the demo scripts: finding windows and typing into them under Xvfb.
shot() { sleep "${2:-1}"; import -window root "$OUT/$1.png"; }
# Without a window manager the keyboard focus is not handed back when a dialog closes: focus first.
find_window() {
    local w=""
    for _ in $(seq 150); do
        w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1 || true)
        [ -n "$w" ] && break
        sleep 0.2
    done
    echo "$w"
}
keys() { local w; w=$(find_window "$1"); shift; xdotool windowfocus "$w"; sleep 0.3; xdotool key "$@"; }
