#!/usr/bin/env bash
# The browser as a player meets it, at 800 x 600 and at 1920 x 1080: a server-list
# service that cannot be reached is said within seconds, with a retry and no spinner
# or scrollbar thumb; Esc asks to quit; a join shows "Connecting to ..." with the time
# so far and Esc cancels it; a failed join keeps its reason until a key; the controls
# rebind a mouse button and reset; Quit quits. Also: no audio device said once, and
# full screen left for the configured size.
E2E_SCREEN=1920x1200x24
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
browser_start "$@"

# rz K: a length of k * s in whole pixels.
rz() { awk "BEGIN { printf \"%d\", $1 * $S }"; }

feel_browser() {
    local name=$1 w=$2 h=$3 log x0
    log="$RUN/$name/client.log"
    S=$(awk "BEGIN { print $h / 600 }")
    x0=$(awk "BEGIN { printf \"%d\", ($w - 600 * $S) / 2 }")
    browser_config "$name" "$w" "$h"
    e2e_client "$name"
    xdotool mousemove --window "$(e2e_wid "$name")" 5 5
    # No service on its port: within a few seconds the browser says so.
    e2e_wait_log "$log" 'The server list at .* cannot be reached' 8 || fail "$name: the unreachable list was not said"
    sleep 0.5
    e2e_shot "$name" "$name-unreachable"
    [ "$(browser_lit "$ART/$name-unreachable.png" $((x0 + $(rz 250))) $((h - $(rz 350))) "$(rz 100)" "$(rz 20)")" \
        -gt 200 ] || fail "$name: no Retry"
    # No thumb left of the empty list.
    [ "$(browser_lit "$ART/$name-unreachable.png" $((x0 - $(rz 20))) $((h - $(rz 450))) "$(rz 10)" "$(rz 380)")" \
        -lt 200 ] || fail "$name: a scrollbar thumb for an empty list"

    # Esc asks; N goes back.
    e2e_key "$name" Escape
    sleep 0.5
    e2e_shot "$name" "$name-quit-question"
    e2e_key "$name" n
    sleep 0.5
    e2e_shot "$name" "$name-question-gone"
    [ "$(browser_diff "$ART/$name-quit-question.png" "$ART/$name-question-gone.png" $((w / 2 - $(rz 150))) \
        $((h / 2 - $(rz 30))) "$(rz 300)" "$(rz 60)")" -gt 200 ] || fail "$name: no quit question, or it stayed"

    # A join to a port nobody answers on: the time so far, and Esc cancels.
    e2e_type "$name" "zpl://127.0.0.1:9"
    e2e_key "$name" Return
    sleep 1.2
    e2e_shot "$name" "$name-connecting"
    e2e_key "$name" Escape
    sleep 0.5
    e2e_shot "$name" "$name-cancelled"
    [ "$(browser_diff "$ART/$name-connecting.png" "$ART/$name-cancelled.png" $((w / 2 - $(rz 150))) \
        $((h / 2 - $(rz 30))) "$(rz 300)" "$(rz 60)")" -gt 200 ] || fail "$name: no connecting box, or Esc kept it"
    # The address stays in its line: Enter again, and left to run, both versions time
    # out and the reason stays until a key.
    e2e_key "$name" Return
    sleep 7
    e2e_shot "$name" "$name-failed"
    sleep 2
    e2e_shot "$name" "$name-failed-later"
    [ "$(browser_diff "$ART/$name-failed.png" "$ART/$name-failed-later.png" $((w / 2 - $(rz 200))) \
        $((h / 2 - $(rz 40))) "$(rz 400)" "$(rz 80)")" -lt 50 ] || fail "$name: the failure did not stay"
    [ "$(browser_lit "$ART/$name-failed.png" $((w / 2 - $(rz 150))) $((h / 2 - $(rz 30))) "$(rz 300)" "$(rz 60)")" \
        -gt 200 ] || fail "$name: no failure box"
    e2e_key "$name" space
    sleep 0.5
    e2e_shot "$name" "$name-dismissed"

    # Controls: every action has a box (fire and aim too); a right click in the waiting
    # Fire box binds the right button, and "Reset to defaults" brings the left one back.
    e2e_click "$name" $((x0 + $(rz 340))) "$(rz 87)"
    sleep 0.7
    e2e_shot "$name" "$name-controls"
    e2e_click "$name" $((x0 + $(rz 550))) $((h - $(rz 173)))
    sleep 0.3
    e2e_shot "$name" "$name-controls-waiting"
    xdotool click 3
    sleep 0.5
    e2e_shot "$name" "$name-controls-rebound"
    [ "$(ini "$name" fire)" = 401 ] || fail "$name: a right click did not bind Fire (fire = $(ini "$name" fire))"
    # A fourth button (X button 8) binds Aim.
    e2e_click "$name" $((x0 + $(rz 550))) $((h - $(rz 142)))
    sleep 0.3
    xdotool click 8
    sleep 0.5
    e2e_shot "$name" "$name-controls-button4"
    [ "$(ini "$name" aim)" = 403 ] || fail "$name: button 4 did not bind Aim (aim = $(ini "$name" aim))"
    e2e_click "$name" $((w / 2)) $((h - $(rz 30)))
    sleep 0.5
    [ "$(ini "$name" fire)" = 400 ] && [ "$(ini "$name" aim)" = 401 ] ||
        fail "$name: Reset to defaults left fire = $(ini "$name" fire), aim = $(ini "$name" aim)"
    grep -q '^windowed' "$RUN/$name/config.ini" || fail "$name: saving the bindings lost the other lines"
    e2e_click "$name" $((x0 + $(rz 225))) "$(rz 87)"
    sleep 0.7

    # Quit, bottom right, ends the program.
    e2e_click "$name" $((x0 + $(rz 570))) $((h - $(rz 30)))
    e2e_wait_exit "$name" 10 || fail "$name: Quit did not end the program"
    [ "$(e2e_rc "$name")" = 0 ] || fail "$name: Quit gave $(e2e_rc "$name")"
}
e2e_rc() { local v="RC_$1"; echo "${!v}"; }
# ini NAME KEY: the value of KEY in NAME's config.ini.
ini() { tr -d '\r' <"$RUN/$1/config.ini" | sed -n "s/^$2 *= *//p" | tail -n1; }

