#!/usr/bin/env bash
# The server browser's list: order and grey rows, scrolling a long list with
# the wheel and the arrow keys, a service that comes up late, and the screen at
# 800 x 600 and 1920 x 1080.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
E2E_SCREEN=1920x1200x24
browser_start "$@"

printf 'v0.1.3' > "$RUN/version"
# Full (12/12), live (5/16) and empty (0/16); name lengths tell the rows apart.
browser_list "$RUN/three.json" "5 16 30 BBBBBBBBBB zpl://127.0.0.1:1" "0 16 20 CCCCCCCCCCCCCCCC zpl://127.0.0.1:2" \
    "12 12 250 AAAA zpl://127.0.0.1:3"
cp "$RUN/three.json" "$RUN/list.json"

# Service down: "Please wait..." and typing still works; the list fills in once it is up.
browser_config small 800 600
e2e_client small
xdotool mousemove --window "$WID_small" 5 5
sleep 0.5
e2e_shot small untyped
e2e_type small "abc"
sleep 1.5
e2e_shot small wait
[ "$(browser_lit "$ART/wait.png" 330 324 140 18)" -gt 200 ] || fail "no \"Please wait...\" while the service is down"
[ "$(browser_diff "$ART/untyped.png" "$ART/wait.png" 110 117 290 28)" -gt 30 ] \
    || fail "the typed address was lost while the service was down"
browser_service web "$RUN/list.json" "$RUN/version"
e2e_wait_log "$RUN/web.log" 'GET /serverlist.json' 10 || fail "the list was not fetched again once the service was up"
sleep 1
e2e_shot small list
[ "$(browser_lit "$ART/list.png" 330 324 140 18)" -lt 120 ] || fail "\"Please wait...\" stayed after the list arrived"

# Rows: local entry, 12, 5, 0; the full and the empty server are grey. Row i is
# drawn at window y 470 + 20 i (four rows rest against the bottom of the area).
widths=() lits=()
for i in 0 1 2 3; do
    y=$((471 + 20 * i))
    widths+=("$(browser_ink "$ART/list.png" 175 "$y" 270 14 80)")
    lits+=("$(browser_lit "$ART/list.png" 175 "$y" 270 14)")
done
echo "row name widths: ${widths[*]}, brightness: ${lits[*]}"
[ "${widths[1]}" -lt "${widths[2]}" ] && [ "${widths[2]}" -lt "${widths[3]}" ] && [ "${widths[3]}" -lt "${widths[0]}" ] \
    || fail "rows are not ordered local, 12, 5, 0 (name widths ${widths[*]})"
[ "${lits[0]}" -gt 200 ] && [ "${lits[2]}" -gt 200 ] || fail "the local and the live row are not white (${lits[*]})"
for i in 1 3; do
    [ "${lits[$i]}" -gt 90 ] && [ "${lits[$i]}" -lt 170 ] || fail "row $i (full or empty) is not grey (${lits[*]})"
done
# Hovering a grey row lights it.
xdotool mousemove --window "$WID_small" 300 $((478 + 60))
sleep 0.5
e2e_shot small hover
[ "$(browser_lit "$ART/hover.png" 175 531 270 14)" -gt 200 ] || fail "a hovered grey row is not white"
e2e_close small
[ "$RC_small" = 0 ] || fail "closing gave status $RC_small"

# 29 servers and the local entry: the scroll bar (x 80 ... 90) starts at the top,
# 11 wheel notches reach the bottom (offset -220), more stay there, Up comes back.
rows=()
for i in $(seq 1 29); do rows+=("$i 32 $((i * 7)) server$i zpl://127.0.0.1:$i"); done
browser_list "$RUN/list.json" "${rows[@]}"
browser_config long 800 600
e2e_client long
xdotool mousemove --window "$WID_long" 400 300
sleep 1.5
bar_at() { e2e_shot long "$2"; [ "$(browser_lit "$ART/$2.png" 82 "$1" 6 16)" -gt 200 ]; }
bar_at 152 bar-top || fail "the scroll bar is not at the top of a fresh long list"
for i in $(seq 1 11); do xdotool click 5; sleep 0.05; done
sleep 0.3
bar_at 532 bar-bottom || fail "11 wheel notches did not reach the end of the list"
for i in $(seq 1 10); do xdotool click 5; sleep 0.05; done
sleep 0.3
bar_at 532 bar-beyond || fail "scrolling past the end left the bounds"
e2e_key long Up Up Up Up Up Up Up Up Up Up Up
sleep 0.3
bar_at 152 bar-back || fail "the Up key did not scroll back to the top"
for i in $(seq 1 10); do xdotool click 4; sleep 0.05; done
sleep 0.3
bar_at 152 bar-above || fail "scrolling above the top left the bounds"
e2e_key long Down Down Down Down Down Down
sleep 0.3
bar_at 359 bar-half || fail "Down did not move the list by 20 pixels a press"
e2e_close long

# Both window sizes, for a look at the layout.
cp "$RUN/three.json" "$RUN/list.json"
for size in 800x600 1920x1080; do
    browser_config "big$size" "${size%x*}" "${size#*x}"
    e2e_client "big$size"
    xdotool mousemove --window "$(e2e_wid "big$size")" 5 5
    sleep 1.5
    e2e_shot "big$size" "screen-$size"
    [ "$(identify -format '%w %h' "$ART/screen-$size.png")" = "${size%x*} ${size#*x}" ] || fail "window size for $size"
    e2e_close "big$size"
done
pass
