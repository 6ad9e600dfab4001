#!/usr/bin/env bash
# Start-up survives bad local files: window sizes the display cannot take (refused,
# or cut to the display), a pipe named config.ini, a missing face in fonts/.
source "$(dirname "$0")/lib.sh"
e2e_init

# Each size falls back to 800 x 600 with one line, and the window opens.
for value in 2147483647 -5 100000; do
    dir=$(e2e_rundir size)
    printf '[client]\r\nxres = %s\r\nyres = %s\r\n' "$value" "$value" > "$dir/config.ini"
    e2e_client size
    geometry=$(xdotool getwindowgeometry "$WID_size" | sed -n 's/.*Geometry: //p')
    [ "$geometry" = 800x600 ] || fail "xres/yres $value: window is $geometry"
    grep -qx "Ignored xres = $value in config.ini: outside 320 to 16384, using 800" "$dir/client.log" ||
        fail "no line for xres $value"
    grep -qx "Ignored yres = $value in config.ini: outside 320 to 16384, using 600" "$dir/client.log" ||
        fail "no line for yres $value"
    e2e_close size
    [ "$RC_size" = 0 ] || fail "closing after xres $value gave status $RC_size"
    rm -rf "$dir"
done

# A size the config takes but no display shows opens at the display's size, with one
# line, and the screens lay out for the size taken.
dir=$(e2e_rundir huge)
printf '[client]\r\nxres = 16384\r\nyres = 16384\r\n' > "$dir/config.ini"
e2e_client huge
geometry=$(xdotool getwindowgeometry "$WID_huge" | sed -n 's/.*Geometry: //p')
[ "$geometry" = 1024x768 ] || fail "xres/yres 16384: window is $geometry"
grep -qx "Window 16384 x 16384 is larger than any display: using 1024 x 768" "$dir/client.log" ||
    fail "no line for the cut size"
e2e_shot huge huge
e2e_close huge
[ "$RC_huge" = 0 ] || fail "closing after xres 16384 gave status $RC_huge"
rm -rf "$dir"

# A named pipe has no writer: the client must neither wait on it nor take it.
dir=$(e2e_rundir fifo)
mkfifo "$dir/config.ini"
start=$(date +%s)
e2e_client fifo
[ $(($(date +%s) - start)) -le 15 ] || fail "the window took over 15 s behind a pipe"
grep -qx 'Could not read config.ini: not a readable file, using the defaults' "$dir/client.log" ||
    fail "no line for the pipe"
e2e_shot fifo fifo
e2e_close fifo
[ "$RC_fifo" = 0 ] || fail "closing after a pipe config.ini gave status $RC_fifo"

# Without fonts/Terminal.ttf beside the program the start ends at once, naming the file.
dir=$(e2e_rundir noterminal)
e2e_own_binary noterminal
rm "$dir/fonts"
mkdir "$dir/fonts"
ln -s "$SW_BUILD/fonts/Fixedsys.ttf" "$dir/fonts/Fixedsys.ttf"
e2e_client_nowindow noterminal
[ "$RC_noterminal" = 1 ] || fail "a missing Terminal.ttf gave status $RC_noterminal"
grep -qx "ERROR: failed to open '$dir/fonts/Terminal.ttf', exiting" "$dir/client.log" || fail "no line naming Terminal.ttf"
pass
