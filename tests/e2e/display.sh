# Sourced by the end-to-end scripts (bash): a scratch folder $work, removed at exit
# together with the program whose pid is in $program_pid and the Xvfb display;
# start_display starts that display (Xvfb tells which number it took; -noreset keeps it
# as it is when a program ends, for the next start) and exports DISPLAY. The script
# defines fail before sourcing this.
work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
    local status=$?
    set +e
    if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null; wait "$program_pid" 2>/dev/null; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

start_display() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(head -n1 "$work/display")"
}
