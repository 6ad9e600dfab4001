#!/usr/bin/env bash
# The settings and controls screens, reached from the browser's tabs: a key is
# rebound and saved at once; arrow steps, a typed name and an over-large
# volume are applied, written to config.ini and followed by the window; the
# screens scale with the new height.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
browser_start "$@"

dir=$(e2e_rundir ui)
# config_save keeps only the lines the file already has.
printf '[client]\r\nname = Player\r\nxres = 800\r\nyres = 600\r\nwindowed = 1\r\nmultisamples = 0\r\nvsync = 0\r\nmouse_sensitivity = 0.002\r\nshow_news = 0\r\nvol = 5\r\nshow_fps = 0\r\n[controls]\r\nmove_forward = 87\r\njump = 32\r\n' \
    > "$dir/config.ini"
ini() { tr -d '\r' < "$dir/config.ini" | sed -n "s/^$1 *= *//p"; }
geometry() { xdotool getwindowgeometry "$WID_ui" | sed -n 's/.*Geometry: *//p'; }
# red PNG X Y W H: how far red stands out over green in the rectangle (0-255).
red() { convert "$1" -crop "$4x$5+$2+$3" +repage -fx 'r-g' -format '%[fx:int(255*maxima)]' info:; }

e2e_client ui
xdotool mousemove --window "$WID_ui" 5 5
sleep 0.5

# At 800 x 600 the layout is at scale 1 with x0 = 100; y below is from the top.
# Controls: the browser's tab, then the "Forward" key box (column 0, row 0).
e2e_click ui 440 87
sleep 0.5
e2e_shot ui controls
e2e_click ui 250 150
sleep 0.3
e2e_shot ui selected
[ "$(red "$ART/selected.png" 212 136 76 28)" -gt 150 ] || fail "the clicked key box did not turn red"
[ "$(red "$ART/selected.png" 212 176 76 28)" -lt 50 ] || fail "an unclicked key box is red"
# A click elsewhere cancels; Escape then binds nothing, and typing no key.
e2e_click ui 600 500
e2e_key ui Escape
sleep 0.3
[ "$(ini move_forward)" = 87 ] || fail "a cancelled selection still rebound the key"
e2e_click ui 250 150
e2e_key ui q
sleep 0.5
e2e_shot ui rebound
[ "$(ini move_forward)" = 81 ] || fail "config.ini has move_forward $(ini move_forward), not 81 (Q)"
[ "$(ini jump)" = 32 ] || fail "other bindings changed in config.ini"

# Settings, from the controls screen's tab.
e2e_click ui 440 87
sleep 0.5
e2e_shot ui settings
# "Game width" (row 3, centre y 270) and "Game height" (row 4, y 310), right
# arrows: 800 -> 854 -> 1024 and 600 -> 720 -> 768.
e2e_click ui 390 270; e2e_click ui 390 270
e2e_click ui 390 310; e2e_click ui 390 310
# The name's value area fills the edit line with "Player": erase it, type anew.
e2e_click ui 340 150
e2e_key ui BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
e2e_type ui "Tester"
# The volume's value area ("5" in the line): the typed 599999 is clamped to 10.
e2e_click ui 340 230
e2e_type ui "99999"
sleep 0.3
e2e_shot ui edited
[ "$(red "$ART/edited.png" 305 216 70 28)" -gt 150 ] || fail "the edited value is not red"
[ "$(geometry)" = 800x600 ] || fail "the window changed before Apply"
e2e_click ui 274 545   # "Apply" commits the edit first
for i in $(seq 1 30); do [ "$(geometry)" = 1024x768 ] && break; sleep 0.1; done
[ "$(geometry)" = 1024x768 ] || fail "the window is $(geometry), not 1024x768 after Apply"
[ "$(ini xres)" = 1024 ] && [ "$(ini yres)" = 768 ] || fail "config.ini has $(ini xres)x$(ini yres), not 1024x768"
[ "$(ini name)" = Tester ] || fail "config.ini has name '$(ini name)', not Tester"
[ "$(ini vol)" = 10 ] || fail "config.ini has vol $(ini vol), not the clamped 10"
[ "$(ini mouse_sensitivity)" = 0.002000 ] && [ "$(ini windowed)" = 1 ] || fail "untouched values changed in config.ini"
sleep 0.5
e2e_shot ui applied

# At 1024 x 768: s = 1.28, x0 = 128. The "Controls" tab, then the Forward box
# (centre x0 + 150 s, y from the top 768 - 450 s) shows Q's name.
e2e_click ui 397 111
sleep 0.5
e2e_click ui 320 192
sleep 0.3
e2e_shot ui controls-large
[ "$(red "$ART/controls-large.png" 272 175 96 36)" -gt 150 ] || fail "the scaled key box is not where it is drawn"
e2e_key ui Escape
sleep 0.3
[ "$(ini move_forward)" = 256 ] || fail "Escape was not bound like any other key"

e2e_close ui
[ "$RC_ui" = 0 ] || fail "closing gave status $RC_ui"
pass