# Without an audio device (the drivers this machine has find none): one line on the
# console, none of OpenAL's or ALSA's own, and the settings screen says so.
browser_config silent 800 600
ALSOFT_DRIVERS= e2e_client silent
e2e_wait_log "$RUN/silent/client.log" 'Could not open sound device!' 10 || fail "no line about the missing device"
e2e_click silent 350 87
sleep 0.7
e2e_shot silent silent-settings
[ "$(grep -c 'sound device' "$RUN/silent/client.log")" = 1 ] || fail "the missing device was told more than once"
grep -Eq 'AL lib|ALSA lib' "$RUN/silent/client.log" && fail "OpenAL's or ALSA's own lines reached the terminal"
[ "$(browser_lit "$ART/silent-settings.png" 410 330 290 20)" -gt 200 ] || fail "the settings screen did not say it"
e2e_close silent 10

# Full screen and back: the window returns to the size of its settings, not 800 x 600.
browser_config fs 1024 768
e2e_client fs
geometry() { xdotool getwindowgeometry "$WID_fs" | sed -n 's/.*Geometry: *//p'; }
e2e_key fs F11
sleep 1
[ "$(geometry)" = 1920x1200 ] || fail "F11 gave a window of $(geometry), not the screen"
e2e_key fs F11
sleep 1
[ "$(geometry)" = 1024x768 ] || fail "leaving full screen gave $(geometry), not the 1024x768 of the settings"
e2e_close fs 10

feel_browser small 800 600
feel_browser large 1920 1080
pass
