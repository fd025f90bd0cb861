#!/usr/bin/env bash
# Times a full-screen screenshot from the hot key to the PNG file on disk, at
# 1920×1080 and 3840×2160, next to ImageMagick's `import -window root`, maim
# and scrot writing the same screen to a PNG, each at its defaults and at its
# zlib level 1 setting, on one private X server per size (scripts/x11-rig.sh)
# with a sound server of its own (tests/x11/with-pulse.sh: the capture sound
# plays) showing the busy desktop of bench/BusyScreen.h. The sides run
# interleaved (ours, then each tool, round after round); prints median wall
# and CPU times, the per-round ratios to ours and the file sizes.
#
#   bench/hotkey_to_file.sh [--loaded] [BUILD_DIR] [ROUNDS]  (default: build, 9 rounds)
#
# --loaded: the same rounds with twice as many busy loops as the machine has
# cores running all along (started a few seconds before the first size, ended
# with the script), and the aim for a loaded machine; the load average is
# printed with each size's figures.
#
# Our time: from the key press (sent through XTest by bench/hotkey_timer) to
# the moment the file is in the save folder (it appears there complete, under
# its final name, which the timer hears through inotify); our CPU: all the
# running program spent on the press, the clipboard copy and sound included,
# from the scheduler's account of each thread (exact, where whole-process
# figures count 10 ms clock ticks).
# Theirs: the whole command, from start to exit, and its CPU. The program runs
# with saving on and the other settings at their defaults (clipboard copy and
# capture sound on).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = --inside ]; then
    # On the rig: the program, the timer, the wallpaper, the rounds, the size.
    app=$2
    timer=$3
    wallpaper=$4
    runs=$5
    size=$6
    scratch=$VEXLIN_RIG_HOME
    shots=$scratch/shots
    others=$scratch/others
    mkdir -p "$shots" "$others"
    echo "saveFolderBookmark=$shots" >>"$XDG_CONFIG_HOME/Vexlin/VexlinCapture.conf"
    # display sets the root background and leaves it; its status is 1 all the same.
    display -window root "$wallpaper" || true

    # The coordinator's trace says when the hot keys are registered.
    VEXLIN_TRACE_COORDINATOR=1 "$app" >"$scratch/app.log" 2>&1 &
    pid=$!
    trap 'kill -TERM $pid 2>/dev/null || true; wait $pid 2>/dev/null || true' EXIT
    for _ in $(seq 1 200); do
        grep -q "hotkeys conflicts=" "$scratch/app.log" && break
        [ -d /proc/$pid ] || { echo "the program ended: $(cat "$scratch/app.log")"; exit 1; }
        sleep 0.05
    done
    grep -q "hotkeys conflicts=$" "$scratch/app.log" || { echo "hot keys not registered" >&2; exit 1; }

    # Interleaved rounds after one untimed round (which warms up the
    # encoder's threads, the sound and the clipboard, and the tools' files).
    o=$others
    "$timer" "$shots" "$runs" "$pid" "$scratch/times.tsv" Shift_L Alt_L Super_L 3 \
        -- "import -window root (defaults)" import -silent -window root "$o/import.png" \
        -- "import -window root, zlib level 1" import -silent -window root \
        -define png:compression-level=1 "$o/import-1.png" \
        -- "maim (defaults: -m 7)" maim "$o/maim.png" \
        -- "maim -m 2 (zlib level 1)" maim -m 2 "$o/maim-2.png" \
        -- "scrot (defaults: -q 75)" scrot -o "$o/scrot.png" \
        -- "scrot -q 80 (zlib level 1)" scrot -q 80 -o "$o/scrot-80.png" \
        >"$scratch/table.txt" || { echo "the timer failed" >&2; exit 1; }
    ours_file=$(compgen -G "$shots/*.png" | head -n1)
    # The capture sound is part of our CPU: it must have had a server to play on.
    if grep -q "pa_context_connect" "$scratch/app.log"; then
        echo "the sound server was not reached: $(grep pa_context_connect "$scratch/app.log" | head -n1)" >&2
        exit 1
    fi

    bytes() { stat -c %s "$1"; }
    echo "== $size, $(nproc) cores"
    cat "$scratch/table.txt"
    echo
    printf '%-24s %12s\n' "PNG" "bytes"
    printf '%-24s %12d\n' "ours" "$(bytes "$ours_file")"
    for f in import.png import-1.png maim.png maim-2.png scrot.png scrot-80.png; do
        printf '%-24s %12d\n' "$f" "$(bytes "$o/$f")"
    done
    # The fastest other side, by the median of its per-round ratios to ours.
    fastest=$(tail -n +2 "$scratch/times.tsv" | sort -t$'\t' -k4 -g | head -n1)
    awk -F'\t' -v line="$fastest" -v os="$(bytes "$ours_file")" \
        -v is="$(bytes "$o/import.png")" 'BEGIN {
        split(line, f, "\t")
        printf "ours / fastest other (%s): %.2f of its time; PNG %.3fx ImageMagick'"'"'s size\n", f[1], 1 / f[4], os / is
    }'
    # The aim, against `scrot -o` at its defaults: at most 0.2 of its wall time
    # on a quiet machine (0.5 on one loaded to twice its cores) and 0.35 of its
    # CPU time, from the medians of the per-round ratios.
    load=$(cut -d' ' -f1 /proc/loadavg)
    awk -F'\t' -v load="$load" -v cores="$(nproc)" -v busy="${BENCH_BUSY_LOOPS:-0}" '$1 ~ /^scrot \(defaults/ {
        wall = 1 / $4; cpu = 1 / $5; quiet = busy == 0 && load < cores / 2
        if (busy > 0) printf "loaded run: %d busy loops on %d cores\n", busy, cores
        limit = quiet ? 0.2 : 0.5
        printf "ours / scrot -o: %.2f of its wall time, %.2f of its CPU time (load %s on %d cores)\n", wall, cpu, load, cores
        printf "target (wall <= %.1f of scrot'"'"'s on a %s machine, CPU <= 0.35 of its): %s\n",
            limit, quiet ? "quiet" : "loaded", (wall <= limit && cpu <= 0.35) ? "met" : "NOT met"
    }' "$scratch/times.tsv"
    # The picture is the desktop: the wallpaper, pixel for pixel. The other
    # tools' pictures are compared with it too; theirs may hold the card our
    # previous shot left on the screen, which ours leaves out.
    d=$(compare -metric AE "$ours_file" "$wallpaper" null: 2>&1 || true)
    echo "pixels of ours differing from the wallpaper: $d"
    d=$(compare -metric AE "$o/import.png" "$wallpaper" null: 2>&1 || true)
    echo "pixels of import's differing from the wallpaper: $d"
    exit 0
