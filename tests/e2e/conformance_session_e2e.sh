#!/usr/bin/env bash
# A session as a real third-party server plays it (tests/conformance/real_server_session.txt):
# a map with empty top runs and padding, a game state with NaN intel and 20 padding
# bytes, 16-byte names without terminator, unknown weapon, tool and team, a world update
# with bad entries, block actions reaching outside the map, then a kick. The map loads,
# the team menu fits at 800 x 600, the player spawns, the other players are seen, nothing
# is dropped, and the browser's spinner stays clear of the red disconnect box.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
source "$(dirname "$0")/net_lib.sh"
e2e_init

# The map as a real editor writes it: every column a span with an empty top run
# (E = S - 1) and then a one-voxel last span at wire z 50; the copy the script sends
# has 7 bytes of padding after the last column. Then the script: the map transfer in
# front of the hand-written session.
python3 - "$RUN/map.vxl" "$RUN/session.txt" "$SW_SOURCE/tests/conformance/real_server_session.txt" <<'PY'
import struct, sys, zlib
top = 50
column = bytes([1, top, top - 1, 0, 0, top, top, top]) + struct.pack("<I", 0x7F3F9F5F)
vxl = column * (512 * 512)
open(sys.argv[1], "wb").write(vxl)
stream = zlib.compress(vxl + bytes(7), 9)
with open(sys.argv[2], "w") as out:
    out.write("# the map transfer: short PacketMapStart, then the zlib stream in pieces\n")
    out.write("0.5 12 %s\n" % struct.pack("<I", len(stream)).hex())
    for i in range(0, len(stream), 1024):
        out.write("0.5 13 %s\n" % stream[i:i + 1024].hex())
    out.write(open(sys.argv[3]).read())
PY

net_server server --map "$RUN/map.vxl" --script "$RUN/session.txt" --kick-after 14 kicked
grep -q 'map .* is not a valid VXL file' "$RUN/server.log" && fail "the server refused the map"
LOG="$RUN/game/client.log"
browser_config game 800 600
e2e_client game "-zpl://127.0.0.1:$NET_PORT"
e2e_wait_log "$LOG" '^map data was' 15 || fail "no map from the server"
START=$(date +%s.%N) # about when the server queued the map: the script's clock
# Waits until the script's clock reads $1 seconds.
until_script() { sleep "$(awk -v s="$START" -v t="$1" -v now="$(date +%s.%N)" 'BEGIN { d = s + t - now; print (d > 0 ? d : 0) }')"; }

# The server's own transfer, then the scripted one ended by the quirky game state.
e2e_wait_log "$LOG" 'Map: 7 bytes after the last column ignored' 15 || fail "the scripted map did not load"
[ "$(net_count "$LOG" '^map data was')" -ge 2 ] || fail "the scripted transfer did not end"
sleep 1
e2e_shot game team_menu
# The three labels at 800 x 600: ink along the row, with gaps between them.
for x in 0 250 500; do
    [ "$(browser_ink "$ART/team_menu.png" $((x + 10)) 520 $((x == 500 ? 280 : 220)) 60 100)" -gt 40 ] ||
        fail "no label near x $x"
done
net_join game 1 1
e2e_wait_log "$RUN/server.log" 'spawned 0 in team 0' 10 || fail "the join was not accepted"

# The scripted spawn at (100.5, 256.5) with a 16-byte name: the client plays from there.
e2e_wait_log "$RUN/server.log" 'recv 0 PacketPositionData position=\(100\.[0-9]+,256\.[0-9]+' 12 ||
    fail "the player did not spawn at the scripted point"
# The others come at 9 s.
sleep 0.5
awk -v s="$START" -v now="$(date +%s.%N)" 'BEGIN { exit !(now - s < 8.5) }' || fail "too late for the picture without the others"
e2e_shot game alone
until_script 11
e2e_shot game players
# The three figures stand 10 to 15 blocks ahead, in the middle of the view.
CHANGED=$(browser_diff "$ART/alone.png" "$ART/players.png" 250 150 300 250)
echo "pixels changed by the other players: $CHANGED"
[ "$CHANGED" -gt 1500 ] || fail "the other players are not seen ($CHANGED pixels)"

e2e_wait_log "$LOG" 'server disconnected! reason: Kicked' 15 || fail "no kick"
sleep 1.5
e2e_shot game kicked
kill -0 "$PID_game" 2>/dev/null || fail "the client ended"
grep -E '^Dropped ' "$LOG" && fail "a packet was dropped"
# The red box in the middle, the spinner's text below it, not on it.
read -r r g b <<<"$(e2e_pixel "$ART/kicked.png" 232 256)"
[ "$r" -gt 150 ] && [ "$g" -lt 80 ] && [ "$b" -lt 80 ] || fail "no red notice after the kick ($r $g $b)"
[ "$(browser_ink "$ART/kicked.png" 300 395 200 40 150)" -gt 40 ] || fail "no \"Please wait...\" below the box"
e2e_close game 20
[ "$RC_game" = 0 ] || fail "closing gave status $RC_game"
pass
