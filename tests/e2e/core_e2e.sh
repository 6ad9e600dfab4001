#!/usr/bin/env bash
# The program's shell: usage, a failed direct connection, the window's title,
# the screenshot key (default and rebound) and a clean close.
source "$(dirname "$0")/lib.sh"
e2e_init

# --help: the two usage lines, status 0.
e2e_client_nowindow help --help
[ "$RC_help" = 0 ] || fail "--help gave status $RC_help"
grep -qx 'Usage: client                     \[server browser\]' "$RUN/help/client.log" || fail "usage line 1"
grep -qx '       client -zpl://<ip>:<port>  \[custom address\]' "$RUN/help/client.log" || fail "usage line 2"

# A single dash is not the help switch; an unreachable address fails with status 1.
for arg in -help -zpl://127.0.0.1:1; do
    e2e_client_nowindow bad "$arg"
    [ "$RC_bad" = 1 ] || fail "'$arg' gave status $RC_bad"
    grep -qx 'Error: Connection failed (use --help for instructions)' "$RUN/bad/client.log" || fail "no connection error for '$arg'"
done

# The window, its title and the driver strings.
e2e_client game
grep -q '^Vendor: ' "$RUN/game/client.log" || fail "no vendor line"
grep -q '^Renderer: ' "$RUN/game/client.log" || fail "no renderer line"
grep -q '^Version: ' "$RUN/game/client.log" || fail "no version line"
[ "$(xdotool getwindowname "$WID_game")" = "Stonewick v0.1.3" ] || fail "title"

# F5 writes screenshots/<time>.png of the window's size, matching the window.
sleep 0.5
e2e_key game F5
for i in $(seq 1 50); do ls "$RUN"/game/screenshots/*.png >/dev/null 2>&1 && break; sleep 0.1; done
shot=$(ls "$RUN"/game/screenshots/*.png 2>/dev/null | head -n1)
[ -n "$shot" ] || fail "F5 wrote no screenshot"
e2e_shot game window
cp "$shot" "$ART/f5.png"
[ "$(identify -format '%w %h' "$shot")" = "800 600" ] || fail "screenshot size $(identify -format '%w %h' "$shot")"
# The browser's background moves, so the two grabs are compared by correlation:
# about 0.94 for the same screen, 0.15 for the same screen upside down.
ncc=$(compare -metric NCC "$shot" "$ART/window.png" null: 2>&1)
awk -v n="$ncc" 'BEGIN { exit !(n >= 0.8) }' || fail "screenshot does not match the window (correlation $ncc)"
[ "$(identify -format '%[opaque]' "$shot" | tr A-Z a-z)" = true ] || fail "screenshot is not opaque"

e2e_close game
[ "$RC_game" = 0 ] || fail "closing gave status $RC_game"

# A config.ini that binds the screenshot to F8: F8 writes it and F5 does not.
dir=$(e2e_rundir rebound)
printf '[controls]\r\nscreenshot = 297\r\n' > "$dir/config.ini"
e2e_client rebound
sleep 0.5
e2e_key rebound F5
sleep 1
ls "$dir"/screenshots/*.png >/dev/null 2>&1 && fail "F5 still took a screenshot"
e2e_key rebound F8
for i in $(seq 1 50); do ls "$dir"/screenshots/*.png >/dev/null 2>&1 && break; sleep 0.1; done
ls "$dir"/screenshots/*.png >/dev/null 2>&1 || fail "F8 took no screenshot"
e2e_close rebound
[ "$RC_rebound" = 0 ] || fail "closing gave status $RC_rebound"

# A binary config.ini with over-long lines starts the program all the same.
dir=$(e2e_rundir junk)
{ head -c 3000 /dev/urandom; printf '\n[client]\nname = %s\nxres = 99999999999\n' "$(head -c 150 /dev/zero | tr '\0' n)"; } > "$dir/config.ini"
e2e_client junk
e2e_close junk
[ "$RC_junk" = 0 ] || fail "closing after a junk config.ini gave status $RC_junk"
pass