fi

loaded=0
if [ "${1:-}" = --loaded ]; then
    loaded=1
    shift
fi
build=${1:-$root/build}
rounds=${2:-9}
app=$build/vexlin-capture
encode=$build/bench/image_encode
timer=$build/bench/hotkey_timer
for program in "$app" "$encode" "$timer"; do
    [ -x "$program" ] || { echo "build first (VEXLIN_BUILD_TESTS=ON): $program" >&2; exit 1; }
done
for command in import maim scrot; do
    command -v "$command" >/dev/null || { echo "$command is missing (bash scripts/setup.sh --test)" >&2; exit 1; }
done

tmp=$(mktemp -d /tmp/vexlin-bench-XXXXXX)
busy=()
finish() {
    for pid in ${busy[@]+"${busy[@]}"}; do kill "$pid" 2>/dev/null || true; done
    for pid in ${busy[@]+"${busy[@]}"}; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$tmp"
}
trap finish EXIT
for size in 1920x1080 3840x2160; do
    QT_QPA_PLATFORM=offscreen "$encode" --write-image="$tmp/busy.ppm" "${size%x*}" "${size#*x}" 2>/dev/null
    convert "$tmp/busy.ppm" "$tmp/busy-$size.png"
done
printf "[General]\nhasCompletedOnboarding=true\nsaveToDisk=true\n${BENCH_EXTRA:-}" >"$tmp/bench.conf"

if [ "$loaded" = 1 ]; then
    for _ in $(seq 1 $((2 * $(nproc)))); do
        bash -c 'while :; do :; done' &
        busy+=($!)
    done
    export BENCH_BUSY_LOOPS=${#busy[@]}
    # The loops take their share of the cores before the first round.
    sleep 5
fi
# What new memory costs now: on a virtual machine it moves the figures below.
"$encode" --fresh-pages
echo
for size in 1920x1080 3840x2160; do
    bash "$root/scripts/x11-rig.sh" --screens "$size" --settings "$tmp/bench.conf" -- \
        bash "$root/tests/x11/with-pulse.sh" \
        bash "$0" --inside "$app" "$timer" "$tmp/busy-$size.png" "$rounds" "$size"
    echo
done
