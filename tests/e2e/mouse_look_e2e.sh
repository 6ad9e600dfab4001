#!/usr/bin/env bash
# Mouse look at the default sensitivity (0.002 radians per pixel): a relative
# pointer move of N pixels turns the view by about N x 0.002 radians, read back
# with V (which prints x,y,z,yaw,pitch).
source "$(dirname "$0")/lib.sh"
e2e_init

"$SW_BUILD/stonewick-mapgen" "$RUN/map.vxl" --seed 5 >"$RUN/mapgen.log" 2>&1 || fail "mapgen failed"
e2e_client look --verbose # V prints the camera line only then
LOG="$RUN/look/client.log"
sleep 0.5
e2e_type look "$RUN/map.vxl"
e2e_key look Return
e2e_wait_log "$LOG" 'chunks ready after [0-9]+ frames' 60 || fail "the map was not drawn"

camera_lines() { grep -cE '^-?[0-9.]+,-?[0-9.]+,-?[0-9.]+,-?[0-9.]+,-?[0-9.]+$' "$LOG"; }
# Presses V and prints "yaw pitch" of the line it writes.
angles() {
    local before; before=$(camera_lines)
    e2e_key look v
    for i in $(seq 1 50); do [ "$(camera_lines)" -gt "$before" ] && break; sleep 0.1; done
    [ "$(camera_lines)" -gt "$before" ] || fail "V printed no camera line"
    grep -E '^-?[0-9.]+,-?[0-9.]+,-?[0-9.]+,-?[0-9.]+,-?[0-9.]+$' "$LOG" | tail -n1 | awk -F, '{ print $4, $5 }'
}
# Moves the pointer by (dx, dy) in small steps, as a hand would, and lets the frames read it.
move() {
    local dx=$1 dy=$2 i
    for i in 1 2 3 4 5; do
        xdotool mousemove_relative -- $((dx / 5)) $((dy / 5))
        sleep 0.05
    done
    sleep 0.5
}
# Whether a turn b - a lies within [lo, hi] radians.
turned() { awk -v a="$1" -v b="$2" -v lo="$3" -v hi="$4" 'BEGIN { d = b - a; exit !(d >= lo && d <= hi) }'; }

move 10 0 # the first motion after the capture only sets the start point
read -r yaw0 pitch0 < <(angles)
move 200 0
read -r yaw1 pitch1 < <(angles)
echo "200 px right: yaw $yaw0 -> $yaw1"
# Right turns yaw down by 200 x 0.002 = 0.4 rad (a usual game turns 0.2 to 0.6 here).
turned "$yaw1" "$yaw0" 0.3 0.5 || fail "200 px to the right turned the yaw from $yaw0 to $yaw1, not by about 0.4 rad"
turned "$pitch0" "$pitch1" -0.02 0.02 || fail "a horizontal move changed the pitch ($pitch0 -> $pitch1)"
e2e_shot look before_up
move 0 -100
read -r yaw2 pitch2 < <(angles)
echo "100 px up: pitch $pitch1 -> $pitch2"
turned "$pitch2" "$pitch1" 0.15 0.25 || fail "100 px up turned the pitch from $pitch1 to $pitch2, not by about 0.2 rad"
e2e_shot look after_up
e2e_close look 20
[ "$RC_look" = 0 ] || fail "closing gave status $RC_look"
pass
