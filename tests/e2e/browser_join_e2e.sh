#!/usr/bin/env bash
# Joining from the server browser against the local game server: clicking a
# row, typing an address, the kick notice, and a typed map file played offline.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
browser_start "$@"
[ -x "$SW_BUILD/stonewick-server" ] || fail "stonewick-server is not built"

# The game server on its default ports serves the list and the version; it
# kicks every client 4 s after it connected.
browser_list "$RUN/list.json" "5 16 40 Practice zpl://127.0.0.1:32887" "0 16 80 Nowhere zpl://127.0.0.1:9"
e2e_bg server "$SW_BUILD/stonewick-server" --serverlist "$RUN/list.json" --kick-after 4 kicked
e2e_wait_log "$RUN/server.log" 'listening on tcp port' 20 || fail "the game server did not start"

browser_config game 800 600
e2e_client game
xdotool mousemove --window "$WID_game" 5 5
sleep 1.5
e2e_shot game browser
# Rows: local entry, Practice (5 players), Nowhere (empty); few rows rest against
# the bottom of the area, so row i of 3 is hovered at window y 508 ... 528 + 20 (i - 1).
e2e_click game 300 518
e2e_wait_log "$RUN/server.log" 'connected 0 protocol' 15 || fail "clicking the row did not join its server"
e2e_wait_log "$RUN/game/client.log" 'server disconnected! reason: Kicked' 15 || fail "no kick line on the console"
sleep 0.5
e2e_shot game kicked
read -r r g b <<<"$(e2e_pixel "$ART/kicked.png" 232 256)"
[ "$r" -gt 150 ] && [ "$g" -lt 80 ] && [ "$b" -lt 80 ] || fail "no red disconnect notice after the kick ($r $g $b)"
[ "$(browser_lit "$ART/kicked.png" 240 272 320 20)" -gt 200 ] || fail "no \"Disconnected from server\" text"

# A typed address and Enter join it.
e2e_type game "zpl://127.0.0.1:32887"
e2e_key game Return
# count_at_least FILE REGEX N: waits up to 15 s for N matching lines.
count_at_least() {
    local i
    for i in $(seq 1 150); do
        [ "$(grep -Ec -- "$2" "$1")" -ge "$3" ] && return 0
        sleep 0.1
    done
    return 1
}
count_at_least "$RUN/server.log" '^connected [0-9]+ protocol' 2 || fail "typing the address and Enter did not join"
count_at_least "$RUN/game/client.log" 'server disconnected! reason: Kicked' 2 || fail "the second game was not kicked"
sleep 0.5

# A typed folder is no map: the browser stays and the client lives on; its message
# stays until a key dismisses it.
e2e_type game "$RUN"
e2e_key game Return
sleep 1
kill -0 "$PID_game" 2>/dev/null || fail "the client died on a typed folder"
sleep 2
e2e_shot game not-an-address
[ "$(browser_lit "$ART/not-an-address.png" 200 280 400 40)" -gt 200 ] || fail "the failed join said nothing"
e2e_key game Escape
sleep 0.5

# A typed path of a VXL file plays it without a server: the browser is gone.
python3 - "$RUN/flat.vxl" <<'PY'
import struct, sys
with open(sys.argv[1], "wb") as f:
    column = bytes([0, 50, 50, 0]) + struct.pack("<I", 0x7F3F9F5F)
    f.write(column * (512 * 512))
PY
e2e_shot game before-map
e2e_type game "$RUN/flat.vxl"
e2e_key game Return
sleep 2
e2e_shot game offline
[ "$(browser_diff "$ART/before-map.png" "$ART/offline.png" 100 60 250 40)" -gt 200 ] \
    || fail "the typed map file did not leave the browser"
[ "$(grep -Ec '^connected [0-9]+ protocol' "$RUN/server.log")" = 2 ] || fail "the map file was sent to a server"
kill -0 "$PID_game" 2>/dev/null || fail "the client died on the offline map"
e2e_close game 20
[ "$RC_game" = 0 ] || fail "closing gave status $RC_game"
pass
