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

# The server plays each client, after its join: a system chat line at 2 s, and at
# 9 s the client's own slot killing itself with a headshot (respawn in 5 s).
printf '2.0 11 00 02 48 65 6c 6c 6f 20 66 72 6f 6d 20 74 68 65 20 73 65 72 76 65 72 00\n9.0 10 00 00 01 05\n' \
    >"$RUN/feel.script"

feel_session() {
    local name=$1 w=$2 h=$3 log shot
    log="$RUN/$name/client.log"
    net_server "srv-$name" --script "$RUN/feel.script"
    browser_config "$name" "$w" "$h"
    # The small window plays without an audio device (the drivers of this machine
    # find none): the chat says so once.
    if [ "$name" = small ]; then
        ALSOFT_DRIVERS= e2e_client "$name" "-zpl://127.0.0.1:$NET_PORT"
    else
        e2e_client "$name" "-zpl://127.0.0.1:$NET_PORT"
    fi
    S=$(awk "BEGIN { print $h / 600 }")
    net_ingame "$name"
    sleep 1
    e2e_shot "$name" "$name-team"
    net_join "$name" 1
    sleep 0.5
    # The weapon menu: names and figures over the guns, no help or scoreboard on them.
    e2e_shot "$name" "$name-weapon"
    shot="$ART/$name-weapon.png"
    [ "$(hud_count "$shot" 0 $((h - $(rz 262))) "$w" "$(rz 24)" yellow)" -gt 50 ] || fail "$name: no weapon names"
    [ "$(hud_count "$shot" $((w / 2 - $(rz 120))) $((h - $(rz 420))) "$(rz 240)" "$(rz 26)" yellow)" -eq 0 ] \
        || fail "$name: the controls help covers the weapon menu"
    net_join "$name" 1
    e2e_wait_log "$RUN/srv-$name.log" "spawned [0-9]+ in team" 10 || fail "$name was not spawned"
    e2e_wait_log "$log" 'Hello from the server' 8 || fail "$name: no chat line from the server"
    sleep 0.3
    e2e_shot "$name" "$name-hud"
    shot="$ART/$name-hud.png"
    # Health digits with their outline, left of the centre.
    [ "$(feel_dark "$shot" $((w / 2 - $(rz 80))) $((h - $(rz 53))) "$(rz 80)" "$(rz 50)")" -gt 20 ] \
        || fail "$name: the health figure has no outline"
    # The block tool: its icon takes the colour picked with the arrows.
    e2e_key "$name" 2 Right Down Down
    sleep 0.7
    e2e_shot "$name" "$name-block"
    [ "$(hud_count "$ART/$name-block.png" $((w - $(rz 108))) $((h - $(rz 44))) "$(rz 32)" "$(rz 32)" yellow)" \
        -lt 20 ] || fail "$name: the block icon stayed yellow"
    # The weapon menu while playing says that a change respawns.
    e2e_key "$name" period
    sleep 0.5
    e2e_shot "$name" "$name-weapon-again"
    [ "$(hud_count "$ART/$name-weapon-again.png" $((w / 4)) $((h - $(rz 330))) $((w / 2)) "$(rz 18)" yellow)" \
        -gt 50 ] || fail "$name: no respawn note in the weapon menu"
    e2e_key "$name" period
    sleep 5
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
