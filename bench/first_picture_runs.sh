#!/usr/bin/env bash
# The first picture of Kestrana and of ffplay on the same files, taken in turns (one Kestrana launch, then
# one ffplay launch, and again) so that both see the same load, with the median of the runs of each:
#   bench/first_picture_runs.sh [build folder] file...
#   RUNS=3 CORES=8-11 LOAD=4 bench/first_picture_runs.sh build /tmp/film.mp4
# HOLD=s watches Kestrana's picture that long after it came (default 4) for a black gap.
# BEFORE=folder also runs the kestrana built there in each turn (an older build, for a before and after).
# LOAD=n keeps n busy loops running on cores outside CORES for the whole measurement (added load).
# Prints each run (file, Kestrana s, its longest black after, ffplay s, load, the older build's s), then the
# medians per file and the ratios to ffplay's.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
shift || true
runs=${RUNS:-3}
cores=${CORES:-8-11}
load=${LOAD:-0}
media=${BENCH_MEDIA:-/tmp/kestrana-first-picture}

if [ "${FIRST_PICTURE_SCREEN:-}" = 1 ]; then
    export HOME="$media/home"
    export SDL_AUDIODRIVER=dummy
    # A desktop session's runtime folder, kept from run to run as a user's is. Without one, PulseAudio's
    # client makes a folder in /tmp under a name drawn from the same sequence each time, and walks past
    # every one it made before: thousands of mkdir calls on a machine that has run this often.
    # NO_RUNTIME_DIR=1 leaves it unset, as the benchmark ran before.
    if [ "${NO_RUNTIME_DIR:-}" != 1 ]; then
        export XDG_RUNTIME_DIR="$media/runtime"
        mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    fi
    # GStreamer's plugin registry as a user has it after the first start: building it anew takes a second.
    export GST_REGISTRY="$media/gst-registry.bin"
    [ -f "$GST_REGISTRY" ] || gst-inspect-1.0 >/dev/null 2>&1 || true
    # Inside the window's preview (80 % of the screen, centred, no window manager) and inside ffplay's
    # window at 0,0, small enough for a 320×240 video; the window's own grey does not count as a picture.
    area="400x200+400+250"
    ffplay_area="160x120+40+40"
    for file in "$@"; do
        for ((i = 1; i <= runs; i++)); do
            rm -rf "$HOME"
            mkdir -p "$HOME"
            k=$("$build/bench_first_picture" "$area" "${HOLD:-4}" taskset -c "$cores" "$build/kestrana" "$file" 2>/dev/null)
            p=$("$build/bench_first_picture" "$ffplay_area" 1 taskset -c "$cores" ffplay -loglevel quiet -an -left 0 \
                -top 0 "$file" 2>/dev/null)
            before=-
            if [ -n "${BEFORE:-}" ]; then
                rm -rf "$HOME"
                mkdir -p "$HOME"
                before=$("$build/bench_first_picture" "$area" "${HOLD:-4}" taskset -c "$cores" "$BEFORE/kestrana" \
                    "$file" 2>/dev/null | awk '{ print $2 }')
            fi
            echo "run $file $(echo "$k" | awk '{ print $2, $4 }') $(echo "$p" | awk '{ print $2 }') \
$(cut -d' ' -f1 /proc/loadavg) $before"
        done
    done
    exit 0
fi

mkdir -p "$media"
busy=()
stop_busy() { for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap stop_busy EXIT
if [ "$load" -gt 0 ]; then
    # The added load runs on cores the measurement does not use.
    mine=" "
    for part in ${cores//,/ }; do
        for ((c = ${part%-*}; c <= ${part#*-}; c++)); do mine+="$c "; done
    done
    others=""
    for ((c = 0; c < $(nproc); c++)); do
        [[ "$mine" == *" $c "* ]] || others+="${others:+,}$c"
    done
    # LOAD_CORES=same puts them on the measured cores instead, as on a machine with more work than cores.
    [ "${LOAD_CORES:-}" = same ] && others=$cores
    for ((i = 0; i < load; i++)); do
        taskset -c "$others" bash -c 'while :; do :; done' &
        busy+=($!)
    done
fi
echo "pinned to cores $cores; $runs runs each, in turns; added busy loops: $load; load now: $(cut -d' ' -f1-3 /proc/loadavg)"
out=$(FIRST_PICTURE_SCREEN=1 xvfb-run -a -s "-screen 0 1400x900x24 -br" "$0" "$build" "$@")
echo "$out"
for file in "$@"; do
    echo "$out" | awk -v f="$file" '
        $1 == "run" && $2 == f { k[++n] = $3; b[n] = $4; p[n] = $5; l[n] = $6; o[n] = $7 }
        function median(a, n,   i, j, t, s) {
            for (i = 1; i <= n; i++) s[i] = a[i]
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (s[j] + 0 < s[i] + 0) { t = s[i]; s[i] = s[j]; s[j] = t }
            return s[int((n + 1) / 2)]
        }
        END {
            if (!n) exit
            mk = median(k, n); mp = median(p, n)
            printf "median %s: Kestrana %.3f s, ffplay %.3f s, ratio %.2f; black after %.3f s; load %s", f, mk, mp, mk / mp, median(b, n), median(l, n)
            if (o[1] != "-" && o[1] != "") printf "; before %.3f s, ratio %.2f", median(o, n), median(o, n) / mp
            printf "\n"
        }'
done
