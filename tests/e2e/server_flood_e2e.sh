#!/usr/bin/env bash
# Forged ENet connects against the game server: 4000 connect commands from 20
# other loopback addresses (127.0.0.2 to 127.0.0.21) whose handshakes are never
# completed. The player already in the game stays and keeps playing, a new client
# joins during the flood within a few seconds (the time is printed), and the
# forged half-open peers time out within seconds.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
source "$(dirname "$0")/net_lib.sh"
e2e_init
net_flat_map "$RUN/flat.vxl" 50
net_server server --map "$RUN/flat.vxl" --max-players 4

e2e_client a "-zpl://127.0.0.1:$NET_PORT"
net_ingame a
net_join a 1 1
e2e_wait_log "$RUN/server.log" '^spawned 0 in team 0' 10 || fail "A did not spawn"
e2e_wait_log "$RUN/server.log" '^version reply from 0: ok' 10 || fail "A did not answer the version request"

# 4000 connects over 8 s from 20 addresses, each with its own connect id.
cat >"$RUN/forge.py" <<'PY'
import random, socket, struct, sys, time
port = int(sys.argv[1])
socks = []
for i in range(20):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.%d" % (2 + i), 0))
    s.setblocking(False)
    socks.append(s)
sent = 0
start = time.monotonic()
while sent < 4000:
    connect_id = random.getrandbits(32)
    # header: no peer id yet, sent time; connect command with acknowledge wanted
    packet = struct.pack(">HHBBHHBBIIIIIIIIII", 0x8FFF, 0, 0x82, 0xFF, 1, 0, 0xFF, 0xFF,
                         1400, 32768, 1, 0, 0, 5000, 2, 2, connect_id, 3)
    socks[sent % 20].sendto(packet, ("127.0.0.1", port))
    sent += 1
    if sent % 50 == 0:
        time.sleep(max(0, start + sent / 500 - time.monotonic()))
print("forged %d connects in %.1f s" % (sent, time.monotonic() - start))
PY
python3 "$RUN/forge.py" "$NET_PORT" >"$RUN/forge.log" 2>&1 &
fpid=$!
E2E_PIDS+=("$fpid")
O0=$(net_count "$RUN/server.log" 'recv 0 PacketOrientationData')
sleep 1
# A new client during the flood gets a slot within a few seconds, its map and the version check.
JOIN_START=$(date +%s.%N)
e2e_client b "-zpl://127.0.0.1:$NET_PORT"
e2e_wait_log "$RUN/server.log" '^connection from 127\.0\.0\.1:[0-9]+ in slot 1' 5 \
    || fail "a new client could not connect within 5 s during the flood"
echo "the new client connected $(awk -v s="$JOIN_START" -v e="$(date +%s.%N)" 'BEGIN { printf "%.2f", e - s }') s after it started (window included)"
kill -0 "$fpid" 2>/dev/null || fail "the flood was over before the new client connected"
e2e_wait_log "$RUN/server.log" '^version reply from 1: ok' 15 || fail "the new client did not finish its version check"
wait "$fpid" || fail "the forger failed"
cat "$RUN/forge.log"
grep -Eq '^connection from 127\.0\.0\.([2-9]|1[0-9]|2[01]):' "$RUN/server.log" && fail "a forged connect completed"
# The forged handshakes time out and nothing of theirs is left.
e2e_wait_log "$RUN/server.log" '^enet: [1-9][0-9]* half-open connects timed out' 8 \
    || fail "the half-open peers did not time out"
grep -E '^enet: ' "$RUN/server.log" | tail -n 3
# A was there all along and still plays.
sleep 1
O1=$(net_count "$RUN/server.log" 'recv 0 PacketOrientationData')
echo "A sent $((O1 - O0)) orientations during the flood"
[ "$O1" -gt "$((O0 + 20))" ] || fail "A stopped sending during the flood"
grep -q '^disconnected 0' "$RUN/server.log" && fail "A was dropped"
grep -q 'server disconnected' "$RUN/a/client.log" && fail "A saw a disconnect"
for c in a b; do kill -0 "$(e2e_pid "$c")" 2>/dev/null || fail "$c died"; done
e2e_close a 20
e2e_close b 20
pass
