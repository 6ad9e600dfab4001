#!/usr/bin/env bash
# Soak test: scripts/soak.sh [minutes] (default 10). Our server with 8 bots and
# two clients under Xvfb that join and keep moving, turning, shooting and
# digging. Every 30 s the resident memory and CPU use of each process are
# sampled. Fails when a client disconnects, a process ends, or a process's RSS
# grows by more than 10 % over its sample after the first minute. Prints the
# samples as a table. Not part of scripts/test.sh; uses the build in
# $SW_BUILD (default build/, built when missing).
set -u
minutes=${1:-10}
[[ "$minutes" =~ ^[0-9]+$ ]] && [ "$minutes" -ge 2 ] || { echo "usage: soak.sh [minutes, at least 2]"; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
export SW_SOURCE=$root
export SW_BUILD=${SW_BUILD:-$root/build}
if [ ! -x "$SW_BUILD/stonewick" ] || [ ! -x "$SW_BUILD/stonewick-server" ] || [ ! -x "$SW_BUILD/sw_wmclose" ]; then
    # The play command builds without tests, and so without the window-closing helper.
    bash "$root/scripts/build.sh" "$SW_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DSW_E2E=ON || exit 1
fi
source "$root/tests/e2e/lib.sh"
source "$root/tests/e2e/browser_lib.sh"
source "$root/tests/e2e/net_lib.sh"
E2E_NAME=soak
ART="$SW_BUILD/e2e-artifacts/soak"
E2E_SCREEN=1700x700x24 # both windows side by side: a covered window draws nothing
e2e_init

ROWS=()
table() {
    printf '%6s | %10s %6s | %10s %6s | %10s %6s\n' "time" "server RSS" "CPU" "client a" "CPU" "client b" "CPU"
    printf '%s\n' "-------+-------------------+-------------------+------------------"
    local r
    for r in "${ROWS[@]}"; do echo "$r"; done
}
soak_fail() {
    table
    fail "$*"
}

net_server server --bots 8 --max-players 16
browser_config a 800 600
browser_config b 800 600
e2e_client a "-zpl://127.0.0.1:$NET_PORT"
net_ingame a
net_join a 1 1
e2e_client b "-zpl://127.0.0.1:$NET_PORT"
net_window b
xdotool windowmove "$WID_a" 0 0
xdotool windowmove "$WID_b" 850 0
net_ingame b
net_join b 2 1
# The bots hold slots 0 to 7.
e2e_wait_log "$RUN/server.log" '^spawned 8 in team 0' 15 || soak_fail "client a did not spawn"
e2e_wait_log "$RUN/server.log" '^spawned 9 in team 1' 15 || soak_fail "client b did not spawn"
sleep 1
e2e_shot a start-a
e2e_shot b start-b

TICK=$(getconf CLK_TCK)
declare -A PREV_TICKS BASE_RSS
PREV_T=
# rss_kb PID / cpu_ticks PID
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null; }
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | awk '{print $12 + $13}'; }

alive() {
    local n
    for n in server a b; do
        kill -0 "$(e2e_pid "$n")" 2>/dev/null && continue
        wait "$(e2e_pid "$n")"
        soak_fail "$n ended during the soak with status $?"
    done
    grep -q 'server disconnected' "$RUN/a/client.log" "$RUN/b/client.log" && soak_fail "a client was disconnected"
    grep -Eq '^disconnected (8|9)$' "$RUN/server.log" && soak_fail "the server lost a client"
    return 0
}

sample() {
    local t=$1 now n pid rss ticks cpu row
    now=$(date +%s.%N)
    row=$(printf '%5ds |' "$t")
    for n in server a b; do
        pid=$(e2e_pid "$n")
        rss=$(rss_kb "$pid"); ticks=$(cpu_ticks "$pid")
        [ -n "$rss" ] && [ -n "$ticks" ] || soak_fail "$n is gone"
        if [ -n "$PREV_T" ]; then
            cpu=$(awk -v d="$((ticks - PREV_TICKS[$n]))" -v hz="$TICK" -v s="$(awk -v a="$now" -v b="$PREV_T" 'BEGIN{print a-b}')" \
                'BEGIN{printf "%.1f%%", 100 * d / hz / s}')
        else
            cpu="-"
        fi
        PREV_TICKS[$n]=$ticks
        row+=$(printf ' %7.1f MB %6s |' "$(awk -v k="$rss" 'BEGIN{print k / 1024}')" "$cpu")
        # The first sample after the first minute is the reference.
        if [ "$t" -ge 60 ]; then
            if [ -z "${BASE_RSS[$n]:-}" ]; then
                BASE_RSS[$n]=$rss
            elif [ "$rss" -gt $((BASE_RSS[$n] * 110 / 100)) ]; then
                ROWS+=("${row%|}")
                soak_fail "$n grew from $((BASE_RSS[$n] / 1024)) MB to $((rss / 1024)) MB"
            fi
        fi
    done
    PREV_T=$now
    ROWS+=("${row%|}")
    echo "${row%|}"
}

# One round of play for a client: a tool, a walk with turns, jumps and clicks.
play() {
    local wid; wid=$(e2e_wid "$1")
    xdotool windowfocus --sync "$wid" 2>/dev/null || return 0
    local pitch=0 i
    [ "$2" = 1 ] && pitch=80 # the spade digs the ground in front
    xdotool key "$2"
    xdotool mousemove_relative -- 0 "$pitch"
    xdotool keydown w
    for i in 1 2 3 4; do
        xdotool mousemove_relative -- "$3" 0
        # held across frames: the client sends its buttons when they change between frames
        xdotool mousedown 1; sleep 0.25; xdotool mouseup 1
        sleep 0.1
    done
    xdotool key space
    xdotool keyup w
    xdotool mousemove_relative -- 0 "$((-pitch))"
    xdotool keydown "$4"; sleep 0.5; xdotool keyup "$4"
    xdotool keydown s; sleep 0.4; xdotool keyup s
    xdotool key r # reload whatever was fired
}

start=$(date +%s)
end=$((start + minutes * 60))
next=$start
round=0
while :; do
    now=$(date +%s)
    if [ "$now" -ge "$next" ]; then
        sample $((next - start))
        next=$((next + 30))
        [ "$next" -gt "$end" ] && break
    fi
    alive
    tool=3; [ $((round % 3)) = 2 ] && tool=1 # the gun, and every third round the spade
    play a "$tool" 40 a
    play b "$tool" -40 d
    round=$((round + 1))
done
alive
e2e_shot a end-a
e2e_shot b end-b
echo
table
echo
echo "rounds of play: $round; server lines: $(wc -l <"$RUN/server.log"); screenshots in $ART"
e2e_close a 20
[ "$RC_a" = 0 ] || soak_fail "client a ended with status $RC_a"
e2e_close b 20
[ "$RC_b" = 0 ] || soak_fail "client b ended with status $RC_b"
kill -TERM "$PID_server"
e2e_wait_exit server 10
[ "$RC_server" = 0 ] || soak_fail "the server ended with status $RC_server"
pass
