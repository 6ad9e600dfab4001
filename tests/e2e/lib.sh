# End-to-end harness: sourced by every tests/e2e/*_e2e.sh.
#
#   e2e_init                     temp folder $RUN, own Xvfb (E2E_SCREEN, default 1024x768x24),
#                                cleanup of everything started on exit; artefacts (logs,
#                                screenshots) are kept in $ART = $SW_BUILD/e2e-artifacts/<test>/
#   e2e_rundir NAME              a program folder $RUN/NAME with the assets linked in
#   e2e_own_binary NAME          a copy of stonewick in $RUN/NAME: it reads the assets there
#                                (the client finds them beside itself, not in the working folder)
#   e2e_client NAME [ARGS...]    starts stonewick in $RUN/NAME (log $RUN/NAME/client.log; its
#                                own copy when e2e_own_binary made one),
#                                sets PID_NAME and, once its window shows, WID_NAME
#   e2e_client_nowindow NAME [ARGS...]  starts it and waits for it to exit; sets RC_NAME
#   e2e_bg NAME CMD [ARGS...]    any program in the background, log $RUN/NAME.log, PID_NAME;
#                                standard input from E2E_STDIN (a file or fifo; /dev/null by default)
#   e2e_wait_log FILE REGEX [SECONDS]   waits until FILE has a line matching REGEX
#   e2e_key NAME KEY...          focuses NAME's window and presses keys (xdotool names)
#   e2e_type NAME TEXT           types TEXT into NAME's window
#   e2e_click NAME X Y [BUTTON]  clicks at window pixel (X, Y)
#   e2e_shot NAME FILE           screenshot of NAME's window into $ART/FILE.png
#   e2e_pixel PNG X Y            prints "R G B" of one pixel
#   e2e_close NAME [SECONDS]     asks the window to close, waits; sets RC_NAME
#   e2e_wait_exit NAME [SECONDS] waits for a background program; sets RC_NAME
#   fail MSG                     prints MSG and the client logs, exits 1
#   pass                         prints the closing line, exits 0
set -u
: "${SW_BUILD:?SW_BUILD must name the build folder}"
: "${SW_SOURCE:=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
E2E_NAME=$(basename "$0" .sh)
ART="$SW_BUILD/e2e-artifacts/$E2E_NAME"
E2E_PIDS=()
XVFB_PID=

export LIBGL_ALWAYS_SOFTWARE=1
# Software GL starts a thread per core for each client; a few each are plenty here.
export LP_NUM_THREADS=${LP_NUM_THREADS:-4}
export ALSOFT_DRIVERS=null
source "$SW_SOURCE/scripts/xvfb.sh"

e2e_cleanup() {
    local p
    for p in "${E2E_PIDS[@]}"; do kill "$p" 2>/dev/null; done
    sleep 0.2
    for p in "${E2E_PIDS[@]}"; do kill -9 "$p" 2>/dev/null; done
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    [ -n "${RUN:-}" ] && [ -d "$RUN" ] && rm -rf "$RUN"
}

