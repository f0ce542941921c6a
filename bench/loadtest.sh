#!/bin/sh
# Load test of `plicato-msg join`: 1000 and 2000 small messages, and 20 messages with two
# 25 MB attachments each. Prints wall time and peak memory (max RSS, from /usr/bin/time -v)
# and the figures against their targets:
#   time(2000) <= 2.2 x time(1000)                  (time linear in the number of files)
#   peak memory(20 x 50 MB) <= 1.5 x output size + 64 MB
#   bench/loadtest.sh [build-folder]   (default: build; needs plicato-msg and plicato-loadgen)
# Generated data lives in a temporary folder that is removed at the end. Exits 1 when a
# target is missed.
set -eu
build=${1:-build}
msg="$build/plicato-msg"
gen="$build/bench/plicato-loadgen"
for p in "$msg" "$gen" /usr/bin/time; do
  [ -x "$p" ] || { echo "loadtest: $p is missing" >&2; exit 2; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/plicato-loadtest-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
status=0

# run NAME FOLDER: joins FOLDER/*.msg into FOLDER-out; sets secs, rss_kb, out_bytes
run() {
  name=$1
  in=$2
  out="$in-out"
  mkdir -p "$out"
  # shellcheck disable=SC2046  # one argument per file
  if ! /usr/bin/time -v -o "$work/$name.time" "$msg" join "$out" $(ls "$in"/*.msg) >"$work/$name.log" 2>&1; then
    echo "loadtest: the $name join failed:" >&2
    tail -5 "$work/$name.log" >&2
    status=1
  fi
  secs=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$work/$name.time")
  rss_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/$name.time")
  out_bytes=$(stat -c %s "$out/joined.msg" 2>/dev/null || echo 0)
  echo "loadtest $name: $secs s, peak memory $((rss_kb / 1024)) MB, output $((out_bytes / 1048576)) MB"
}

"$gen" "$work/n1000" 1000 1 2048
"$gen" "$work/n2000" 2000 1 2048
run n1000 "$work/n1000"
t1000=$secs
run n2000 "$work/n2000"
t2000=$secs
rm -rf "$work/n1000" "$work/n1000-out" "$work/n2000" "$work/n2000-out"
ratio=$(awk -v a="$t2000" -v b="$t1000" 'BEGIN { if (b <= 0) b = 0.01; printf "%.2f", a / b }')
ok=$(awk -v r="$ratio" 'BEGIN { print (r <= 2.2) ? "ok" : "MISSED" }')
echo "loadtest time(2000 files)/time(1000 files): $ratio (target <= 2.20) $ok"
[ "$ok" = ok ] || status=1

"$gen" "$work/big" 20 2 26214400
run big "$work/big"
limit_kb=$((out_bytes * 3 / 2 / 1024 + 65536))
ok=$([ "$rss_kb" -le "$limit_kb" ] && echo ok || echo MISSED)
echo "loadtest peak memory 20 x 50 MB: $((rss_kb / 1024)) MB (target <= $((limit_kb / 1024)) MB = 1.5 x output + 64 MB) $ok"
[ "$ok" = ok ] || status=1
exit $status
