#!/usr/bin/env bash
# A player shoots one of the practice server's bots dead, with a real client and our
# server on a flat map. The bot holds (--bots-hold: it stands and never fires), and
# the operator's console puts both where the shots are sure: the player (slot 1, the
# second team, whose view starts looking along -x) at wire (276.5, 256.5, 47.6), the
# bot (slot 0) 5 blocks ahead of him on the ground. The rifle (49 a torso hit, 100
# the head) hurts the bot until it dies: the server's hurt and kill lines, the kill
# feed on the player's screen, and the bot's respawn at its team's spawn.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
source "$(dirname "$0")/net_lib.sh"
source "$(dirname "$0")/combat_lib.sh"
e2e_init
net_flat_map "$RUN/flat.vxl" # ground at wire z 50: a standing eye is at 47.6
net_server_console server --map "$RUN/flat.vxl" --bots 1 --bots-hold --respawn 2
SLOG="$RUN/server.log"
LOG="$RUN/game/client.log"
grep -q '^joined 0 team 0 weapon' "$SLOG" || fail "the bot did not join the first team"
BOT=$(sed -n 's/^joined 0 team 0 weapon [0-9] as "\(.*\)"$/\1/p' "$SLOG" | head -n1)
echo "the bot is $BOT"

browser_config game 800 600
e2e_client game "-zpl://127.0.0.1:$NET_PORT"
net_ingame game
e2e_wait_log "$SLOG" '^connected 1 ' 10 || fail "the player did not get slot 1"
net_join game 2 1 # the second team, the rifle
e2e_wait_log "$SLOG" '^spawned 1 in team 1' 10 || fail "the player was not spawned"
e2e_wait_log "$SLOG" '^recv 1 PacketExistingPlayer .*weapon=0' 1 || fail "the player did not take the rifle"

net_console "put 1 276.5 256.5 47.6"
e2e_wait_log "$SLOG" '^put 1 at \(276\.5,256\.5,47\.6\)$' 5 || fail "the console did not put the player"
net_console "put 0 271.5 256.5"
e2e_wait_log "$SLOG" '^put 0 at \(271\.5,256\.5,47\.6\)$' 5 || fail "the console did not put the bot"
# The client reports its position every second: it must be the put one before the shots.
e2e_wait_log "$SLOG" '^recv 1 PacketPositionData position=\(276\.[3-7][0-9]*,256\.[3-7]' 5 ||
    fail "the player did not report the put position"
sleep 0.5
e2e_shot game aim-head
grep -q '^refused' "$SLOG" && fail "the server refused something: $(grep '^refused' "$SLOG" | head -n1)"

COMBAT_SHOOTER=game # the lib's mouse and click act in the player's window
hits() { net_count "$SLOG" '^recv 1 PacketHit target=0 type=[0-3]'; }

mouse 0 65 # from the bot's head down to its chest, 5 blocks ahead
e2e_shot game aim-chest
# Each shot kicks the view up, which the next move takes back; the side kick
# wanders, so shots go on until the bot is dead.
for n in 1 2 3 4 5 6; do
    click 1
    for i in $(seq 1 30); do [ "$(hits)" -ge "$n" ] && break; sleep 0.1; done
    if [ "$n" = 1 ]; then
        [ "$(hits)" -ge 1 ] || fail "the first shot sent no hit on the bot"
        e2e_wait_log "$SLOG" '^hurt 0 by 1 \(type 0\): health 51$' 2 ||
            fail "the first shot did not take 49 of the bot's health: $(grep -E '^(hurt|killed) 0 ' "$SLOG" | head -n1)"
        e2e_shot game hit1
    fi
    grep -q '^killed 0 by 1 ' "$SLOG" && break
    mouse 0 25
    sleep 0.3
done
e2e_wait_log "$SLOG" '^killed 0 by 1 \(type [01]\)$' 5 || fail "the shots did not kill the bot"
echo "the bot died after $(hits) hits: $(grep -E '^(hurt|killed) 0 ' "$SLOG" | tr '\n' ';')"
grep -q '^refused PacketHit' "$SLOG" && fail "the server refused a hit: $(grep '^refused PacketHit' "$SLOG" | head -n1)"
sleep 0.3
e2e_shot game killfeed
# The kill feed: "<player> killed <bot> (Rifle)" in red (the local player's kill), top
# left; thin text over the sky, so any pixel clearly redder than it counts.
redness() {
    convert "$ART/$1.png" -crop 500x120+0+0 +repage -fx '(r > g + 0.12 && r > b + 0.12) ? 1 : 0' \
        -format '%[fx:mean*w*h]' info: 2>/dev/null | cut -d. -f1
}
red=$(redness killfeed)
echo "kill feed: ${red:-0} red pixels, $(redness aim-chest) before the kill"
[ "${red:-0}" -gt 40 ] || fail "the kill feed shows no red kill line"
[ "$(redness aim-chest)" -lt 10 ] || fail "red in the kill feed's place before the kill"

# The bot comes back after the delay, at its team's spawn, and holds there.
for i in $(seq 1 60); do [ "$(net_count "$SLOG" '^spawned 0 in team 0')" -ge 2 ] && break; sleep 0.1; done
[ "$(net_count "$SLOG" '^spawned 0 in team 0')" -ge 2 ] || fail "the bot did not respawn"
grep '^spawned 0 ' "$SLOG"
sleep 1
e2e_shot game respawned
# Put back in front of the player, it stands there alive again.
net_console "put 0 271.5 256.5"
e2e_wait_log "$SLOG" '^put 0 at \(271\.5,256\.5,47\.6\)$' 5 || fail "the console did not put the bot back"
sleep 1
e2e_shot game back
n=$(browser_diff "$ART/respawned.png" "$ART/back.png" 300 150 200 300)
echo "the bot back in view: $n pixels changed"
[ "$n" -gt 3000 ] || fail "the respawned bot does not show where it was put"
[ "$(net_count "$SLOG" '^recv 0 PacketHit')" = 0 ] || fail "the held bot fired"
kill -0 "$PID_server" 2>/dev/null || fail "the server died"
grep -q '^Dropped' "$LOG" && fail "the client dropped server packets: $(grep '^Dropped' "$LOG" | head -3)"
e2e_close game 20
[ "$RC_game" = 0 ] || fail "closing gave status $RC_game"
pass