fail() {
    echo "FAIL: $*"
    local f
    for f in "$RUN"/*/client.log "$RUN"/*.log; do
        [ -f "$f" ] || continue
        echo "--- $f"; tail -n 40 "$f"
        cp "$f" "$ART/" 2>/dev/null
    done
    exit 1
}

pass() {
    local f
    for f in "$RUN"/*/client.log "$RUN"/*.log; do
        [ -f "$f" ] && cp "$f" "$ART/$(basename "$(dirname "$f")")-$(basename "$f")" 2>/dev/null
    done
    echo "PASS: $E2E_NAME"
    exit 0
}

e2e_init() {
    RUN=$(mktemp -d /tmp/sw-e2e.XXXXXX)
    rm -rf "$ART"; mkdir -p "$ART"
    trap e2e_cleanup EXIT
    xvfb_start "${E2E_SCREEN:-1024x768x24}" "$RUN/xvfb.log" || fail "Xvfb did not start"
}

e2e_rundir() {
    local dir="$RUN/$1" d
    mkdir -p "$dir"
    for d in kv6 png wav fonts icons; do
        [ -e "$SW_BUILD/$d" ] && [ ! -e "$dir/$d" ] && ln -sfn "$SW_BUILD/$d" "$dir/$d"
    done
    echo "$dir"
}

e2e_own_binary() {
    local dir; dir=$(e2e_rundir "$1")
    cp "$SW_BUILD/stonewick" "$dir/stonewick"
}

# The program a folder runs: its own copy, else the build's.
e2e_binary() { if [ -x "$1/stonewick" ]; then echo "$1/stonewick"; else echo "$SW_BUILD/stonewick"; fi; }

e2e_client() {
    local name=$1; shift
    local dir; dir=$(e2e_rundir "$name")
    local exe; exe=$(e2e_binary "$dir")
    (cd "$dir" && exec "$exe" "$@" >"$dir/client.log" 2>&1) &
    local pid=$!
    E2E_PIDS+=("$pid")
    printf -v "PID_$name" '%s' "$pid"
    # Polled rather than --sync: a search fails outright when another window
    # of the display goes away while it runs.
    local wid= i
    for i in $(seq 1 100); do
        wid=$(timeout 5 xdotool search --all --onlyvisible --pid "$pid" --name '^Stonewick v0\.1\.3$' 2>/dev/null | head -n1)
        [ -n "$wid" ] && break
        kill -0 "$pid" 2>/dev/null || fail "$name ended before its window appeared"
        sleep 0.2
    done
    [ -n "$wid" ] || fail "the window of $name did not appear"
    printf -v "WID_$name" '%s' "$wid"
    xdotool windowfocus --sync "$wid" 2>/dev/null
    sleep 0.3
}

e2e_client_nowindow() {
    local name=$1; shift
    local dir; dir=$(e2e_rundir "$name")
    local exe; exe=$(e2e_binary "$dir")
    (cd "$dir" && timeout 30 "$exe" "$@" >"$dir/client.log" 2>&1)
    printf -v "RC_$name" '%s' "$?"
}

e2e_bg() {
    local name=$1; shift
    "$@" <"${E2E_STDIN:-/dev/null}" >"$RUN/$name.log" 2>&1 &
    local pid=$!
    E2E_PIDS+=("$pid")
    printf -v "PID_$name" '%s' "$pid"
}

e2e_wait_log() {
    local file=$1 regex=$2 seconds=${3:-15} i
    for i in $(seq 1 $((seconds * 10))); do
        grep -Eq -- "$regex" "$file" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

e2e_wid() { local v="WID_$1"; echo "${!v}"; }
e2e_pid() { local v="PID_$1"; echo "${!v}"; }

e2e_key() {
    local wid; wid=$(e2e_wid "$1"); shift
    xdotool windowfocus --sync "$wid" 2>/dev/null
    xdotool key --delay 60 "$@"
}

e2e_type() {
    local wid; wid=$(e2e_wid "$1")
    xdotool windowfocus --sync "$wid" 2>/dev/null
    xdotool type --delay 40 "$2"
}

e2e_click() {
    local wid; wid=$(e2e_wid "$1")
    xdotool mousemove --window "$wid" "$2" "$3"
    sleep 0.1
    xdotool click "${4:-1}"
}

e2e_shot() {
    import -window "$(e2e_wid "$1")" "$ART/$2.png"
}

e2e_pixel() {
    convert "$1" -format '%[fx:int(255*p{'"$2,$3"'}.r)] %[fx:int(255*p{'"$2,$3"'}.g)] %[fx:int(255*p{'"$2,$3"'}.b)]' info:
}

e2e_wait_exit() {
    local name=$1 seconds=${2:-10} pid i
    pid=$(e2e_pid "$name")
    for i in $(seq 1 $((seconds * 10))); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        printf -v "RC_$name" '%s' "timeout"
        return 1
    fi
    wait "$pid"
    printf -v "RC_$name" '%s' "$?"
}

e2e_close() {
    "$SW_BUILD/sw_wmclose" "$(e2e_wid "$1")" || fail "could not ask $1 to close"
    e2e_wait_exit "$1" "${2:-10}"
}
