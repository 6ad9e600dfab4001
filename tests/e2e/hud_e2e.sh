#!/usr/bin/env bash
# The in-game overlay against the local game server, at 800 x 600 and at
# 1920 x 1080: the loading bar of a slow transfer, the follow screen after death, the team and weapon menus,
# the playing HUD with the tool bar, the scoreboard, the big map
# and the chat line with its sent message.
E2E_SCREEN=1920x1200x24
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
source "$(dirname "$0")/net_lib.sh"
e2e_init
net_server server

# hud_session NAME W H: one visit with a window of W x H; screenshots NAME-*.png.
hud_session() {
    local name=$1 w=$2 h=$3 log shot
    log="$RUN/$name/client.log"
    browser_config "$name" "$w" "$h"
    printf 'show_fps = 1\r\n' >>"$RUN/$name/config.ini"
    e2e_client "$name" "-zpl://127.0.0.1:$NET_PORT"
    S=$(awk "BEGIN { print $h / 600 }")
    net_ingame "$name"
    sleep 1

    # Team menu, with the scoreboard and controls help of the overview.
    e2e_shot "$name" "$name-team"
    shot="$ART/$name-team.png"
    [ "$(hud_count "$shot" 0 $((h - $(rz 61))) "$w" "$(rz 20)" red)" -gt 50 ] || fail "$name: no team menu line"
    [ "$(hud_count "$shot" $((w / 2 - $(rz 120))) $((h - $(rz 420))) "$(rz 240)" "$(rz 26)" yellow)" -gt 50 ] \
        || fail "$name: no controls help"

    # Weapon menu: the same row, other words.
    e2e_key "$name" comma 1
    sleep 0.7
    e2e_shot "$name" "$name-weapon"
    [ "$(browser_diff "$shot" "$ART/$name-weapon.png" 0 $((h - $(rz 61))) "$w" "$(rz 20)")" -gt 50 ] \
        || fail "$name: the weapon menu did not replace the team menu"
    [ "$(hud_count "$ART/$name-weapon.png" 0 $((h - $(rz 290))) "$w" "$(rz 20)" red)" -gt 50 ] \
        || fail "$name: no weapon menu line"

    # Joined: health (white, left of the centre) and the minimap frame top right.
    e2e_key "$name" 1
    e2e_wait_log "$RUN/server.log" "spawned [0-9]+ in team" 10 || fail "$name was not spawned"
    sleep 1.5
    e2e_shot "$name" "$name-hud"
    shot="$ART/$name-hud.png"
    [ "$(hud_count "$shot" $((w / 2 - $(rz 80))) $((h - $(rz 53))) "$(rz 80)" "$(rz 50)" white)" -gt 30 ] \
        || fail "$name: no health figure"
    [ "$(hud_count "$shot" 0 $((h - $(rz 53))) "$w" "$(rz 20)" red)" -eq 0 ] || fail "$name: a menu line stayed"

    # Leaving a sprint lowers the gun: the tool bar shows for half a second.
    xdotool keydown shift; sleep 0.3; xdotool keyup shift; sleep 0.1
    e2e_shot "$name" "$name-tools"
    sleep 1
    e2e_shot "$name" "$name-tools-later"
    [ "$(browser_diff "$ART/$name-tools.png" "$ART/$name-tools-later.png" $((w / 4)) $((h / 2)) $((w / 2)) \
        $((h * 2 / 5)))" -gt 2000 ] || fail "$name: no tool bar, or it stayed"

    # Scoreboard while Tab is held: the player's row in the left column.
    xdotool keydown Tab; sleep 0.7
    e2e_shot "$name" "$name-score"
    xdotool keyup Tab; sleep 0.3
    [ "$(browser_diff "$shot" "$ART/$name-score.png" $((w / 4 - $(rz 120))) $((h - $(rz 427))) \
        "$(rz 180)" "$(rz 20)")" -gt 30 ] || fail "$name: no scoreboard row"

    # Big map with M, then back to the minimap.
    e2e_key "$name" m; sleep 0.7
    e2e_shot "$name" "$name-map"
    e2e_key "$name" m; sleep 0.3
    [ "$(browser_diff "$shot" "$ART/$name-map.png" $((w / 2 - $(rz 200))) $((h / 2 - $(rz 200))) \
        "$(rz 400)" "$(rz 400)")" -gt 10000 ] || fail "$name: no big map"

    # Chat: the open line, then the sent message in the log above it.
    e2e_key "$name" t; sleep 0.6
    e2e_type "$name" "hello hud"; sleep 0.5
    e2e_shot "$name" "$name-typing"
    [ "$(browser_diff "$shot" "$ART/$name-typing.png" "$(rz 11)" $((h - h * 15 / 100 - $(rz 20))) "$(rz 200)" \
        "$(rz 20)")" -gt 20 ] || fail "$name: no open chat line"
    e2e_key "$name" Return; sleep 1
    e2e_shot "$name" "$name-chat"
    [ "$(browser_diff "$shot" "$ART/$name-chat.png" "$(rz 11)" $((h - h * 15 / 100)) "$(rz 300)" "$(rz 12)")" \
        -gt 20 ] || fail "$name: the sent message is not in the chat log"

    e2e_close "$name" 20
    [ "$(e2e_rc "$name")" = 0 ] || fail "$name: closing gave $(e2e_rc "$name")"
}

