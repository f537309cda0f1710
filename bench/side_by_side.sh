#!/usr/bin/env bash
# Kestrana beside the bare command or a common player on the same files, in one run:
#   first picture  launch to a non-black preview under Xvfb (bench_first_picture), against ffplay
#   strip          the thumbnail chain to its last cell, against one bare ffmpeg making the same frames
#   memory         resident memory with the strip full, against ffplay showing the same file
#   Fast Trim      three segments of a 10-minute 1080p clip, against `ffmpeg -ss -to -c copy` of the same spans
# Every program runs pinned to the same cores (CORES, default 0-3): the machine may be shared.
#   bench/side_by_side.sh [build folder]     (needs xvfb, ffmpeg/ffplay)
#   ONLY=fast bench/side_by_side.sh           (the Fast Trim line alone; ONLY=screen the first two lines)
# The clips are made once in $BENCH_MEDIA (default /tmp/kestrana-bench) and kept for the next run.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
cores=${CORES:-0-3}
media=${BENCH_MEDIA:-/tmp/kestrana-bench}
pin() { taskset -c "$cores" "$@"; }
mkdir -p "$media"
film="$media/film.mp4"
ten="$media/ten.mp4"
[ -f "$film" ] || pin ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=60 \
    -f lavfi -i sine=frequency=440:duration=60 -pix_fmt yuv420p -c:v libx264 -preset veryfast -g 50 \
    -c:a aac "$film"
[ -f "$ten" ] || pin ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=600 \
    -f lavfi -i sine=frequency=440:sample_rate=48000:duration=600 -pix_fmt yuv420p -c:v libx264 \
    -preset veryfast -g 50 -keyint_min 50 -sc_threshold 0 -c:a aac "$ten"

now() { date +%s.%N; }
# The first picture is watched by bench_first_picture, which reads the screen from the X server every few
# milliseconds (a screenshot tool takes a tenth of a second a look) and tells whether the picture stays.
watch_core=${WATCH_CORES:-}
watch() {
    if [ -n "$watch_core" ]; then
        taskset -c "$watch_core" "$build/bench_first_picture" "$@"
    else
        "$build/bench_first_picture" "$@"
    fi
}

run_screen() {
    export HOME="$media/home"
    rm -rf "$HOME"
    mkdir -p "$HOME"
    export SDL_AUDIODRIVER=dummy
    # A desktop session's runtime folder, kept from run to run as a user's is. Without one, PulseAudio's
    # client makes a folder in /tmp under a name drawn from the same sequence each time, and walks past
    # every one it made before: thousands of mkdir calls on a machine that has run this often.
    export XDG_RUNTIME_DIR="$media/runtime"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    # GStreamer's plugin registry as a user has it after the first start: building it anew takes a second.
    export GST_REGISTRY="$media/gst-registry.bin"
    [ -f "$GST_REGISTRY" ] || gst-inspect-1.0 >/dev/null 2>&1 || true
    # Inside the preview of the window (80 % of the screen, centred, with no window manager) and inside
    # ffplay's window at 0,0; the window's own grey must not count as a picture.
    local area="400x200+400+250"
    # Kestrana held 12 s (the preparation and the strip end well within this on the 60 s clip), ffplay 5 s.
    local k p
    k=$(watch "$area" 12 taskset -c "$cores" "$build/kestrana" "$film" 2>/dev/null)
    p=$(watch "$area" 5 taskset -c "$cores" ffplay -loglevel quiet -an -left 0 -top 0 "$film" 2>/dev/null)
    k_first=$(echo "$k" | awk '{ print $2 }')
    k_black=$(echo "$k" | awk '{ print $4 }')
    k_rss=$(echo "$k" | awk '{ print $6 }')
    p_first=$(echo "$p" | awk '{ print $2 }')
    p_rss=$(echo "$p" | awk '{ print $6 }')
    echo "$k_first $k_rss $p_first $p_rss $k_black" >"$media/screen.txt"
}
# The screen's part runs in this script again under Xvfb (a function does not pass through xvfb-run).
if [ "${2:-}" = "--screen" ]; then
    run_screen
    exit 0
fi

only=${ONLY:-}
echo "pinned to cores $cores (taskset); $(nproc) cores on this machine; load now: $(cut -d' ' -f1-3 /proc/loadavg)"
k_first=- k_rss=- p_first=- p_rss=- k_black=- strip_line=- fast_line=- fast_s=- copy_s=-
if [ "$only" != fast ]; then
    xvfb-run -a -s "-screen 0 1400x900x24 -br" "$0" "$build" --screen
    read -r k_first k_rss p_first p_rss k_black <"$media/screen.txt"
    strip_line=$(QT_QPA_PLATFORM=offscreen pin "$build/bench_strip" "$film" 1300 2>/dev/null | grep '^strip:')
fi
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 > 0 && a + 0 > 0) printf "%.1fx", a / b; else print "-" }'; }

if [ "$only" != screen ]; then
fast_line=$(QT_QPA_PLATFORM=offscreen pin "$build/bench_fast_cut" "$ten" fast 2>/dev/null | grep '^Fast Trim:')
fast_s=$(echo "$fast_line" | awk '{ print $3 }')
# The same three spans copied bare and joined, as one would by hand.
copy_start=$(now)
list="$media/copy_list.txt"
: >"$list"
n=0
for span in "330.52 345.36" "400.28 401.52" "500.0 510.72"; do
    set -- $span
    pin ffmpeg -v error -y -ss "$1" -to "$2" -i "$ten" -c copy "$media/copy_$n.mp4"
    echo "file '$media/copy_$n.mp4'" >>"$list"
    n=$((n + 1))
done
pin ffmpeg -v error -y -f concat -safe 0 -i "$list" -c copy "$media/copy_joined.mp4"
copy_s=$(awk -v a="$(now)" -v b="$copy_start" 'BEGIN { printf "%.2f", a - b }')
fi

strip_s=$(echo "$strip_line" | sed -E 's/.* in ([0-9.]+) s;.*/\1/')
bare_s=$(echo "$strip_line" | sed -E 's/.*same frames: ([0-9.]+) s;.*/\1/')
printf '\n%-46s %-10s %-22s %s\n' "what" "Kestrana" "reference" "ratio"
printf '%-46s %-10s %-22s %s\n' "first picture, 60 s 1080p (launch to preview)" "$k_first s" "ffplay $p_first s" \
    "$(ratio "$k_first" "$p_first")"
printf '%-46s %-10s %-22s %s\n' "thumbnail strip, 60 s 1080p, 1300 px" "$strip_s s" "one ffmpeg $bare_s s" \
    "$(ratio "$strip_s" "$bare_s")"
printf '%-46s %-10s %-22s %s\n' "memory, 60 s 1080p open, strip full (RSS)" "$k_rss MB" "ffplay $p_rss MB" \
    "$(ratio "$k_rss" "$p_rss")"
printf '%-46s %-10s %-22s %s\n' "Fast Trim, 3 spans of 10-min 1080p" "$fast_s s" "-c copy + join $copy_s s" \
    "$(ratio "$fast_s" "$copy_s")"
echo "(ffplay plays the file, Kestrana shows it paused; after its first picture Kestrana's preview was black"
echo " again for at most $k_black s; the strip is timed from the start of its chain)"
