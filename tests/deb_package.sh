#!/usr/bin/env bash
# `cpack -G DEB` makes a package whose Depends name what the program needs at run time.
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/kestrana_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in ffmpeg webp libqt6core6 libqt6widgets6 libqt6multimedia6 libqt6multimediawidgets6 \
               gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-libav; do
    grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || { echo "Depends lacks $package"; exit 1; }
done
dpkg-deb -c "$deb" >"$out/contents"
for file in ./usr/bin/kestrana ./usr/share/applications/org.kestrana.Kestrana.desktop \
            ./usr/share/kestrana/help/index.html ./usr/share/icons/hicolor/48x48/apps/org.kestrana.Kestrana.png; do
    grep -q " $file\$" "$out/contents" || { echo "the package lacks $file"; exit 1; }
done
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
