#!/usr/bin/env bash
# Opens an mp4 and an MPEG-PS .mpg under Xvfb and screenshots each one paused after loading; prints the
# mean colour of the video area (black: no frame drawn). Screenshots go to $OUT (default /tmp/kestrana-paused).
# Needs xvfb, imagemagick. Run inside: xvfb-run -a -s "-screen 0 1400x900x24" scripts/shot_paused_frame.sh
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
OUT=${OUT:-/tmp/kestrana-paused}
rm -rf "$OUT"; mkdir -p "$OUT/home"
export HOME="$OUT/home"
ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480:rate=25:duration=10 \
    -f lavfi -i "sine=frequency=220:duration=10" -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
    -c:a aac -shortest "$OUT/clip.mp4"
ffmpeg -v error -y -i "$OUT/clip.mp4" -target ntsc-dvd "$OUT/clip.mpg"
for kind in mp4 mpg; do
    "$here/build/kestrana" "$OUT/clip.$kind" & app=$!
    sleep 6
    import -window root "$OUT/paused-$kind.png"
    kill "$app"; wait "$app" || true
    echo "$kind: video area mean $(convert "$OUT/paused-$kind.png" -crop 800x380+10+58 -resize 1x1 \
        -format '%[pixel:p{0,0}]' info:)"
done
