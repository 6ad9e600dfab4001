#!/usr/bin/env bash
# A server that refuses protocol 3 and later kicks: the client falls back to 4,
# plays, then prints the kick's reason, shows it and is back in the browser.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
source "$(dirname "$0")/net_lib.sh"
e2e_init
net_server server --refuse-v3 --kick-after 5 kicked
LOG="$RUN/game/client.log"

browser_config game 800 600
e2e_client game "-zpl://127.0.0.1:$NET_PORT"
e2e_wait_log "$RUN/server.log" 'connected [0-9]+ protocol 4' 15 || fail "no second attempt with protocol 4"
grep -Eq 'connected [0-9]+ protocol 3' "$RUN/server.log" && fail "protocol 3 was accepted"
e2e_wait_log "$LOG" 'server disconnected! reason: Wrong protocol' 5 || fail "the refusal's reason was not printed"
net_ingame game
net_join game 1 2
e2e_wait_log "$RUN/server.log" 'spawned [0-9]+ in team 0' 10 || fail "the player did not spawn after the fallback"
sleep 0.5
e2e_shot game playing

e2e_wait_log "$LOG" 'server disconnected! reason: Kicked' 15 || fail "no kick line on the console"
sleep 1
e2e_shot game kicked
kill -0 "$PID_game" 2>/dev/null || fail "the client ended on the kick"
# The browser replaces the world, and the red notice names the reason.
[ "$(browser_diff "$ART/playing.png" "$ART/kicked.png" 0 0 800 600)" -gt 100000 ] || fail "the world is still shown"
read -r r g b <<<"$(e2e_pixel "$ART/kicked.png" 232 256)"
[ "$r" -gt 150 ] && [ "$g" -lt 80 ] && [ "$b" -lt 80 ] || fail "no red notice after the kick ($r $g $b)"
e2e_close game 20
[ "$RC_game" = 0 ] || fail "closing gave status $RC_game"
pass
