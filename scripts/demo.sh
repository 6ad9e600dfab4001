#!/usr/bin/env bash
# A session without a display: the client under Xvfb joins the practice
# server from the browser and picks a team and a weapon; screenshots of each
# step land in build/demo/. Usage: demo.sh BUILD_DIR
set -uo pipefail
build=$1
out="$build/demo"
mkdir -p "$out"
rm -f "$out"/*.png

source "$(dirname "$0")/xvfb.sh"
xvfb_start 1024x768x24 /dev/null || { echo "demo: Xvfb did not start"; exit 1; }
export LIBGL_ALWAYS_SOFTWARE=1

cd "$build"
./stonewick >"$out/client.log" 2>&1 &
client=$!
trap 'kill $client $XVFB_PID 2>/dev/null' EXIT

wid=
for _ in $(seq 1 100); do
  wid=$(xdotool search --onlyvisible --name '^Stonewick v0\.1\.3$' 2>/dev/null | head -n1)
  [ -n "$wid" ] && break
  sleep 0.2
done
[ -n "$wid" ] || { echo "demo: the client window did not open (see $out/client.log)"; exit 1; }
xdotool windowfocus --sync "$wid" 2>/dev/null
sleep 3
import -window "$wid" "$out/1-browser.png"

# The practice server is the last row of the list (the rows rest on its bottom).
xdotool mousemove --window "$wid" 300 537
sleep 0.3
xdotool click 1
for _ in $(seq 1 100); do
  grep -q 'map data was' "$out/client.log" && break
  sleep 0.1
done
sleep 3
import -window "$wid" "$out/2-joined.png"

# Team, then weapon.
xdotool key --delay 300 comma 1
sleep 1
xdotool key --delay 300 1
sleep 3
import -window "$wid" "$out/3-spawned.png"
xdotool keydown w
sleep 1.5
xdotool keyup w
sleep 0.5
import -window "$wid" "$out/4-walked.png"

"$build/sw_wmclose" "$wid" 2>/dev/null || kill "$client"
wait "$client" 2>/dev/null
echo "demo: screenshots of the session:"
ls -1 "$out"/*.png
