#!/usr/bin/env bash
# One client against the local game server: the direct connection, the map
# download with its console lines and cache file, joining a team, the state
# going out on its timers, and the second visit loading the map from cache/.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
source "$(dirname "$0")/net_lib.sh"
e2e_init
net_server server --refuse-v3 # protocol 4, which answers the map start
CRC=$(grep -Eo 'crc [0-9A-F]{8}' "$RUN/server.log" | head -n1 | cut -d' ' -f2)
SIZE=$(grep -Eo ': [0-9]+ bytes compressed' "$RUN/server.log" | grep -Eo '[0-9]+' | head -n1)
[ -n "$CRC" ] && [ -n "$SIZE" ] || fail "the server named no map"
LOG="$RUN/game/client.log"

browser_config game 800 600
e2e_client game "-zpl://127.0.0.1:$NET_PORT"
e2e_wait_log "$LOG" "map data was $SIZE bytes" 30 || fail "the map transfer did not end"
grep -q "^Connecting to 127.0.0.1 at port $NET_PORT\$" "$LOG" || fail "no connecting line"
grep -q '^map name: ' "$LOG" || fail "no map name line"
grep -Eq '^map crc32: 0x[0-9A-F]{8}$' "$LOG" || fail "no map CRC line"
for i in $(seq 1 100); do [ -f "$RUN/game/cache/$CRC.vxl" ] && break; sleep 0.1; done
[ "$(net_count "$LOG" "^cache/$CRC.vxl\$")" -ge 2 ] || fail "the map was not saved as cache/$CRC.vxl"
[ "$(stat -c %s "$RUN/game/cache/$CRC.vxl")" -gt 500000 ] || fail "cache/$CRC.vxl is not a whole map"
grep -q 'recv 0 PacketMapCached cached=0' "$RUN/server.log" || fail "the first visit did not answer PacketMapCached 0"
sleep 1
e2e_shot game overview

# Team 1 (the first team), then the rifle: the join request, then the spawn.
net_join game 1 1
e2e_wait_log "$RUN/server.log" 'recv 0 PacketExistingPlayer player=0 team=0 weapon=0 tool=2' 10 \
    || fail "no join request"
e2e_wait_log "$RUN/server.log" 'spawned 0 in team 0' 10 || fail "the server did not spawn the player"
sleep 1
e2e_shot game spawned
# First person looks at the horizon: the top of the view is open sky, unlike the overview.
[ "$(browser_diff "$ART/overview.png" "$ART/spawned.png" 0 0 800 600)" -gt 20000 ] \
    || fail "the view did not change to first person"

# Position once a second, orientation twenty times a second (bounded by the frame rate here).
P0=$(net_count "$RUN/server.log" 'recv 0 PacketPositionData')
O0=$(net_count "$RUN/server.log" 'recv 0 PacketOrientationData')
sleep 4
P1=$(net_count "$RUN/server.log" 'recv 0 PacketPositionData')
O1=$(net_count "$RUN/server.log" 'recv 0 PacketOrientationData')
P=$((P1 - P0)); O=$((O1 - O0))
echo "in 4 s: $P positions, $O orientations"
[ "$P" -ge 3 ] && [ "$P" -le 5 ] || fail "$P position packets in 4 s"
[ "$O" -ge 20 ] && [ "$O" -le 84 ] || fail "$O orientation packets in 4 s"
grep -q 'recv 0 PacketSetTool player=0 tool=2' "$RUN/server.log" || fail "the held tool was not sent"

# T opens the chat line, the first character typed is kept, Enter sends it.
e2e_key game t
e2e_type game "hello there"
e2e_key game Return
e2e_wait_log "$RUN/server.log" 'recv 0 PacketChatMessage player=0 type=0 text="hello there"' 10 \
    || fail "the typed chat line did not go out"
e2e_wait_log "$LOG" ': hello there$' 10 || fail "the server's chat line was not shown"

e2e_close game 20
[ "$RC_game" = 0 ] || fail "closing gave status $RC_game"
e2e_wait_log "$RUN/server.log" 'disconnected 0' 10 || fail "the client left without a disconnect"

# Second visit: the map comes from cache/, and the server hears so.
e2e_client game "-zpl://127.0.0.1:$NET_PORT"
e2e_wait_log "$RUN/server.log" 'PacketMapCached cached=1' 30 || fail "the second visit did not load the cached map"
e2e_wait_log "$LOG" 'map data was' 30 || fail "the second transfer did not end"
grep -q 'Map stream\|Map refused' "$LOG" && fail "the cached map was refused"
e2e_close game 20
[ "$RC_game" = 0 ] || fail "closing gave status $RC_game"
pass
