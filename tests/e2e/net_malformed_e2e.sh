#!/usr/bin/env bash
# A server script of short packets for every reader and unknown ids: each is
# dropped with one line. Values outside their tables, unterminated names,
# coordinates outside the map and NaN are what real servers send: those packets
# are applied with the values neutralised, without a line. The client keeps
# running and keeps playing.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
source "$(dirname "$0")/net_lib.sh"
e2e_init
cat > "$RUN/bad.txt" <<'SCRIPT'
# an empty packet, then short payloads, one per reader
1.0
1.0 00 01 02 03
1.0 01
1.0 02 000000000000000000000000000000000000000000000000000000000000
1.0 03 01
1.0 04
1.0 05 01 02 03
1.0 06 01 02
1.0 08 01 02
1.0 0B 01
1.0 0D 01 01 00 00 00 00
1.0 0E 01 02
1.0 0F 01 02 03
1.0 10 01 02
1.0 11 01
1.0 12 01 02
1.0 14
1.0 15 01
1.0 16 01 02 03 04 05 06
1.0 17 01
1.0 18
1.0 19 01 02 03
1.0 1B 00 01
1.0 1C 01 02
# values outside their tables, missing terminators, coordinates outside the map, NaN:
# applied, not dropped
1.0 07 01 04
1.0 09 01 00 00 02 00000000 010203 4142
1.0 09 01 05 00 02 00000000 010203 4100
1.0 0C 01 09 00 000000000000000000000000 4100
1.0 0D 01 01 FFFFFFFF 00000000 00000000
1.0 0E 01 00000000 00000000 00000000 00000000 00040000 00000000
1.0 1E 01 09
1.0 00 0000C07F 00000000 00000000
# ids nobody reads, a stray map piece and the unexpected packet
1.0 1D 01 02
1.0 20 01
1.0 22
1.0 23 01
1.0 FF 00
1.0 13 789C
1.0 0A
# and the game goes on
2.0 11 00 02 7374696C6C2068657265
# a system message that tries to drive the terminal: title, clear, bell, CR, BS
2.2 11 00 02 1B5D303B6F776E6564071B5B324A0D66616B6508
SCRIPT

net_server server --script "$RUN/bad.txt"
LOG="$RUN/game/client.log"
browser_config game 800 600
e2e_client game "-zpl://127.0.0.1:$NET_PORT"
net_ingame game
net_join game 1 1
e2e_wait_log "$RUN/server.log" 'spawned 0 in team 0' 10 || fail "the player did not spawn"
e2e_wait_log "$LOG" '^still here$' 15 || fail "the client did not read the packet after the bad ones"
e2e_wait_log "$LOG" '^\?\]0;owned\?\?\[2J\?fake\?$' 10 || fail "the hostile chat line was not printed as printable text"
LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' "$LOG" && fail "control bytes reached the console"
sleep 1
kill -0 "$PID_game" 2>/dev/null || fail "the client died"
DROPPED=$(net_count "$LOG" '^Dropped Packet[A-Za-z]+: [0-9]+ bytes do not fit its layout$')
echo "dropped: $DROPPED"
grep -q '^Empty packet dropped$' "$LOG" || fail "the empty packet was not reported"
[ "$DROPPED" -eq 23 ] || fail "$DROPPED of 23 short packets reported"
for id in 29 32 34 35 255; do
    grep -q "^Invalid packet id $id, length" "$LOG" || fail "no line for id $id"
done
grep -q '^Unexpected ShortPlayerDataPacket!!!$' "$LOG" || fail "no line for the short player data"
O0=$(net_count "$RUN/server.log" 'recv 0 PacketOrientationData')
sleep 1
O1=$(net_count "$RUN/server.log" 'recv 0 PacketOrientationData')
[ "$O1" -gt "$O0" ] || fail "the client stopped sending after the bad packets"
e2e_close game 20
[ "$RC_game" = 0 ] || fail "closing gave status $RC_game"
pass
