#!/usr/bin/env bash
# A recording's start on the test rig's X server at 1920×1080 and 60 fps,
# without and with a 2 s countdown, first on a quiet machine, then beside 16
# busy loops (killed afterwards).
#   bench/recording_start.sh [BUILD_DIR] [ROUNDS]     (default: build, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-3}
cmake --build "$build" --target recording_start >/dev/null
run() {
    for countdown in 0 2; do
        for _ in $(seq "$rounds"); do
            bash scripts/x11-rig.sh --screens 1920x1080 -- "$build/bench/recording_start" \
                "$countdown" 4 60
        done
    done
}
echo "quiet:"
run
echo "beside 16 busy loops:"
loops=()
for _ in $(seq 16); do
    (while :; do :; done) &
    loops+=($!)
done
trap 'kill "${loops[@]}" 2>/dev/null || true' EXIT
run
