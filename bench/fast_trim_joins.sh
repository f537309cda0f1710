#!/bin/bash
# How Fast Trim's joins lay the pictures: for each rate, a generated 60 s clip (H.264 + AAC, a keyframe every
# 2 s) cut into ten segments that start and end between keyframes, then every picture's length in the output
# read from its packets. Prints the nominal picture length, the pictures that differ from it (the joins),
# and how far the picture and the sound end from the sum of the segments.
#   bench/fast_trim_joins.sh build/src/kestrana [work-folder]
set -euo pipefail
kestrana=${1:?the kestrana program}
work=${2:-$(mktemp -d)}
mkdir -p "$work"
for rate in 25 30000/1001 30 60; do
    clip="$work/clip_${rate//\//_}.mp4"
    [ -f "$clip" ] || ffmpeg -v error -y -f lavfi -i "testsrc2=size=640x360:rate=$rate:duration=60" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=60" -pix_fmt yuv420p -c:v libx264 \
        -preset veryfast -g "$(awk "BEGIN{printf \"%d\", 2*$rate+0.5}")" -sc_threshold 0 -bf 2 -c:a aac "$clip"
    # Ten segments of 3.3 s, each starting 0.7 s after a keyframe: a head, copied middles and a tail each.
    csv="$work/segments_${rate//\//_}.csv"
    : > "$csv"
    for k in 0 1 2 3 4 5 6 7 8 9; do
        awk -v k="$k" 'BEGIN{printf "%.6f,%.6f,\n", 6*k+0.7, 6*k+4.0}' >> "$csv"
    done
    out="$work/fast_${rate//\//_}.mp4"
    rm -f "$out"
    "$kestrana" --cut "$clip" --segments "$csv" --output "$out" --fast > "$work/log_${rate//\//_}.txt" 2>&1
    ffprobe -v error -select_streams v:0 -show_entries stream=time_base -of csv=p=0 "$out" > "$work/tb.txt"
    ffprobe -v error -select_streams v:0 -show_entries packet=pts,duration -of csv=p=0 "$out" |
        sort -t, -k1,1n > "$work/packets.txt"
    sound=$(ffprobe -v error -select_streams a:0 -show_entries stream=duration -of csv=p=0 "$out")
    awk -F, -v tb="$(cat "$work/tb.txt")" -v rate="$rate" -v sound="$sound" '
        BEGIN { split(tb, t, "/"); unit = t[1] / t[2]; split(rate, r, "/"); fps = r[1] / (r[2] ? r[2] : 1) }
        { pts[NR] = $1 }
        END {
            n = NR
            nominal = 1 / fps / unit
            for (i = 1; i < n; ++i) {
                d = pts[i + 1] - pts[i]
                if (d - nominal > 0.5 || nominal - d > 0.5) { odd++; list = list sprintf(" %d:%+.2fms", i, (d - nominal) * unit * 1000) }
            }
            picture = (pts[n] - pts[1]) * unit + 1 / fps
            printf "%s fps: %d pictures, nominal %.1f ticks of %s; %d pictures off nominal:%s\n", rate, n, nominal, tb, odd, list
            printf "   picture span %.4f s for %d pictures (%.4f s at the nominal rate), sound %.4f s\n", picture, n, n / fps, sound
        }' "$work/packets.txt"
done
