#!/usr/bin/env bash
# End to end through the real window under Xvfb: start plicato with a fresh home,
# press "Load Sample/Example Files", answer No, press "Start Joining", accept the
# closing message, and check the joined file on the desktop with the independent readers.
# Then start plicato again with two sample files as arguments, tab to "Start Joining",
# check that it shows the focus mark, press Return, and check that joined.msg holds both.
#
#   window_join.sh PROGRAM          (PLICATO_SHARED_DIR names the folder with tools/)
#   PLICATO_E2E_SCREENSHOT=FILE     also saves a picture of the screen with the filled list
#   PLICATO_E2E_FOCUS_SCREENSHOT=FILE  also saves the picture of the focused "Start Joining"
#
# Exit status: 0 passed, 1 failed, 77 skipped (a tool or the sample files are missing).
set -euo pipefail

program=${1:?usage: window_join.sh PROGRAM}
program_dir=$(cd "$(dirname "$program")" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
shared=${PLICATO_SHARED_DIR:?PLICATO_SHARED_DIR must name the folder with tools/}
msgcheck=$shared/tools/msgcheck
msgdump=$shared/tools/msgdump

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

for tool in Xvfb xdotool python3; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (apt-get install xvfb xdotool python3)"
done
[ -x "$msgcheck" ] && [ -x "$msgdump" ] || skip "no message readers in $shared/tools"
shopt -s nullglob
samples=("$program_dir"/Samples/*)
shopt -u nullglob
[ ${#samples[@]} -gt 0 ] || skip "no sample files in $program_dir/Samples (build the plicato_samples target)"

. "$here/display.sh"
start_display

mkdir -p "$work/home/Desktop" "$work/config" "$work/temp"

# The main window and, later, the message boxes are the visible top-level windows.
visible_windows() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }

start_program() {  # ARGUMENTS...
    HOME="$work/home" XDG_CONFIG_HOME="$work/config" TEMP="$work/temp" QT_QPA_PLATFORM=xcb \
        "$program" "$@" >"$work/program.log" 2>&1 &
    program_pid=$!
    main_window=""
    for _ in $(seq 200); do
        main_window=$(visible_windows '^Plicato$' | head -n1)
        [ -n "$main_window" ] && break
        kill -0 "$program_pid" 2>/dev/null || fail "plicato ended at start-up: $(cat "$work/program.log")"
        sleep 0.1
    done
    [ -n "$main_window" ] || fail "the main window did not appear"
    sleep 0.5
}

stop_program() {
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    program_pid=""
}

start_program

# Waits for a message box (a visible window other than the main one, titled with the
# application title or "Application Error"); prints its id and title. Error boxes count
# too, so the caller can tell them apart.
wait_for_box() {
    for _ in $(seq 600); do
        for id in $(visible_windows '^(Plicato|Application Error)$'); do
            [ "$id" = "$main_window" ] && continue
            echo "$id $(xdotool getwindowname "$id" 2>/dev/null)"
            return 0
        done
        kill -0 "$program_pid" 2>/dev/null || fail "plicato ended: $(cat "$work/program.log")"
        sleep 0.1
    done
    return 1
}

# Button centres from the window's layout (twips, 15 per pixel).
click_button() {  # left top width height (twips)
    local x=$(( ($1 + $3 / 2) / 15 )) y=$(( ($2 + $4 / 2) / 15 ))
    xdotool mousemove --window "$main_window" "$x" "$y" click 1
}

echo "Load Sample/Example Files"
click_button 4080 3260 3840 405
box=$(wait_for_box) || fail "no question after loading the samples"
[ "${box#* }" = "Plicato" ] || fail "unexpected box: $box"
xdotool windowfocus --sync "${box%% *}" key Escape  # No: the folder is not opened
sleep 0.5

if [ -n "${PLICATO_E2E_SCREENSHOT:-}" ] && command -v import >/dev/null; then
    xdotool mousemove --window "$main_window" 268 323  # over "Start Joining"
    sleep 0.3
    import -window "$main_window" "$PLICATO_E2E_SCREENSHOT" || echo "note: no screenshot taken"
fi

echo "Start Joining"
click_button 120 4650 7800 405
# Accepts the closing message of a join (failing when an error box comes first) and
# checks joined.msg on the desktop with the independent readers against SAMPLES...
finish_join() {  # SAMPLES...
    local errors=0 box id title
    while true; do
        box=$(wait_for_box) || fail "no message after joining"
        id=${box%% *}
        title=${box#* }
        if [ "$title" = "Application Error" ]; then
            errors=$((errors + 1))
            echo "an Application Error box appeared during the join"
            xdotool windowfocus --sync "$id" key Return
            sleep 0.3
            continue
        fi
        xdotool windowfocus --sync "$id" key Return  # the closing message
        break
    done
    [ "$errors" -eq 0 ] || fail "$errors error box(es) during the join"

    for _ in $(seq 50); do
        [ -f "$joined" ] && break
        sleep 0.1
    done
    [ -f "$joined" ] || fail "no joined.msg on the desktop"

    echo "msgcheck joined.msg"
    "$msgcheck" "$joined" || fail "msgcheck refused the joined file"
    python3 "$here/check_joined.py" "$msgdump" "$joined" "$@" || fail "the joined file lacks sample content"
}

joined="$work/home/Desktop/joined.msg"
finish_join "${samples[@]}"

echo "plicato with two sample files as arguments"
stop_program
rm -f "$joined"
[ ${#samples[@]} -ge 2 ] || fail "fewer than two sample files"
start_program "${samples[0]}" "${samples[1]}"
# Tab order: the list (focused at start), Move Up, Move Down, Add MSG Files, Add All MSG
# Files In Folder, Start Joining.
xdotool windowfocus --sync "$main_window"
sleep 0.3
xdotool key --delay 100 Tab Tab Tab Tab Tab
sleep 0.5
if command -v import >/dev/null && command -v convert >/dev/null; then
    import -window "$main_window" "$work/focus.png" || fail "no screenshot of the window"
    [ -z "${PLICATO_E2E_FOCUS_SCREENSHOT:-}" ] || cp "$work/focus.png" "$PLICATO_E2E_FOCUS_SCREENSHOT"
    # The middle of the button's top edge (twips 120+7800/2, 4650): the focus ring's dark
    # colour instead of the button's own border.
    edge=$(convert "$work/focus.png" -format '%[pixel:p{268,310}]' info:)
    echo "Start Joining's top edge when focused: $edge"
    case "$edge" in
        "srgb(15,23,42)" | "#0F172A" | "#0f172a") ;;
        *) fail "Start Joining shows no focus mark (its top edge is $edge)" ;;
    esac
fi
echo "Return on Start Joining"
xdotool key Return
finish_join "${samples[0]}" "${samples[1]}"
echo "PASSED"
