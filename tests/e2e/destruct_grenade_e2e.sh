#!/usr/bin/env bash
# Shots and a grenade at a wall: A plays in the second team 10 blocks in front of a
# wall (wire x 222 to 226, four blocks high) and shoots at it (debris, cartridge cases
# at his feet), then throws a grenade at it; B spectates from the
# fixed spectator point (wire 256.5, 256.5, 40, looking towards -x). The grenade
# bounces off the wall back to the ground in front of it, goes off after its fuse with
# a burst of debris, the server's block action digs the crater in both worlds and the
# blast hurts A, who stands in its range.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
source "$(dirname "$0")/net_lib.sh"
E2E_SCREEN=1700x700x24
e2e_init
python3 - "$RUN/wall.vxl" <<'PY'
import struct, sys
with open(sys.argv[1], "wb") as f:
    for y in range(512):
        for x in range(512):
            top = 46 if 222 <= x <= 226 and 246 <= y <= 266 else 50
            color = 0x7FD0C8B0 if top == 46 else 0x7F3F9F5F
            f.write(bytes([0, top, top, 0]) + struct.pack("<I", color))
PY
python3 - "$RUN/script.txt" <<'PY'
import struct, sys
def f(*v): return struct.pack("<" + "f" * len(v), *v).hex()
open(sys.argv[1], "w").write("8.0 00 " + f(236.5, 256.5, 47.6) + "\n")
PY
net_server server --map "$RUN/wall.vxl" --script "$RUN/script.txt"

browser_config a 800 600
browser_config b 800 600
net_player_and_spectator 2
e2e_wait_log "$RUN/server.log" 'script packet 1 to 0:' 30 || fail "A was not moved"
e2e_wait_log "$RUN/server.log" 'recv 0 PacketPositionData position=\(236\.5' 10 || fail "A's new place did not reach the server"
sleep 1
e2e_shot a a-before
e2e_shot b b-before

# Three shots of the rifle at the wall, each shown at once.
for k in 1 2 3; do
    xdotool mousedown --window "$WID_a" 1
    sleep 0.1
    xdotool mouseup --window "$WID_a" 1
    e2e_shot a "a-shot$k"
    sleep 0.6
done
shot=0
for k in 1 2 3; do
    m=$(browser_diff "$ART/a-before.png" "$ART/a-shot$k.png" 150 150 500 250)
    [ "$m" -gt "$shot" ] && shot=$m
done
echo "a: the shots changed up to $shot pixels around the wall"
[ "$shot" -gt 30 ] || fail "the shots showed nothing at the wall"
sleep 2 # the debris and cases are gone again

# The grenade tool, then the pin on the press and the throw on the release.
e2e_key a 4
sleep 1
xdotool mousedown --window "$WID_a" 1
sleep 0.3
xdotool mouseup --window "$WID_a" 1
e2e_wait_log "$RUN/server.log" 'recv 0 PacketGrenade' 10 || fail "the throw did not reach the server"
sleep 2.3
for k in 1 2 3 4 5 6; do
    e2e_shot a "a-blast$k"
done
for k in 1 2 3 4 5 6; do
    e2e_shot b "b-blast$k"
done
e2e_wait_log "$RUN/server.log" 'grenade of 0 exploded at' 10 || fail "the grenade never went off"
e2e_wait_log "$RUN/server.log" 'grenade of 0 hurt 0 by [0-9]+' 5 || fail "the blast did not hurt A"
sleep 4
e2e_shot a a-after
e2e_shot b b-after
grep -E 'grenade of 0' "$RUN/server.log"
for c in a b; do
    n=$(browser_diff "$ART/$c-before.png" "$ART/$c-after.png" 0 150 800 350)
    burst=0
    for k in 1 2 3 4 5 6; do
        m=$(browser_diff "$ART/$c-after.png" "$ART/$c-blast$k.png" 0 150 800 350)
        [ "$m" -gt "$burst" ] && burst=$m
    done
    echo "$c: the wall changed $n pixels, the blast shots differ from the end by up to $burst"
    [ "$n" -gt 150 ] || fail "the blast left the wall whole in the world of $c"
    # B's shots come after A's, when the debris has settled: only A must show the burst.
    [ "$c" = b ] || [ "$burst" -gt 150 ] || fail "$c showed no burst"
    kill -0 "$(e2e_pid "$c")" 2>/dev/null || fail "$c died"
done
e2e_close a 20
e2e_close b 20
pass
