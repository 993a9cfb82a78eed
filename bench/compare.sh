#!/usr/bin/env bash
# Times ostrel-mp4 against the physical limit and the peer tools on one file:
#   frames    ostrel-mp4 frames FILE --summary      (ours: Open and every frame)
#   inproc    deliver_frames FILE                   (the same, the parser linked in:
#                                                    the plug-in's own delivery)
#   info      ostrel-mp4 info FILE                  (ours: Open alone, roughly)
#   cat       cat FILE >/dev/null                   (reading the same bytes)
#   ffmpeg    ffmpeg -i FILE -map 0 -c copy -f null -   (the peer doing the same job)
#   ffprobe   ffprobe -show_streams FILE            (the peer's open alone)
# The peers are left out when they are not installed. The file is read once
# untimed and every command runs once untimed, so all of them find the file
# and their own code in the page cache. Then RUNS rounds run the commands
# one after another, the order rotating each round, so load that comes and
# goes on the machine falls on all of them alike. Printed per command: the
# median wall time with the fastest and slowest run, the median peak
# resident memory, and the ratios to ours.
#
#   bench/compare.sh FILE
# Environment: RUNS (default 9); OSTREL_MP4, the command-line host (default
# build/ostrel-mp4 of this checkout); OSTREL_DELIVER, the in-process program
# (default build/bench/deliver_frames; left out when it is not built).
set -euo pipefail

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 FILE" >&2
  exit 2
fi
file=$1
runs=${RUNS:-9}
here=$(cd "$(dirname "$0")" && pwd)
ostrel=${OSTREL_MP4:-$here/../build/ostrel-mp4}
[ -x "$ostrel" ] || { echo "no command-line host at $ostrel (set OSTREL_MP4)" >&2; exit 1; }
deliver=${OSTREL_DELIVER:-$here/../build/bench/deliver_frames}
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed for the peak memory (apt-get install -y time)" >&2; exit 1; }

names=(frames info cat)
commands=("\"$ostrel\" frames \"\$file\" --summary" "\"$ostrel\" info \"\$file\"" "cat \"\$file\"")
if [ -x "$deliver" ]; then
  names+=(inproc)
  commands+=("\"$deliver\" \"\$file\"")
fi
if command -v ffmpeg >/dev/null; then
  names+=(ffmpeg)
  commands+=("ffmpeg -nostdin -v error -i \"\$file\" -map 0 -c copy -f null -")
fi
if command -v ffprobe >/dev/null; then
  names+=(ffprobe)
  commands+=("ffprobe -v error -show_streams \"\$file\"")
fi
count=${#names[@]}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run of command i: appends "seconds kilobytes" to its record.
run_one() {
  local i=$1
  local start end
  start=$EPOCHREALTIME
  if ! eval "/usr/bin/time -f %M -o \"$work/rss\" ${commands[$i]}" >/dev/null 2>"$work/err"; then
    echo "${names[$i]} failed:" >&2
    cat "$work/err" >&2
    exit 1
  fi
  end=$EPOCHREALTIME
  echo "$start $end $(tail -n 1 "$work/rss")" | awk '{ printf "%.6f %d\n", $2 - $1, $3 }' >>"$work/${names[$i]}"
}

echo "file: $file ($(stat -c %s "$file") bytes)"
echo "load average before: $(cut -d ' ' -f 1-3 /proc/loadavg) on $(nproc) cores"
cat "$file" >/dev/null
for ((i = 0; i < count; i++)); do
  run_one "$i"
  : >"$work/${names[$i]}"
done
for ((round = 0; round < runs; round++)); do
  for ((k = 0; k < count; k++)); do run_one $(((round + k) % count)); done
done
echo "load average after:  $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo "page cache warmed by an untimed read and one untimed run of each command; $runs interleaved runs each"
echo

# median, fastest and slowest seconds, median kilobytes of one record.
summary() {
  sort -n "$1" | awk '{ t[NR] = $1 } END { printf "%.6f %.6f %.6f ", (t[int((NR + 1) / 2)] + t[int(NR / 2) + 1]) / 2, t[1], t[NR] }'
  sort -n -k 2 "$1" | awk '{ m[NR] = $2 } END { printf "%d\n", (m[int((NR + 1) / 2)] + m[int(NR / 2) + 1]) / 2 }'
}

declare -A median memory
printf '%-8s %11s %21s %12s\n' command "median s" "fastest - slowest s" "peak RSS MB"
for name in "${names[@]}"; do
  read -r med fast slow kb <<<"$(summary "$work/$name")"
  median[$name]=$med
  memory[$name]=$kb
  printf '%-8s %11.4f %10.4f - %-8.4f %12.1f\n' "$name" "$med" "$fast" "$slow" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')"
done
echo

# ratio A B: how many times A's median is B's.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }
echo "ratios to ours (goals in brackets):"
echo "  frames time / cat time:        $(ratio "${median[frames]}" "${median[cat]}")x   [at most 1.5 on the 1 GB file, 10 on the many-sample file]"
echo "  frames memory / cat memory:    $(ratio "${memory[frames]}" "${memory[cat]}")x"
if [ -n "${median[inproc]:-}" ]; then
  echo "  inproc time / cat time:        $(ratio "${median[inproc]}" "${median[cat]}")x   (the plug-in's own delivery)"
  echo "  frames time / inproc time:     $(ratio "${median[frames]}" "${median[inproc]}")x   (what the host adds)"
fi
if [ -n "${median[ffmpeg]:-}" ]; then
  echo "  ffmpeg time / frames time:     $(ratio "${median[ffmpeg]}" "${median[frames]}")x   [at least 5 on the many-sample file]"
  echo "  ffmpeg memory / frames memory: $(ratio "${memory[ffmpeg]}" "${memory[frames]}")x"
fi
if [ -n "${median[ffprobe]:-}" ]; then
  echo "  ffprobe time / info time:      $(ratio "${median[ffprobe]}" "${median[info]}")x   [at least 5 on the many-sample file]"
  echo "  ffprobe memory / info memory:  $(ratio "${memory[ffprobe]}" "${memory[info]}")x   [above 1: ours is a fraction]"
fi
