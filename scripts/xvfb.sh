# Sourced by scripts/demo.sh and tests/e2e/lib.sh.
# xvfb_start SCREEN LOG: a private Xvfb on the first free display (SCREEN as
# in 1024x768x24, its output in LOG); sets XVFB_PID and exports DISPLAY.
# Returns 1 when no display came up within 10 s.
xvfb_start() {
    local dfd i
    dfd=$(mktemp)
    exec 3>"$dfd"
    # -noreset: the server would otherwise reset when its last client leaves,
    # and refuse the next program that connects meanwhile.
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset >"$2" 2>&1 &
    XVFB_PID=$!
    exec 3>&-
    for i in $(seq 1 200); do [ -s "$dfd" ] && break; sleep 0.05; done
    if [ ! -s "$dfd" ]; then
        rm -f "$dfd"
        return 1
    fi
    export DISPLAY=":$(cat "$dfd")"
    rm -f "$dfd"
}
