#!/usr/bin/env bash
# Two clients on one server over a flat map. B spectates from the fixed
# spectator point (wire 256.5, 256.5, 40, looking towards -x); A plays in the
# second team and is put 20 blocks in front of B. Block lines and block
# actions from the server then change both worlds where both can see them,
# and B sees A walk.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
source "$(dirname "$0")/net_lib.sh"
E2E_SCREEN=1700x700x24  # room for both windows side by side: a covered window shoots black
e2e_init
net_flat_map "$RUN/flat.vxl" 50

# Packets for each client, timed from its connection: A (slot 0) is moved to
# wire (236.5, 256.5, 47.6), a wall of block lines rises at x 226 from z 36 to
# the ground, then a grenade blast opens B's line of sight (z 39 to 41) and a
# three-block dig opens A's (z 46 to 48).
python3 - "$RUN/script.txt" <<'PY'
import struct, sys
def f(*v): return struct.pack("<" + "f" * len(v), *v).hex()
def i(*v): return struct.pack("<" + "i" * len(v), *v).hex()
lines = ["10.0 00 " + f(236.5, 256.5, 47.6)]
for z in range(36, 50):
    lines.append("13.0 0E 00 " + i(226, 250, z, 226, 262, z))
lines.append("17.0 0D 00 03 " + i(226, 256, 40))
lines.append("17.0 0D 00 02 " + i(226, 256, 47))
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
PY
net_server server --map "$RUN/flat.vxl" --script "$RUN/script.txt"

browser_config a 800 600
browser_config b 800 600
net_player_and_spectator 2

# shots NAME SLOT PACKET SUFFIX: a screenshot of NAME 1.5 s after its script packet
# (numbered from 1) went out.
shots() {
    e2e_wait_log "$RUN/server.log" "script packet $3 to $2:" 30 || fail "script packet $3 never reached slot $2"
    sleep 1.5
    e2e_shot "$1" "$1-$4"
}
# changed NAME SLOT PACKET SUFFIX REF X Y W H MIN: after the script packet,
# screenshots of NAME until at least MIN pixels of the box differ from REF
# (a loaded machine may take a few seconds to mesh and upload the change).
changed() {
    e2e_wait_log "$RUN/server.log" "script packet $3 to $2:" 30 || fail "script packet $3 never reached slot $2"
    local n=0 i
    for i in $(seq 1 24); do
        sleep 0.5
        e2e_shot "$1" "$1-$4"
        n=$(browser_diff "$ART/$5" "$ART/$1-$4.png" "$6" "$7" "$8" "$9")
        [ "$n" -gt "${10}" ] && break
    done
    echo "$1-$4: $n pixels changed"
    [ "$n" -gt "${10}" ]
}
shots a 0 1 before
shots b 1 1 before
for c in a b; do
    slot=0; [ "$c" = b ] && slot=1
    changed "$c" "$slot" 15 wall "$c-before.png" 350 250 100 100 5000 || fail "the block lines did not change the world of $c"
done
for c in a b; do
    slot=0; [ "$c" = b ] && slot=1
    changed "$c" "$slot" 17 open "$c-wall.png" 390 290 20 20 200 || fail "the block actions did not change the world of $c"
done

# A walks sideways; B's view of the world is otherwise still.
e2e_shot b b-still1
sleep 0.5
e2e_shot b b-still2
[ "$(browser_diff "$ART/b-still1.png" "$ART/b-still2.png" 0 0 800 600)" -lt 50 ] || fail "B's view is not still"
xdotool windowfocus --sync "$WID_a"
xdotool keydown d; sleep 1.5; xdotool keyup d
sleep 1.5
e2e_shot b b-moved
m=$(browser_diff "$ART/b-still2.png" "$ART/b-moved.png" 0 0 800 600)
echo "B saw $m pixels change while A walked"
grep -q 'recv 0 PacketPositionData position=(236\.5[0-9]*,2[0-4][0-9]\.' "$RUN/server.log" \
    || fail "A's walk did not reach the server"
[ "$m" -gt 100 ] || fail "B did not see A move"
for c in a b; do kill -0 "$(e2e_pid "$c")" 2>/dev/null || fail "$c died"; done
e2e_close a 20
e2e_close b 20
pass
