#!/usr/bin/env bash
# A pillar loses its support: two clients on a flat map. B spectates from the fixed
# spectator point (wire 256.5, 256.5, 40, looking towards -x); A plays in the second
# team beside him, 6 blocks to his left. A block line raises a pillar at wire
# x 236 from the ground (z 49) to z 28; then a block action digs out z 44: the 16
# voxels above it fall, bounce on the stump, burst into debris and are gone in both
# worlds while the stump stays.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
source "$(dirname "$0")/net_lib.sh"
E2E_SCREEN=1700x700x24
e2e_init
net_flat_map "$RUN/flat.vxl" 50

python3 - "$RUN/script.txt" <<'PY'
import struct, sys
def f(*v): return struct.pack("<" + "f" * len(v), *v).hex()
def i(*v): return struct.pack("<" + "i" * len(v), *v).hex()
lines = ["8.0 00 " + f(256.5, 262.5, 47.6)]
lines.append("12.0 0E 00 " + i(236, 256, 49, 236, 256, 4))
lines.append("24.0 0D 00 01 " + i(236, 256, 40))
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
PY
net_server server --map "$RUN/flat.vxl" --script "$RUN/script.txt"

browser_config a 800 600
browser_config b 800 600
net_player_and_spectator 2

# pixels NAME SUFFIX REF X Y W H: changed pixels of a fresh screenshot against REF.
pixels() {
    e2e_shot "$1" "$1-$2"
    browser_diff "$ART/$3" "$ART/$1-$2.png" "$4" "$5" "$6" "$7"
}
# The pillar stands in the middle of B's view; for A it stands ahead, to the right.
for c in a b; do
    slot=0; [ "$c" = b ] && slot=1
    e2e_wait_log "$RUN/server.log" "script packet 1 to $slot:" 30 || fail "no position packet for $c"
    sleep 1.5
    e2e_shot "$c" "$c-before"
done
for c in a b; do
    slot=0; [ "$c" = b ] && slot=1
    e2e_wait_log "$RUN/server.log" "script packet 2 to $slot:" 30 || fail "no block line for $c"
    n=0
    for k in $(seq 1 20); do
        sleep 0.5
        n=$(pixels "$c" built "$c-before.png" 0 0 800 600)
        [ "$n" -gt 2000 ] && break
    done
    echo "$c: the pillar changed $n pixels"
    [ "$n" -gt 2000 ] || fail "the pillar did not rise in the world of $c"
done
# The dig: a series of shots while the top falls and bursts, then the end state.
for c in a b; do
    slot=0; [ "$c" = b ] && slot=1
    e2e_wait_log "$RUN/server.log" "script packet 3 to $slot:" 30 || fail "no block action for $c"
    for k in $(seq 1 10); do
        e2e_shot "$c" "$c-fall$k"
    done
done
sleep 8
for c in a b; do
    e2e_shot "$c" "$c-after"
    kill -0 "$(e2e_pid "$c")" 2>/dev/null || fail "$c died"
done
# Window boxes (x y w h) of the pillar's top part and of its stump in each view.
top_a="505 0 50 140"; stump_a="515 170 30 150"
top_b="370 0 60 250"; stump_b="380 330 40 150"
for c in a b; do
    top="top_$c"; stump="stump_$c"
    gone=$(browser_diff "$ART/$c-built.png" "$ART/$c-after.png" ${!top})
    sky=$(browser_diff "$ART/$c-before.png" "$ART/$c-after.png" ${!top})
    kept=$(browser_diff "$ART/$c-built.png" "$ART/$c-after.png" ${!stump})
    moving=0
    for k in $(seq 1 10); do
        n=$(browser_diff "$ART/$c-after.png" "$ART/$c-fall$k.png" ${!top})
        [ "$n" -gt "$moving" ] && moving=$n
    done
    echo "$c: top gone $gone px, left as before but $sky px, stump changed $kept px, fall shots differ up to $moving px"
    [ "$gone" -gt 2000 ] || fail "the pillar's top did not go in the world of $c"
    [ "$sky" -lt 300 ] || fail "something of the top stayed in the world of $c"
    [ "$kept" -lt 200 ] || fail "the stump did not stay in the world of $c"
    [ "$moving" -gt 300 ] || fail "$c never showed the top falling"
done
e2e_close a 20
e2e_close b 20
pass
