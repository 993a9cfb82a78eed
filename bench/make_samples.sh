#!/usr/bin/env bash
# Makes the two large files that bench/compare.sh is run on, with ffmpeg:
#   large-frames.mp4  about 1 GB: 12.5 s of 1080p H.264 at 25 fps, lossless
#                     over a noisy picture, so every frame is about 3 MB, and
#                     a mono AAC track beside it.
#   many-samples.mp4  90 minutes of 160x120 H.264 at 25 fps with B-frames
#                     (135,000 samples) and mono AAC at 48 kHz (253,125
#                     samples of 1024): about 388,000 small samples.
# The files are not committed; they take a few minutes to make.
#
#   bench/make_samples.sh DIR
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed (apt-get install -y ffmpeg)" >&2; exit 1; }
dir=$1
mkdir -p "$dir"

ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i "testsrc2=size=1920x1080:rate=25,noise=alls=60:allf=t+u" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" \
  -t 12.5 -map 0 -map 1 \
  -c:v libx264 -preset ultrafast -qp 0 -pix_fmt yuv420p \
  -c:a aac -b:a 128k -ac 1 \
  "$dir/large-frames.mp4"

ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i "testsrc2=size=160x120:rate=25" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" \
  -t 5400 -map 0 -map 1 \
  -c:v libx264 -preset veryfast -crf 35 -g 250 -bf 2 \
  -c:a aac -b:a 32k -ac 1 \
  "$dir/many-samples.mp4"

ls -l "$dir/large-frames.mp4" "$dir/many-samples.mp4"
