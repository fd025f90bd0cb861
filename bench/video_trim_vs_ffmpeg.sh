#!/usr/bin/env bash
# Exporting 40 s of a 60 s 1080p30 recording with two sound tracks: ours
# (`video_trim`, as the video editor's Save of a trim) against
#   ffmpeg -ss 10 -to 50 -i rec.mp4 -c:v libx264 -preset fast -crf 18 \
#          -color_primaries bt709 -color_trc bt709 -colorspace bt709 \
#          -color_range tv -c:a aac -b:a 160k
# at the same preset, quality, colour tags and sound bit rate (ours tags the
# pictures BT.709, 22 bytes a file, and keeps the recording's 160 kbit/s a
# sound track; ffmpeg's default would give a mono track about 69),
# both as whole processes, in interleaved rounds. Prints the machine's load
# before and after, each side's median wall time and CPU time (user + system
# of all threads), its file's size and the size of its pictures alone, the
# per-round ratios ours / ffmpeg and their medians, and whether the targets
# hold: at most 1.1 × ffmpeg's wall time, at most its file size. On a shared
# machine the rounds spread: give more of them.
#   bench/video_trim_vs_ffmpeg.sh [BUILD_DIR] [ROUNDS] [MOVIE]   (default: build, 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-3}
bench="$build/bench/video_trim"
[ -x "$bench" ] || { echo "build the benchmarks first (VEXLIN_BUILD_TESTS=ON): $bench" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is missing (bash scripts/setup.sh --test)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=bench/rounds.sh
. "$root/bench/rounds.sh"

# The preset and quality (CRF) our export encodes with.
preset=fast
crf=18
sound_rate=160k
movie=${3:-}
if [ -z "$movie" ]; then
    movie="$work/rec.mp4"
    echo "making a 60 s 1080p30 recording with two sound tracks…"
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=s=1920x1080:r=30:d=60" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=60" \
        -f lavfi -i "sine=frequency=660:sample_rate=48000:duration=60" \
        -map 0:v -map 1:a -map 2:a -c:v libx264 -preset veryfast -g 60 -pix_fmt yuv420p \
        -c:a aac -movflags +faststart "$movie"
fi

ours() { rm -rf "$work/ours"; mkdir -p "$work/ours"; "$bench" "$movie" "$work/ours" 10 50; }
theirs() {
    ffmpeg -hide_banner -loglevel error -y -ss 10 -to 50 -i "$movie" -map 0 -c:v libx264 \
        -preset $preset -crf $crf -color_primaries bt709 -color_trc bt709 -colorspace bt709 \
        -color_range tv -c:a aac -b:a $sound_rate "$work/theirs.mp4"
}
# The bytes of a movie's pictures alone.
picture_bytes() {
    ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 "$1" |
        awk '{ s += $1 } END { print s }'
}

interleave "$rounds" ffmpeg
ours_file=$(ls "$work"/ours/*.mp4)
ours_size=$(stat -c %s "$ours_file")
theirs_size=$(stat -c %s "$work/theirs.mp4")
size_ratio=$(echo "$ours_size / $theirs_size" | bc -l)
printf '%-8s %10s %10s %12s %14s\n' side "wall (s)" "CPU (s)" "size (B)" "pictures (B)"
printf '%-8s %10.2f %10.2f %12d %14d\n' ours "$ours_wall" "$ours_cpu" "$ours_size" \
    "$(picture_bytes "$ours_file")"
printf '%-8s %10.2f %10.2f %12d %14d\n' ffmpeg "$theirs_wall" "$theirs_cpu" "$theirs_size" \
    "$(picture_bytes "$work/theirs.mp4")"
printf 'wall ratio %.2f (target ≤ 1.10): %s\n' "$wall_ratio" \
    "$(echo "$wall_ratio <= 1.10" | bc -l | sed 's/1/holds/;s/0/missed/')"
printf 'size ratio %.3f (target ≤ 1.000): %s\n' "$size_ratio" \
    "$(echo "$size_ratio <= 1.0" | bc -l | sed 's/1/holds/;s/0/missed/')"
