#!/usr/bin/env bash
# Community servers close the connection of a client whose first packet is not the
# join, and so does the practice server. In the team menu, before joining, the
# player picks a colour (E) and types a chat line: nothing of it reaches the
# server, the client is not kicked, and the line goes out once the player exists.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
source "$(dirname "$0")/net_lib.sh"
e2e_init
net_server server
LOG="$RUN/game/client.log"
browser_config game 800 600
e2e_client game "-zpl://127.0.0.1:$NET_PORT"
net_ingame game
e2e_key game e
e2e_key game t
e2e_type game "early words"
e2e_key game Return
sleep 1
e2e_shot game waiting
grep -E '^kicking 0' "$RUN/server.log" && fail "the server kicked the client before its join"
grep -E '^recv 0 (PacketSetColor|PacketChatMessage)' "$RUN/server.log" && fail "something went out before the join"
net_join game 1 1
e2e_wait_log "$RUN/server.log" '^joined 0 team 0' 10 || fail "the join did not arrive"
e2e_wait_log "$RUN/server.log" '^recv 0 PacketChatMessage player=0 type=0 text="early words"' 10 ||
    fail "the waiting line did not go out after the join"
joined=$(grep -n '^joined 0' "$RUN/server.log" | head -n1 | cut -d: -f1)
chat=$(grep -n '^recv 0 PacketChatMessage' "$RUN/server.log" | head -n1 | cut -d: -f1)
[ "$chat" -gt "$joined" ] || fail "the chat line came before the join"
grep -q 'server disconnected' "$LOG" && fail "the client was disconnected"
e2e_close game 20
[ "$RC_game" = 0 ] || fail "closing gave status $RC_game"
pass
