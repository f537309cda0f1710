#!/bin/bash
# What reading a cut's subtitle lines from the source's start costs: a generated 10-minute 1280x720 Matroska
# (H.264 at about 6 Mb/s, AAC, a SubRip track with a line shown from 5 s to 595 s), its lines of a cut at
# 590-595 s read as the exports read them (from the start, copied and clipped), against a read from 10 s
# before the cut (which misses that line). Prints the file's size and the best of three runs of each.
#   bench/subtitle_read.sh [work-folder]
set -euo pipefail
work=${1:-$(mktemp -d)}
mkdir -p "$work"
src="$work/long.mkv"
if [ ! -f "$src" ]; then
    printf '1\n00:00:05,000 --> 00:09:55,000\nLong\n\n2\n00:09:51,000 --> 00:09:52,000\nLate\n' > "$work/lines.srt"
    ffmpeg -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=600" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=600" -i "$work/lines.srt" \
        -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -b:v 6M -g 50 -c:a aac -c:s copy "$src"
fi
clip="noise=drop='lte((pts+duration)*tb\\,590)+gte(pts*tb\\,595)',setts=pts='max(PTS\\,590/TB)-590/TB':dts='max(PTS\\,590/TB)-590/TB':duration='min(PTS+DURATION\\,595/TB)-max(PTS\\,590/TB)'"
best() {
    local best=999
    for _ in 1 2 3; do
        local t0 t1
        t0=$(date +%s.%N)
        "$@"
        t1=$(date +%s.%N)
        best=$(awk -v a="$best" -v b="$(awk -v x="$t0" -v y="$t1" 'BEGIN{print y-x}')" 'BEGIN{print (b<a)?b:a}')
    done
    echo "$best"
}
from_start=$(best ffmpeg -v error -y -t 595 -i "$src" -map 0:2 -c:s copy -bsf:s "$clip" "$work/start.mkv")
lead=$(best ffmpeg -v error -y -ss 580 -t 15 -i "$src" -map 0:2 -c:s copy "$work/lead.mkv")
echo "source: $(du -m "$src" | cut -f1) MB"
echo "read from the start: ${from_start} s, lines: $(ffprobe -v error -show_entries packet=pts_time -of csv=p=0 "$work/start.mkv" | tr '\n' ' ')"
echo "read from 10 s before: ${lead} s, lines: $(ffprobe -v error -show_entries packet=pts_time -of csv=p=0 "$work/lead.mkv" | tr '\n' ' ')"
