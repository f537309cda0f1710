#!/usr/bin/env bash
# First picture of a file the player cannot show (60 s 1080p H.264 4:2:2 with sound), from launch to a
# picture in the preview, under Xvfb; ffplay on the same file beside it. Kestrana's second figure is the
# moment its own player can take over from ffmpeg's pictures (the copy for playing is ready); the third, how
# many of the screenshots from the first picture until 2 s after that found the preview black.
#   bench/first_picture_unplayable.sh [build folder] [runs]     (needs xvfb, imagemagick, ffmpeg/ffplay)
# Every program runs pinned to the same cores (CORES, default 0-3). The clip is made once in $BENCH_MEDIA.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
runs=${2:-3}
cores=${CORES:-0-3}
media=${BENCH_MEDIA:-/tmp/kestrana-bench}
mkdir -p "$media"
film="$media/film-422.mp4"
[ -f "$film" ] || taskset -c "$cores" ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=60 \
    -f lavfi -i sine=frequency=440:duration=60 -pix_fmt yuv422p -c:v libx264 -preset veryfast -g 50 \
    -c:a aac "$film"

now() { date +%s.%N; }
# A picture (not black, not the window's or a sheet's flat grey) in the area "WxH+X+Y" of the screen.
pictured() {
    import -window root png:- 2>/dev/null \
        | convert png:- -crop "$1" -colorspace gray -format '%[fx:mean] %[fx:standard_deviation]' info: \
        | awk '{ exit !($1 > 0.08 && $2 > 0.08) }'
}
# Seconds from $2 until `$1` succeeds, or "timeout" after $3 s.
until_true() {
    local start=$2 limit=$3 t
    while :; do
        t=$(now)
        if eval "$1"; then
            awk -v a="$t" -v b="$start" 'BEGIN { printf "%.2f", a - b }'
            return
        fi
        awk -v a="$t" -v b="$start" -v l="$limit" 'BEGIN { exit !(a - b > l) }' && { echo timeout; return; }
        sleep 0.02
    done
}

run_screen() {
    export HOME="$media/home-422"
    export SDL_AUDIODRIVER=dummy
    export GST_REGISTRY="$media/gst-registry.bin"
    [ -f "$GST_REGISTRY" ] || gst-inspect-1.0 >/dev/null 2>&1 || true
    # The upper left of the preview (80 % of the screen, centred, no window manager), clear of a progress
    # sheet in its middle; ffplay's window at 0,0 covers it too.
    local area="300x140+170+190" start pid first copy work
    for _ in $(seq "$runs"); do
        rm -rf "$HOME"
        mkdir -p "$HOME"
        start=$(now)
        taskset -c "$cores" "$build/kestrana" "$film" >/dev/null 2>&1 &
        pid=$!
        first=$(until_true "pictured $area" "$start" 120)
        import -window root "$media/unplayable-first.png" # what was taken for the first picture
        # Then until 2 s after the copy for playing is ready (it is there and no conversion, its NTSC DVD
        # target, still runs): how often the preview was seen black while the player took over.
        work="$HOME/Documents/Kestrana"
        copy=timeout dark=0 ready=0
        while :; do
            t=$(now)
            mean=$(import -window root png:- 2>/dev/null | convert png:- -crop "$area" -format '%[fx:mean]' info:)
            awk -v m="$mean" 'BEGIN { exit !(m < 0.02) }' && dark=$((dark + 1))
            if [ "$ready" = 0 ] && [ -n "$(find "$work" -name 'film-422.mpg' -size +1M 2>/dev/null)" ] \
                && ! pgrep -f -- 'ntsc-dvd.*film-422' >/dev/null; then
                ready=$t
                copy=$(awk -v a="$t" -v b="$start" 'BEGIN { printf "%.2f", a - b }')
            fi
            [ "$ready" != 0 ] && awk -v a="$t" -v b="$ready" 'BEGIN { exit !(a - b > 2) }' && break
            awk -v a="$t" -v b="$start" 'BEGIN { exit !(a - b > 300) }' && break
        done
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        start=$(now)
        taskset -c "$cores" ffplay -loglevel quiet -an -left 0 -top 0 "$film" &
        pid=$!
        p_first=$(until_true "pictured $area" "$start" 60)
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        echo "$first $copy $p_first $dark" >>"$media/unplayable.txt"
        sleep 1
    done
}
if [ "${3:-}" = "--screen" ]; then
    run_screen
    exit 0
fi

echo "pinned to cores $cores; $(nproc) cores here; load now: $(cut -d' ' -f1-3 /proc/loadavg)"
rm -f "$media/unplayable.txt"
xvfb-run -a -s "-screen 0 1400x900x24 -br" "$0" "$build" "$runs" --screen
printf '%-6s %-15s %-12s %-22s %s\n' "run" "first picture" "copy ready" "black looks after it" "ffplay first picture"
n=0
while read -r first copy p_first dark; do
    n=$((n + 1))
    printf '%-6s %-15s %-12s %-22s %s\n' "$n" "$first s" "$copy s" "$dark" "$p_first s"
done <"$media/unplayable.txt"
median() { awk -v c="$1" '{ print $c }' "$media/unplayable.txt" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "medians: first picture $(median 1) s, copy ready $(median 2) s, ffplay $(median 3) s"
