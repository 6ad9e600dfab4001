#!/usr/bin/env bash
# The hit marker: a rifle shot into a holding bot's chest marks the crosshair with
# white strokes, one into its head with red ones, and with hit_marker = 0 nothing
# shows. The client's own screenshot (F5) right after the click catches the 0.3 s
# mark. Set up as combat_bot: the player (slot 1, second team, looking along -x)
# and the bot (slot 0) 5 blocks ahead of him on a flat map.
E2E_SCREEN=1920x1200x24
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
source "$(dirname "$0")/net_lib.sh"
source "$(dirname "$0")/combat_lib.sh"
e2e_init
net_flat_map "$RUN/flat.vxl"
net_server_console server --map "$RUN/flat.vxl" --bots 1 --bots-hold --respawn 2
SLOG="$RUN/server.log"
COMBAT_SHOOTER=game

# mark_count PNG KIND: pixels of the square of 60 s about the window's centre (outside
# the 16 x 16 crosshair) that are plainly white or red.
mark_count() {
    local fx w h r
    [ "$2" = red ] && fx='r>0.7&&g<0.3&&b<0.3' || fx='r>0.8&&g>0.8&&b>0.8'
    read -r w h < <(identify -format '%w %h' "$1")
    r=$((30 * h / 600))
    convert "$1" -crop "$((2 * r))x$((2 * r))+$((w / 2 - r))+$((h / 2 - r))" +repage -fill black \
        -draw "rectangle $((r - 9)),$((r - 9)),$((r + 8)),$((r + 8))" -fx "$fx" -format '%[fx:int(mean*w*h+0.5)]' info:
}
# shoot NAME: a click, then F5 at once; the newest client screenshot becomes $ART/NAME.png.
shoot() {
    local before; before=$(ls "$RUN"/game/screenshots/*.png 2>/dev/null | wc -l)
    click 1
    xdotool key F5
    for i in $(seq 1 30); do [ "$(ls "$RUN"/game/screenshots/*.png 2>/dev/null | wc -l)" -gt "$before" ] && break; sleep 0.1; done
    cp "$(ls -t "$RUN"/game/screenshots/*.png | head -n1)" "$ART/$1.png" || fail "no screenshot for $1"
}

feel_hit() {
    local marker=$1
    browser_config game "$2" "$3"
    printf 'hit_marker = %s\r\n' "$marker" >>"$RUN/game/config.ini"
    e2e_client game "-zpl://127.0.0.1:$NET_PORT"
    net_ingame game
    net_join game 2 1
    e2e_wait_log "$SLOG" '^spawned [0-9]+ in team 1' 10 || fail "the player was not spawned"
    local me; me=$(grep -Eo '^spawned [0-9]+ in team 1' "$SLOG" | tail -n1 | awk '{ print $2 }')
    net_console "put $me 276.5 256.5 47.6"
    net_console "put 0 271.5 256.5"
    e2e_wait_log "$SLOG" "^recv $me PacketPositionData position=\\(276\\.[3-7]" 5 || fail "the player was not put"
    sleep 2.2 # past his own spawn protection, not that the bot shoots
    local hits0; hits0=$(net_count "$SLOG" "^recv $me PacketHit target=0")
    mouse 0 65 # the bot's chest
    sleep 0.3
    shoot "mark$marker-$3-body"
    e2e_wait_log "$SLOG" "^hurt 0 by $me \\(type 0\\)" 3 || fail "the body shot did not hit"
    # Back up to the head: the shot's kick already lifted the view by about 25 pixels' worth.
    mouse 0 -40
    sleep 0.8 # the rifle's shot delay
    shoot "mark$marker-$3-head"
    e2e_wait_log "$SLOG" "^killed 0 by $me \\(type 1\\)" 3 || fail "the head shot did not kill"
    e2e_close game 10
}

# check SIZE: the white mark of the body hit and the red one of the headshot.
check() {
    local body_white head_red
    body_white=$(mark_count "$ART/mark1-$1-body.png" white)
    head_red=$(mark_count "$ART/mark1-$1-head.png" red)
    echo "marker on at height $1: body shot $body_white white pixels, head shot $head_red red"
    [ "$body_white" -gt 20 ] || fail "no white hit marker after a body hit ($1)"
    [ "$head_red" -gt 20 ] || fail "no red hit marker after a headshot ($1)"
    [ "$(mark_count "$ART/mark1-$1-body.png" red)" -lt 5 ] || fail "a body hit marked red ($1)"
}
# The bot is back 2 s after each kill, its own protection 2 s later.
again() {
    sleep 4.5
    rm -rf "$RUN/game/screenshots"
}

feel_hit 1 800 600
check 600
again
feel_hit 1 1920 1080
check 1080
again
feel_hit 0 800 600
echo "marker off: $(mark_count "$ART/mark0-600-body.png" white) white, $(mark_count "$ART/mark0-600-head.png" red) red"
[ "$(mark_count "$ART/mark0-600-body.png" white)" -lt 5 ] || fail "a mark with hit_marker = 0"
[ "$(mark_count "$ART/mark0-600-head.png" red)" -lt 5 ] || fail "a red mark with hit_marker = 0"
pass
