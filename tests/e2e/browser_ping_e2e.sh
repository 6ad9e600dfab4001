#!/usr/bin/env bash
# Real ping and LAN games: the browser asks each listed server "HELLO" on its game
# port and shows the round trip instead of the list's figure; the LAN tab asks the
# local network "HELLOLAN" and lists who answers, and a click joins it. The
# practice server answers both, beside ENet on the same port (loopback only).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
browser_start "$@"
[ -x "$SW_BUILD/stonewick-server" ] || fail "stonewick-server is not built"

# The list says 999 ms: red. The server is on this machine, a millisecond away.
browser_list "$RUN/list.json" "3 16 999 Practice zpl://127.0.0.1:32887"
e2e_bg server "$SW_BUILD/stonewick-server" --serverlist "$RUN/list.json" --name "Lan Party"
e2e_wait_log "$RUN/server.log" 'listening on tcp port' 20 || fail "the game server did not start"

browser_config game 800 600
e2e_client game
xdotool mousemove --window "$WID_game" 5 5
sleep 2
e2e_shot game pinged
# Channel maxima of the Ping cell of the second row (window y 528 to 548).
channel() { convert "$ART/$1.png" -crop 60x18+650+529 +repage -channel "$2" -separate -format '%[fx:int(255*maxima)]' info:; }
red=$(channel pinged R) green=$(channel pinged G)
echo "ping cell: red $red green $green"
[ "$green" -gt 150 ] && [ "$red" -lt 80 ] || fail "the row still shows the list's 999 ms (red $red, green $green)"

# The LAN tab (bottom left) lists the server under the name it answers with.
e2e_click game 130 570
sleep 1.5
e2e_shot game lan
[ "$(browser_ink "$ART/lan.png" 175 531 270 14 80)" -gt 40 ] || fail "no LAN game listed"
[ "$(browser_ink "$ART/lan.png" 175 511 270 14 80)" -lt 10 ] || fail "the LAN tab shows more than the one game"
e2e_click game 300 538
e2e_wait_log "$RUN/server.log" 'connected 0 protocol' 15 || fail "clicking the LAN game did not join it"
e2e_close game 20
[ "$RC_game" = 0 ] || fail "closing gave status $RC_game"
pass
