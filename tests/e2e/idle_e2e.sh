#!/usr/bin/env bash
# A client left on the server browser is nearly idle: its frames are held to the
# display's pace and the meshing workers sleep. The CPU share is measured from
# /proc over 5 s (software GL draws every frame on the CPU, so the bound is generous:
# an uncapped loop alone takes a whole core).
source "$(dirname "$0")/lib.sh"
e2e_init

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

e2e_client idle
sleep 1
pid=$PID_idle
hz=$(getconf CLK_TCK)
t0=$(cpu_ticks "$pid"); s0=$(date +%s.%N)
sleep 5
t1=$(cpu_ticks "$pid"); s1=$(date +%s.%N)
share=$(awk -v t="$((t1 - t0))" -v hz="$hz" -v a="$s0" -v b="$s1" 'BEGIN { printf "%.1f", t / hz / (b - a) * 100 }')
echo "browser: $share % of a core over 5 s"
e2e_shot idle browser
awk -v s="$share" 'BEGIN { exit !(s < 100) }' || fail "the idle browser used $share % of a core"
e2e_close idle
[ "$RC_idle" = 0 ] || fail "the client ended with $RC_idle"
pass
