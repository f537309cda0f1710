#!/bin/bash
# How fast ffmpeg's pictures of a file the player cannot show can follow a playing playhead: a generated
# 20 s 1920x1080 4:2:2 H.264 (libx264 defaults, a keyframe every 10 s), scaled to a 984x560 preview.
# - one picture per decode, the newest wish winning (what the still preview does for a moved playhead):
#   pictures per second, from decodes at 12 places across the clip;
# - one decode going on from the playhead (what Play uses), unpaced: pictures per second, the time to its
#   first picture from mid-GOP, and with `realtime` pacing how late its last picture of 3 s comes.
# Medians of 3. Pin it, e.g. `taskset -c 8-11 bench/still_play_rate.sh`, and give the load beside it.
#   bench/still_play_rate.sh [work-folder]
set -euo pipefail
work=${1:-$(mktemp -d)}
mkdir -p "$work"
src="$work/camera-422-1080p.mp4"
[ -f "$src" ] || ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -f lavfi -i sine -t 20 \
    -c:v libx264 -pix_fmt yuv422p -c:a aac "$src"
fit="scale=w='max(1,min(984,trunc(560*dar)))':h='max(1,min(560,trunc(984/dar)))',setsar=1"
now() { date +%s.%N; }
median() { sort -g | sed -n 2p; }
uptime

singles() {
    local t0 t1
    t0=$(now)
    for at in 0.5 2.1 3.7 5.3 6.9 8.5 10.1 11.7 13.3 14.9 16.5 18.1; do
        ffmpeg -v error -ss "$at" -i "$src" -map 0:v:0 -frames:v 1 -vf "$fit" -f image2pipe -c:v ppm pipe:1 \
            >/dev/null
    done
    t1=$(now)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f\n", 12 / (b - a) }'
}
echo "one picture per decode: $(for _ in 1 2 3; do singles; done | median) pictures/s"

# Reads the PPM stream; prints the time to the first picture, the pictures and the whole time.
cat >"$work/read_stream.py" <<'EOF'
import subprocess, sys, time
t0 = time.time()
p = subprocess.Popen(sys.argv[1:], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
buf, n, first, size = b"", 0, None, None
while True:
    d = p.stdout.read(1 << 16)
    if not d:
        break
    buf += d
    while True:
        if size is None:
            parts = buf.split(b"\n", 3)
            if len(parts) < 4:
                break
            w, h = map(int, parts[1].split())
            size = len(parts[0]) + len(parts[1]) + len(parts[2]) + 3 + w * h * 3
        if len(buf) < size:
            break
        buf, n = buf[size:], n + 1
        first = first if first is not None else time.time() - t0
print("%.3f %d %.3f" % (first, n, time.time() - t0))
EOF
free_run() { python3 "$work/read_stream.py" ffmpeg -v error -ss 5 -i "$src" -map 0:v:0 -t 10 -vf "$fit" \
    -f image2pipe -c:v ppm pipe:1 | awk '{ printf "%.1f\n", $2 / ($3 - $1) }'; }
echo "one decode going on, unpaced: $(for _ in 1 2 3; do free_run; done | median) pictures/s"
first() { python3 "$work/read_stream.py" ffmpeg -v error -ss 9.8 -i "$src" -map 0:v:0 -t 3 \
    -vf "$fit,realtime" -f image2pipe -c:v ppm pipe:1; }
runs=$(for _ in 1 2 3; do first; done)
echo "paced from 9.8 s (mid-GOP): first picture $(echo "$runs" | cut -d' ' -f1 | median) s;" \
    "75 pictures, the last $(echo "$runs" | awk '{ printf "%.3f\n", $3 - $1 - 74 / 25 }' | median) s" \
    "after its time counted from the first"
