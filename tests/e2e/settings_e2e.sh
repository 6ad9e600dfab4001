#!/usr/bin/env bash
# The settings and controls screens, reached from the browser's tabs: an arrow
# step, a typed name and an over-large volume are applied, written to
# config.ini and followed by the window; a key is rebound and saved at once.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
browser_start "$@"

dir=$(e2e_rundir ui)
# config_save keeps only the lines the file already has.
printf '[client]\r\nname = Player\r\nxres = 800\r\nyres = 600\r\nwindowed = 1\r\nmultisamples = 0\r\nvsync = 0\r\nmouse_sensitivity = 0.002\r\nshow_news = 0\r\nvol = 5\r\nshow_fps = 0\r\n[controls]\r\nmove_forward = 87\r\njump = 32\r\n' \
    > "$dir/config.ini"
ini() { tr -d '\r' < "$dir/config.ini" | sed -n "s/^$1 *= *//p"; }
geometry() { xdotool getwindowgeometry "$WID_ui" | sed -n 's/.*Geometry: *//p'; }

e2e_client ui
xdotool mousemove --window "$WID_ui" 5 5
sleep 0.5

# At 800 x 600 the layout is at scale 1 with x0 = 100; y below is from the top.
e2e_click ui 350 87    # the browser's "Settings" tab
sleep 0.5
e2e_shot ui settings
# "Game width" (row 3, centre y 270): the right arrow steps 800 to 854.
e2e_click ui 390 270
# The name's value area fills the edit line with "Player": erase it, type anew.
e2e_click ui 340 150
e2e_key ui BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
e2e_type ui "Tester"
# The volume's value area ("5" in the line): the typed 599999 is clamped to 10.
e2e_click ui 340 230
e2e_type ui "99999"
sleep 0.3
e2e_shot ui edited
e2e_click ui 274 545   # "Apply" commits the edit first
sleep 1
e2e_shot ui applied
[ "$(ini xres)" = 854 ] || fail "config.ini has xres $(ini xres), not 854"
[ "$(ini name)" = Tester ] || fail "config.ini has name '$(ini name)', not Tester"
[ "$(ini vol)" = 10 ] || fail "config.ini has vol $(ini vol), not the clamped 10"
[ "$(ini yres)" = 600 ] && [ "$(ini mouse_sensitivity)" = 0.002000 ] || fail "untouched values changed in config.ini"
for i in $(seq 1 20); do [ "$(geometry)" = 854x600 ] && break; sleep 0.1; done
[ "$(geometry)" = 854x600 ] || fail "the window is $(geometry), not 854x600 after Apply"

# Now x0 = 127. "Controls" tab, then the "Forward" key box (column 0, row 0).
e2e_click ui 337 87
sleep 0.5
e2e_shot ui controls
e2e_click ui 277 150
sleep 0.3
e2e_shot ui selected
e2e_key ui q
sleep 0.5
e2e_shot ui rebound
[ "$(ini move_forward)" = 81 ] || fail "config.ini has move_forward $(ini move_forward), not 81 (Q)"
[ "$(ini jump)" = 32 ] || fail "other bindings changed in config.ini"

e2e_close ui
[ "$RC_ui" = 0 ] || fail "closing gave status $RC_ui"
pass
