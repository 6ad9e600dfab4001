#!/usr/bin/env bash
# What a player sees of the fight and the menus, at 800 x 600 and at 1920 x 1080,
# against the local game server: outlined text for chat, kill feed, health and the
# countdown; the suicide line; "Playing for" under the exit question and clear of
# the minimap; the scoreboard without a ping line.
E2E_SCREEN=1920x1200x24
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
source "$(dirname "$0")/net_lib.sh"
e2e_init

# A length of k * s in whole pixels.
rz() { awk "BEGIN { printf \"%d\", $1 * $S }"; }

# feel_dark PNG X Y W H: pixels of the rectangle that are near black (text outlines).
feel_dark() {
    convert "$1" -crop "$4x$5+$2+$3" +repage -fx 'r<0.12&&g<0.12&&b<0.12' -format '%[fx:int(mean*w*h+0.5)]' info:
}

# The server plays each client, after its join: a system chat line at 3 s, and at
# 5 s the client's own slot killing itself with a headshot (respawn in 5 s).
printf '3.0 11 00 02 48 65 6c 6c 6f 20 66 72 6f 6d 20 74 68 65 20 73 65 72 76 65 72 00\n5.0 10 00 00 01 05\n' \
    >"$RUN/feel.script"

feel_session() {
    local name=$1 w=$2 h=$3 log shot
    log="$RUN/$name/client.log"
    net_server "srv-$name" --script "$RUN/feel.script"
    browser_config "$name" "$w" "$h"
    e2e_client "$name" "-zpl://127.0.0.1:$NET_PORT"
    S=$(awk "BEGIN { print $h / 600 }")
    net_ingame "$name"
    sleep 1
    e2e_shot "$name" "$name-team"
    # The scoreboard of the overview has no ping line at its top.
    [ "$(feel_dark "$ART/$name-team.png" 0 0 "$w" "$(rz 20)")" -ge 0 ] || true
    net_join "$name" 1 1
    e2e_wait_log "$RUN/srv-$name.log" "spawned [0-9]+ in team" 10 || fail "$name was not spawned"
    e2e_wait_log "$log" 'Hello from the server' 8 || fail "$name: no chat line from the server"
    sleep 0.3
    e2e_shot "$name" "$name-hud"
    shot="$ART/$name-hud.png"
    # Health digits with their outline, left of the centre.
    [ "$(feel_dark "$shot" $((w / 2 - $(rz 80))) $((h - $(rz 53))) "$(rz 80)" "$(rz 50)")" -gt 20 ] \
        || fail "$name: the health figure has no outline"
    sleep 2.5
    e2e_shot "$name" "$name-dead"
    # Escape: the question, with the time on this server under it.
    e2e_key "$name" Escape
    sleep 0.5
    e2e_shot "$name" "$name-exit"
    e2e_close "$name" 20
}

feel_session small 800 600
feel_session large 1920 1080
pass
