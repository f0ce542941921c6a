#!/bin/sh
# Export speed: `plicato-msg eml FILE OUTPUT` against `msgconvert --outfile OUTPUT FILE`
# (Debian's libemail-outlook-message-perl) over the good corpus files, one process per
# file, in the same run; and the export of a generated 5 MB message against a 50 MB one
# (the time should grow with the bytes, not faster). Prints the median times of the whole
# pass, their ratio (and the processor time, user + system, of each pass beside it: on a
# busy machine the elapsed times also hold the waits for a processor), the size ratio,
# and exits non-zero when a target is missed.
#   bench/eml_vs_msgconvert.sh [build-folder] [shared-folder]   (defaults: build, ../shared)
set -eu
build=${1:-build}
shared=${2:-$(dirname "$0")/../../shared}
program="$build/plicato-msg"
gen="$build/bench/plicato-loadgen"
speed_target=20   # at least this many times faster than msgconvert
linear_target=12  # 10x the bytes takes at most this many times as long
runs=${EML_BENCH_RUNS:-5}

[ -x "$program" ] || { echo "eml_vs_msgconvert: $program not found (build it first)" >&2; exit 2; }
[ -x "$gen" ] || { echo "eml_vs_msgconvert: $gen not found (build it first)" >&2; exit 2; }
command -v msgconvert >/dev/null || { echo "eml_vs_msgconvert: msgconvert not installed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/plicato-emlbench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

files=$(awk -F '\t' 'NR > 1 && $1 !~ /^malformed-/ { print $1 }' "$shared/corpus/MANIFEST.tsv")
count=$(echo "$files" | wc -l)

. "$(dirname "$0")/timing.sh"

ours_pass() {
    for f in $files; do
        "$program" eml "$shared/corpus/msg/$f" "$work/ours.eml" || { echo "plicato-msg eml failed on $f" >&2; exit 1; }
    done
}
theirs_pass() {
    for f in $files; do
        msgconvert --outfile "$work/theirs.eml" "$shared/corpus/msg/$f" >/dev/null 2>&1 || true
    done
}

# Processor time (user + system, in microseconds) of the children of this shell so far
# ("times" itself must run in this shell, not in a subshell).
cpu_us() { awk 'NR == 2 { gsub(/[ms]/, " "); split($0, f, " "); printf "%d", (f[1] * 60 + f[2] + f[3] * 60 + f[4]) * 1000000 }' "$work/times"; }

ours_times=""
theirs_times=""
ours_cpu=""
theirs_cpu=""
n=0
while [ $n -lt $runs ]; do
    times >"$work/times"; c0=$(cpu_us); t0=$(now_ns)
    ours_pass
    t1=$(now_ns); times >"$work/times"; c1=$(cpu_us)
    theirs_pass
    t2=$(now_ns); times >"$work/times"; c2=$(cpu_us)
    ours_times="$ours_times $(( (t1 - t0) / 1000 ))"
    theirs_times="$theirs_times $(( (t2 - t1) / 1000 ))"
    ours_cpu="$ours_cpu $((c1 - c0))"
    theirs_cpu="$theirs_cpu $((c2 - c1))"
    n=$((n + 1))
done
ours_us=$(median_of $ours_times)
theirs_us=$(median_of $theirs_times)
ours_cpu_us=$(median_of $ours_cpu)
theirs_cpu_us=$(median_of $theirs_cpu)
speed=$(awk -v a="$theirs_us" -v b="$ours_us" 'BEGIN { printf "%.1f", a / b }')
cpu_speed=$(awk -v a="$theirs_cpu_us" -v b="$ours_cpu_us" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')
echo "eml_vs_msgconvert: $count corpus files, one process each: plicato-msg eml ${ours_us} us, msgconvert ${theirs_us} us (medians of $runs); ${speed}x faster (target >= $speed_target)"
echo "eml_vs_msgconvert: processor time of the same passes: plicato-msg eml ${ours_cpu_us} us, msgconvert ${theirs_cpu_us} us; ${cpu_speed}x less"

# One message of 5 attachments of 1 MB against one of 50.
"$gen" "$work/small" 1 5 1048576
"$gen" "$work/large" 1 50 1048576
small="$work/small/msg-00001.msg"
large="$work/large/msg-00001.msg"
small_times=""
large_times=""
n=0
while [ $n -lt $runs ]; do
    t0=$(now_ns); "$program" eml "$small" "$work/small.eml"; t1=$(now_ns)
    "$program" eml "$large" "$work/large.eml"; t2=$(now_ns)
    small_times="$small_times $(( (t1 - t0) / 1000 ))"
    large_times="$large_times $(( (t2 - t1) / 1000 ))"
    n=$((n + 1))
done
small_us=$(median_of $small_times)
large_us=$(median_of $large_times)
small_bytes=$(wc -c <"$small")
large_bytes=$(wc -c <"$large")
bytes_ratio=$(awk -v a="$large_bytes" -v b="$small_bytes" 'BEGIN { printf "%.1f", a / b }')
time_ratio=$(awk -v a="$large_us" -v b="$small_us" 'BEGIN { printf "%.1f", a / b }')
echo "eml_vs_msgconvert: $small_bytes-byte message ${small_us} us, $large_bytes-byte message ${large_us} us (medians of $runs); ${bytes_ratio}x the bytes take ${time_ratio}x the time (target <= $linear_target)"

awk -v s="$speed" -v t="$speed_target" -v l="$time_ratio" -v lt="$linear_target" 'BEGIN { exit !(s >= t && l <= lt) }'
