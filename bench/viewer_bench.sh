#!/bin/sh
# The viewer from process start to its first painted window ("shown", through the
# PLICATO_VIEW_EXIT_WHEN_SHOWN hook), offscreen, for an empty message (the baseline), the
# corpus's 2 MB-attachment file, a generated 50 MB message with large attachments and a
# generated 5 MB HTML body; each printed as a ratio to the empty one (medians of RUNS
# runs). Then the peak memory for the 50 MB message against its size.
#   viewer_bench.sh [build-folder]     (PLICATO_SHARED_DIR: the folder with corpus/)
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/timing.sh"
shared=${PLICATO_SHARED_DIR:-$here/../../shared}
viewer=$build/plicato-view
runs=${RUNS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/plicato-viewer-messages" "$work"
corpus2mb=$shared/corpus/msg/large-tif-attachments-2mb.msg

# Wall time in ns of one run until the window is shown; fails when it is not.
shown_ns() {  # FILE
    start=$(now_ns)
    out=$(PLICATO_VIEW_EXIT_WHEN_SHOWN=1 QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" "$viewer" "$1" 2>/dev/null)
    end=$(now_ns)
    [ "$out" = "shown" ] || { echo "plicato-view did not show $1" >&2; exit 1; }
    echo $((end - start))
}

median_ms() {  # FILE
    times=""
    i=0
    while [ $i -lt "$runs" ]; do
        times="$times $(shown_ns "$1")"
        i=$((i + 1))
    done
    # shellcheck disable=SC2086
    echo $(( $(median_of $times) / 1000000 ))
}

shown_ns "$work/empty.msg" >/dev/null  # warms the file cache and the libraries
empty=$(median_ms "$work/empty.msg")
echo "empty message shown in $empty ms (baseline)"
status=0
figure() {  # NAME FILE TARGET
    ms=$(median_ms "$2")
    ratio=$(awk -v a="$ms" -v b="$empty" 'BEGIN { printf "%.2f", a / b }')
    ok=$(awk -v r="$ratio" -v t="$3" 'BEGIN { print (r <= t) ? "yes" : "no" }')
    echo "$1: shown in $ms ms, $ratio x the empty message (target <= $3)"
    [ "$ok" = yes ] || status=1
}
figure "2 MB attachments (corpus)" "$corpus2mb" 1.5
figure "50 MB message, large attachments" "$work/large-attachments.msg" 5.0
figure "5 MB HTML body" "$work/html-5mb.msg" 5.0

size_kb=$(( $(wc -c <"$work/large-attachments.msg") / 1024 ))
peak_kb=$(PLICATO_VIEW_EXIT_WHEN_SHOWN=1 QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" \
    /usr/bin/time -f %M "$viewer" "$work/large-attachments.msg" 2>&1 >/dev/null | tail -n1)
empty_kb=$(PLICATO_VIEW_EXIT_WHEN_SHOWN=1 QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" \
    /usr/bin/time -f %M "$viewer" "$work/empty.msg" 2>&1 >/dev/null | tail -n1)
ratio=$(awk -v p="$peak_kb" -v s="$size_kb" 'BEGIN { printf "%.2f", p / s }')
echo "50 MB message: peak memory $((peak_kb / 1024)) MB for a $((size_kb / 1024)) MB file (empty message: $((empty_kb / 1024)) MB), $ratio x the file size (target <= 2.0)"
awk -v r="$ratio" 'BEGIN { exit !(r <= 2.0) }' || status=1
exit $status
