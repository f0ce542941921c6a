#!/usr/bin/env bash
# End to end through the viewer's real window under Xvfb: plicato-view shows the CJK
# corpus message and a message with inline images (a picture of each is saved for a
# person to look at), then an attachment is saved with the keyboard alone (Alt+A to the
# list, Down, Alt+S, the file name typed, Return) and compared with what plicato-msg dump
# says of it, and Ctrl+Q ends the program.
#
#   viewer_window.sh PLICATO-VIEW PLICATO-MSG SCREENSHOT-FOLDER
#   (PLICATO_SHARED_DIR names the folder with corpus/)
#
# Exit status: 0 passed, 1 failed, 77 skipped (a tool or the corpus is missing).
set -euo pipefail

viewer=${1:?usage: viewer_window.sh PLICATO-VIEW PLICATO-MSG SCREENSHOT-FOLDER}
companion=${2:?usage: viewer_window.sh PLICATO-VIEW PLICATO-MSG SCREENSHOT-FOLDER}
shots=${3:?usage: viewer_window.sh PLICATO-VIEW PLICATO-MSG SCREENSHOT-FOLDER}
corpus=${PLICATO_SHARED_DIR:?PLICATO_SHARED_DIR must name the folder with corpus/}/corpus/msg

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

for tool in Xvfb xdotool import python3 sha256sum; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (apt-get install xvfb xdotool imagemagick python3)"
done
cjk=$corpus/cjk-unicode.msg
inline=$corpus/html-body-to-cc-bcc-inline-image.msg
[ -f "$cjk" ] && [ -f "$inline" ] || skip "no corpus in $corpus"

here=$(cd "$(dirname "$0")" && pwd)
. "$here/display.sh"
start_display
mkdir -p "$work/home" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"

start_viewer() {  # TITLE FILE
    HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb \
        "$viewer" "$2" >"$work/viewer.log" 2>&1 &
    program_pid=$!
    window=""
    for _ in $(seq 200); do
        window=$(xdotool search --onlyvisible --name "^$1 - Plicato Viewer\$" 2>/dev/null | head -n1 || true)
        [ -n "$window" ] && break
        kill -0 "$program_pid" 2>/dev/null || fail "plicato-view ended at start-up: $(cat "$work/viewer.log")"
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window titled '$1 - Plicato Viewer'"
    xdotool windowfocus --sync "$window"
    sleep 0.7
}

stop_viewer() {
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    program_pid=""
}

echo "CJK message"
start_viewer "Hello \\+CJK" "$cjk"
import -window "$window" "$shots/viewer-cjk.png" || fail "no screenshot of the CJK message"
stop_viewer

echo "Message with inline images"
start_viewer "This is the subject" "$inline"
import -window "$window" "$shots/viewer-inline-images.png" || fail "no screenshot of the inline images"

echo "Save the second attachment with the keyboard"
saved="$work/saved-tinkerbell.jpg"
xdotool key --delay 150 alt+a Down
sleep 0.5
import -window "$window" "$shots/viewer-attachment-focus.png" || true
xdotool key alt+s
dialog=""
for _ in $(seq 100); do
    dialog=$(xdotool search --onlyvisible --name '^Save Attachment' 2>/dev/null | head -n1 || true)
    [ -n "$dialog" ] && break
    sleep 0.1
done
[ -n "$dialog" ] || fail "no Save Attachment dialog"
sleep 0.5
xdotool windowfocus --sync "$dialog"
xdotool key ctrl+a
xdotool type --delay 20 "$saved"
xdotool key Return
for _ in $(seq 100); do
    [ -f "$saved" ] && break
    sleep 0.1
done
[ -f "$saved" ] || fail "the attachment was not saved"
expected=$("$companion" dump --no-body "$inline" | python3 -c \
    'import json, sys; print(json.load(sys.stdin)["message"]["attachments"][1]["sha256"])')
actual=$(sha256sum "$saved" | cut -d" " -f1)
[ "$actual" = "$expected" ] || fail "the saved attachment differs: $actual, dump says $expected"

echo "Ctrl+Q"
xdotool windowfocus --sync "$window" key ctrl+q
for _ in $(seq 50); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$program_pid" 2>/dev/null; then fail "Ctrl+Q did not end plicato-view"; fi
wait "$program_pid" || fail "plicato-view ended with status $?"
program_pid=""
echo "PASSED (screenshots in $shots)"
