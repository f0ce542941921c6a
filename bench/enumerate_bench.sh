#!/bin/sh
# Folder enumeration speed: `plicato-msg list ROOT` (the walk and listing of "Add All MSG
# Files In Folder") against `find ROOT -type f -iname '*.msg'` on the same tree of 10,000
# folders and 50,000 files, in the same run. Prints the median times and their ratio and
# exits non-zero when the ratio exceeds the target.
#   bench/enumerate_bench.sh [build-folder]   (default: build)
set -eu
build=${1:-build}
program="$build/plicato-msg"
target=3
runs=7

[ -x "$program" ] || { echo "enumerate_bench: $program not found (build it first)" >&2; exit 2; }

root=$(mktemp -d "${TMPDIR:-/tmp}/plicato-enum.XXXXXX")
trap 'rm -rf "$root"' EXIT INT TERM

# 100 folders of 100 subfolders each (10,100 folders); 5 files in every subfolder
# (3 message files, 2 others): 50,000 files.
i=0
while [ $i -lt 100 ]; do
    top="$root/Box$i"
    mkdir "$top"
    (cd "$top" && mkdir $(seq -f 'Folder%g' 0 99))
    (cd "$top" && for d in Folder*; do
        echo "$d/a.msg $d/B.MSG $d/c.msg $d/notes.txt $d/d.doc"
    done | xargs touch)
    i=$((i + 1))
done

ours=$("$program" list "$root" | wc -l)
theirs=$(find "$root" -type f -iname '*.msg' | wc -l)
if [ "$ours" -ne "$theirs" ]; then
    echo "enumerate_bench: plicato-msg list found $ours files, find $theirs" >&2
    exit 1
fi

. "$(dirname "$0")/timing.sh"

ours_times=""
find_times=""
n=0
while [ $n -lt $runs ]; do
    t0=$(now_ns); "$program" list "$root" >/dev/null; t1=$(now_ns)
    find "$root" -type f -iname '*.msg' >/dev/null; t2=$(now_ns)
    ours_times="$ours_times $(( (t1 - t0) / 1000 ))"
    find_times="$find_times $(( (t2 - t1) / 1000 ))"
    n=$((n + 1))
done

ours_us=$(median_of $ours_times)
find_us=$(median_of $find_times)
ratio=$(awk -v a="$ours_us" -v b="$find_us" 'BEGIN { printf "%.2f", a / b }')
echo "enumerate_bench: $theirs files in 10100 folders; plicato-msg list ${ours_us} us, find ${find_us} us (medians of $runs); ratio $ratio (target <= $target)"
awk -v r="$ratio" -v t="$target" 'BEGIN { exit !(r <= t) }'
