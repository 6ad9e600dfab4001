#!/usr/bin/env bash
# The client against the local game server: the fallback from protocol 3 to 4,
# the map transfer and its cache answer, the version and echo checks, scripted
# packets (good and malformed) that the client reads and survives, and a join
# among the server's bots.
source "$(dirname "$0")/lib.sh"
e2e_init
[ -x "$SW_BUILD/stonewick-server" ] || fail "stonewick-server is not built"

# Chat lines of type 2 (system) are printed on the client's console.
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
cat > "$RUN/script.txt" <<EOF2
# seconds after the map  packet bytes, id first
0.5 1100 02 $(hex "hello from the script")00
0.6 05 01
0.7 ff 00
0.8 11 00 02 $(hex "still alive")
EOF2
e2e_bg server "$SW_BUILD/stonewick-server" --port 0 --http-port -1 --bots 3 --refuse-v3 --script "$RUN/script.txt"
e2e_wait_log "$RUN/server.log" 'listening on udp port [0-9]+' 30 || fail "the server did not start"
port=$(grep -Eo 'listening on udp port [0-9]+' "$RUN/server.log" | grep -Eo '[0-9]+$')

e2e_client game "-zpl://127.0.0.1:$port"
log="$RUN/game/client.log"
e2e_wait_log "$RUN/server.log" 'refused connection .* protocol 3' 10 || fail "protocol 3 was not refused"
# The three bots hold slots 0 to 2.
e2e_wait_log "$RUN/server.log" '^connected 3 protocol 4' 15 || fail "no fallback to protocol 4"
e2e_wait_log "$RUN/server.log" '^recv 3 PacketMapCached cached=0' 15 || fail "no map cache answer"
size=$(grep -Eo '^connected 3 protocol 4, map [0-9]+' "$RUN/server.log" | grep -Eo '[0-9]+$')
e2e_wait_log "$log" "^map data was $size bytes" 15 || fail "the map stream did not arrive whole"
grep -q 'corrupt' "$log" && fail "the client found the map stream corrupt"
e2e_wait_log "$RUN/server.log" '^version reply from 3: ok' 15 || fail "no version reply"
e2e_wait_log "$log" 'hello from the script' 15 || fail "the scripted chat line did not arrive"
e2e_wait_log "$log" 'Invalid packet id 255' 5 || fail "the unknown id was not reported"
e2e_wait_log "$log" 'still alive' 5 || fail "the client did not read on after the malformed packets"
e2e_wait_log "$RUN/server.log" '^echo reply from 3: ok' 15 || fail "no echo reply"
# Joining: the first team and the rifle; the server creates the player among
# the bots and the client starts sending its state.
e2e_key game 1
e2e_key game 1
e2e_wait_log "$RUN/server.log" '^joined 3 team 0 weapon 0' 10 || fail "the join request did not arrive"
e2e_wait_log "$RUN/server.log" '^recv 3 PacketPositionData' 10 || fail "the client sent no position after its creation"
sleep 1
e2e_shot game joined
# The bots came with the game and walk about; everything the server itself sent fitted the client's layouts: only the two
# scripted faults were reported.
[ "$(grep -c '^Dropped' "$log")" = 1 ] || fail "the client dropped server packets: $(grep '^Dropped' "$log" | head -3)"
[ "$(grep -c '^Invalid packet id' "$log")" = 1 ] || fail "the client refused server packet ids"
kill -0 "$PID_game" 2>/dev/null || fail "the client died"
e2e_close game 20
[ "$RC_game" = 0 ] || fail "closing gave status $RC_game"
e2e_wait_log "$RUN/server.log" '^disconnected 3' 10 || fail "the server did not see the client leave"
pass
