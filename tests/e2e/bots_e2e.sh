#!/usr/bin/env bash
# A player alone among the practice server's bots on the practice map: the bots come,
# shoot at the player, hurt it, kill it, and it comes back; screenshots show bots
# moving and shooting.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
source "$(dirname "$0")/net_lib.sh"
e2e_init
net_server server --bots 4 --bot-skill 3 --respawn 10
SLOG="$RUN/server.log"
LOG="$RUN/game/client.log"
# The bots hold slots 0 to 3 and are already at it.
[ "$(net_count "$SLOG" '^joined [0-3] team [01] weapon')" = 4 ] || fail "the four bots did not join"

browser_config game 800 600
e2e_client game "-zpl://127.0.0.1:$NET_PORT"
net_ingame game
e2e_wait_log "$SLOG" '^connected 4 ' 10 || fail "the player did not get slot 4"
# The second team, in the east: the bots of the first come over the river towards it.
net_join game 2 1
e2e_wait_log "$SLOG" '^spawned 4 in team 1' 10 || fail "the player was not spawned"
sleep 1
e2e_shot game spawned

# Towards the other team: the view starts looking west, where it comes from.
wid=$(e2e_wid game)
xdotool windowfocus --sync "$wid" 2>/dev/null
xdotool keydown w
for i in $(seq 1 25); do
    sleep 1
    grep -Eq '^recv [0-9]+ PacketHit target=4 ' "$SLOG" && break
done
xdotool keyup w

e2e_wait_log "$SLOG" '^recv [0-3] PacketHit target=4 ' 60 || fail "no bot shot at the player within a minute"
# A hit takes health: the number under the view drops (the first frames show the shooter).
sleep 0.3
e2e_shot game shot_at
sleep 0.4
e2e_shot game hurt
[ "$(browser_diff "$ART/spawned.png" "$ART/hurt.png" 300 540 110 60)" -gt 200 ] \
    || grep -Eq '^killed 4 ' "$SLOG" || fail "the health shown did not change after the hit"
# Each hit the rules accept takes health: the player is told, and dies at the end of it.
e2e_wait_log "$SLOG" '^killed 4 by [0-3] ' 90 || fail "the bots did not kill the player"
e2e_shot game killed
# Dead, the view follows the others: a click picks a bot, seen moving and shooting
# (one standing guard, or down on a knee to shoot, moves on to the next).
moved=
for k in 1 2 3 4 5; do
    e2e_click game 400 300
    sleep 0.5
    e2e_shot game "follow${k}a"
    sleep 1
    e2e_shot game "follow${k}b"
    if [ "$(browser_diff "$ART/follow${k}a.png" "$ART/follow${k}b.png" 0 100 800 400)" -gt 2000 ]; then
        moved=1
        break
    fi
done
[ -n "$moved" ] || fail "no followed bot moved"
e2e_wait_log "$SLOG" '^spawned 4 in team 1' 1 || fail "no spawn line"
n=$(net_count "$SLOG" '^spawned 4 in team 1')
# The respawn comes 10 s after the death, however soon a followed bot was seen moving.
for i in $(seq 1 130); do
    [ "$(net_count "$SLOG" '^spawned 4 in team 1')" -gt "$n" ] && break
    sleep 0.1
done
[ "$(net_count "$SLOG" '^spawned 4 in team 1')" -gt "$n" ] || fail "the player did not respawn"
sleep 1
e2e_shot game respawned

# The bots fight each other too, and move between the world updates the player sees.
[ "$(net_count "$SLOG" '^recv [0-3] PacketHit ')" -ge 3 ] || fail "the bots hardly shot"
kill -0 "$PID_game" 2>/dev/null || fail "the client died"
grep -q '^Dropped' "$LOG" && fail "the client dropped server packets: $(grep '^Dropped' "$LOG" | head -3)"
e2e_close game 20
[ "$RC_game" = 0 ] || fail "closing gave status $RC_game"
pass
