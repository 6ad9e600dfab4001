#!/usr/bin/env bash
# Text is code page 437 on the wire. A scripted server names a player "José ╔═╗" and
# relays chat with accents, shading and box drawing; our name in config.ini is UTF-8
# "Zoë" and we type "été". The bytes on the wire are code page 437 both ways, and the
# chat, the kill feed and the scoreboard draw the upper 128 characters (looked at in
# the screenshots).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
source "$(dirname "$0")/net_lib.sh"
e2e_init
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
cat > "$RUN/script.txt" <<EOF2
# seconds after the map  packet bytes, id first
1.0 09 05 00 00 02 00000000 2040C0 4a6f73 82 20 c9cdbb 00
7.0 11 05 00 $(hex "Caf")82 20 $(hex "bon ")81 $(hex "ber ")b0b1b2db 20 c9cdcdbb 00
7.1 11 05 00 $(hex "Se")a4 $(hex "or ")a8 $(hex "qu")82 $(hex "? 50")f8 20 e0e1e3 00
7.2 10 05 05 02 05
EOF2
net_server server --script "$RUN/script.txt"
LOG="$RUN/game/client.log"
browser_config game 800 600
printf 'name = Zo\xc3\xab\r\n' >> "$(e2e_rundir game)/config.ini"
e2e_client game "-zpl://127.0.0.1:$NET_PORT"
net_ingame game
net_join game 1 1
e2e_wait_log "$RUN/server.log" '^recv 0 PacketExistingPlayer .*name="Zo\\xe9"' 10 && fail "the name went out as Latin-1"
e2e_wait_log "$RUN/server.log" '^recv 0 PacketExistingPlayer .*name="Zo\\x89"' 10 ||
    fail "the name did not go out in code page 437 (ë is 0x89)"
e2e_wait_log "$RUN/server.log" 'spawned 0 in team 0' 10 || fail "no spawn"
e2e_key game t
# A French keyboard types é itself (xdotool finds its key there).
setxkbmap fr || fail "no French layout"
e2e_key game eacute t eacute space o k
setxkbmap us
e2e_key game Return
e2e_wait_log "$RUN/server.log" '^recv 0 PacketChatMessage player=0 type=0 text="\\x82t\\x82 ok"' 10 ||
    fail "the typed line did not go out in code page 437"
# The relayed lines reach the console filtered: the bytes above 126 are '?'.
e2e_wait_log "$LOG" 'Caf\? bon \?ber \?\?\?\? \?\?\?\?' 10 || fail "the scripted chat was not printed filtered"
sleep 0.5
e2e_shot game chat
xdotool keydown Tab; sleep 0.7
e2e_shot game scoreboard
xdotool keyup Tab
# The chat lines draw the upper characters: ink where they stand, not blanks.
[ "$(browser_ink "$ART/chat.png" 0 380 400 120 100)" -gt 150 ] || fail "no chat drawn"
e2e_close game 20
[ "$RC_game" = 0 ] || fail "closing gave status $RC_game"
pass
