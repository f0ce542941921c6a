#!/bin/sh
# Many messages into one mbox: `plicato-msg eml --mbox` against `msgconvert --mbox`
# (Debian's libemail-outlook-message-perl) on the same 1,000 messages, the good corpus
# files repeated, in the same run. Only corpus files that msgconvert converts on their
# own are used (it stops a whole run at a character set it does not know). Prints our
# messages per second, megabytes of .msg input per second and peak memory (medians of
# the runs), the time ratio against msgconvert (one run of it: it takes minutes), and
# our peak memory for 2,000 messages against 1,000, which should not grow with the
# number of messages; exits non-zero when a target is missed.
#   bench/mbox_bench.sh [build-folder] [shared-folder]   (defaults: build, ../shared)
set -eu
build=${1:-build}
shared=${2:-$(dirname "$0")/../../shared}
program="$build/plicato-msg"
speed_target=50    # at least this many times faster than msgconvert
memory_target=10   # peak memory for 2,000 messages within this many percent of 1,000
messages=${MBOX_BENCH_MESSAGES:-1000}
runs=${MBOX_BENCH_RUNS:-3}

[ -x "$program" ] || { echo "mbox_bench: $program not found (build it first)" >&2; exit 2; }
command -v msgconvert >/dev/null || { echo "mbox_bench: msgconvert not installed" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "mbox_bench: /usr/bin/time not installed (Debian package time)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/plicato-mboxbench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

. "$(dirname "$0")/timing.sh"

# The good corpus files that msgconvert converts alone.
files=""
for f in $(awk -F '\t' 'NR > 1 && $1 !~ /^malformed-/ { print $1 }' "$shared/corpus/MANIFEST.tsv"); do
    rm -f "$work/probe.mbox"
    if msgconvert --mbox "$work/probe.mbox" "$shared/corpus/msg/$f" >/dev/null 2>&1; then
        files="$files $shared/corpus/msg/$f"
    fi
done
[ -n "$files" ] || { echo "mbox_bench: msgconvert converts none of the corpus files" >&2; exit 1; }

# list COUNT: COUNT paths, the files repeated in order, one a line.
list() {
    n=0
    while [ $n -lt "$1" ]; do
        for f in $files; do
            [ $n -lt "$1" ] && echo "$f"
            n=$((n + 1))
        done
    done
}
list "$messages" >"$work/list1"
list $((messages * 2)) >"$work/list2"
input_bytes=$(xargs cat <"$work/list1" | wc -c)

# measure LIST OUTPUT COMMAND...: runs COMMAND with the paths of LIST after it and
# prints "wall-seconds peak-KiB" of that one run (/usr/bin/time's figures).
measure() {
    listfile=$1
    output=$2
    shift 2
    rm -f "$output"
    # shellcheck disable=SC2046 # one argument per path; corpus paths hold no blanks
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" $(cat "$listfile") >/dev/null 2>"$work/stderr" \
        || { echo "mbox_bench: $1 failed:" >&2; cat "$work/stderr" >&2; exit 1; }
    cat "$work/time"
}

ours_wall=""
ours_peak=""
double_peak=""
n=0
while [ $n -lt $runs ]; do
    set -- $(measure "$work/list1" "$work/ours.mbox" "$program" eml --mbox "$work/ours.mbox")
    ours_wall="$ours_wall $1"
    ours_peak="$ours_peak $2"
    set -- $(measure "$work/list2" "$work/double.mbox" "$program" eml --mbox "$work/double.mbox")
    double_peak="$double_peak $2"
    n=$((n + 1))
done
count=$(grep -c '^From ' "$work/ours.mbox")
[ "$count" -eq "$messages" ] || { echo "mbox_bench: the mbox holds $count messages, not $messages" >&2; exit 1; }
set -- $(measure "$work/list1" "$work/theirs.mbox" msgconvert --mbox "$work/theirs.mbox")
theirs_wall=$1

wall=$(median_of $ours_wall)
peak=$(median_of $ours_peak)
peak2=$(median_of $double_peak)
output_bytes=$(wc -c <"$work/ours.mbox")
awk -v n="$messages" -v w="$wall" -v ib="$input_bytes" -v ob="$output_bytes" -v p="$peak" -v r="$runs" 'BEGIN {
    printf "mbox_bench: %d messages (%.1f MB of .msg files) into one mbox of %.1f MB: %.2f s, %.0f messages/s, %.1f MB/s read (median of %d) (target: none)\n",
           n, ib / 1e6, ob / 1e6, w, n / w, ib / 1e6 / w, r
}'
speed=$(awk -v a="$theirs_wall" -v b="$wall" 'BEGIN { printf "%.1f", a / b }')
echo "mbox_bench: msgconvert --mbox on the same files ${theirs_wall} s; plicato-msg ${speed}x faster (target >= $speed_target)"
growth=$(awk -v a="$peak2" -v b="$peak" 'BEGIN { printf "%.1f", (a / b - 1) * 100 }')
echo "mbox_bench: peak memory ${peak} KiB for $messages messages, ${peak2} KiB for $((messages * 2)); ${growth} % more (target within $memory_target %)"

awk -v s="$speed" -v t="$speed_target" -v g="$growth" -v mt="$memory_target" \
    'BEGIN { exit !(s >= t && g <= mt && g >= -mt) }'