# A length of k * s in whole pixels.
rz() { awk "BEGIN { printf \"%d\", $1 * $S }"; }
e2e_rc() { local v="RC_$1"; echo "${!v}"; }

# A map of noise compresses badly: its transfer outlasts the connection's
# probation second, so the loading screen is on show for a while.
python3 - "$RUN/noise.vxl" <<'PY'
import os, sys
# Checkerboard of tall and short columns: every voxel of a tall column's side
# is exposed, so every one keeps its random colour.
out = bytearray()
for z in range(512):
    noise = os.urandom(512 * 61 * 3)
    for x in range(512):
        top = 2 if (x + z) & 1 else 62
        n = 63 - top
        out += bytes([0, top, 62, 0])
        base = x * 61 * 3
        for i in range(n):
            out += noise[base + i * 3:base + i * 3 + 3] + b"\x7f"
open(sys.argv[1], "wb").write(out)
PY
GAME_PORT=$NET_PORT
net_server noisy --map "$RUN/noise.vxl"
browser_config slow 800 600
e2e_client slow "-zpl://127.0.0.1:$NET_PORT"
S=1
caught=0
for i in $(seq 1 100); do
    e2e_shot slow slow-try
    if [ "$(hud_count "$ART/slow-try.png" 180 450 440 20 yellow)" -gt 100 ] &&
        [ "$(hud_count "$ART/slow-try.png" 180 450 440 20 yellow)" -lt 8000 ]; then
        mv "$ART/slow-try.png" "$ART/slow-loading.png"; caught=1; break
    fi
    grep -q 'map data was' "$RUN/slow/client.log" && break
done
rm -f "$ART/slow-try.png"
[ "$caught" = 1 ] || fail "no frame of the transfer showed a partly filled loading bar"
e2e_close slow 20
NET_PORT=$GAME_PORT

# Killed (a suicide) six seconds after connecting, well after the join, with a
# respawn delay of 5 s: the follow screen with its switch hint and the countdown.
printf '6.0 10 00 00 00 05\n' >"$RUN/kill.script"
net_server killer --script "$RUN/kill.script"
browser_config dead 800 600
e2e_client dead "-zpl://127.0.0.1:$NET_PORT"
net_ingame dead
net_join dead 1 1
e2e_wait_log "$RUN/killer.log" "spawned [0-9]+ in team" 10 || fail "dead was not spawned"
for i in $(seq 1 40); do
    e2e_shot dead dead-follow
    [ "$(hud_count "$ART/dead-follow.png" 250 0 300 20 yellow)" -gt 50 ] && break
    sleep 0.25
done
[ "$(hud_count "$ART/dead-follow.png" 250 0 300 20 yellow)" -gt 50 ] || fail "no switch hint after death"
[ "$(hud_count "$ART/dead-follow.png" 150 547 500 53 red)" -gt 200 ] || fail "no respawn countdown"
e2e_close dead 20
NET_PORT=$GAME_PORT

hud_session small 800 600
hud_session large 1920 1080
pass
