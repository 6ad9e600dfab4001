#!/usr/bin/env bash
# The battery's physics input, measured on the real client: the practice server
# sends 300 grenade block actions at once into a floating 100 x 100 x 8 block
# (80,000 voxels, more than a falling group may hold) on a flat map; the client,
# under its own Xvfb, has every buffer swap timed (a preloaded shim around
# glfwSwapBuffers). Prints the longest frame in the seconds around the barrage and
# the same for a quiet run on the same map, and leaves a picture of the block.
# Not a test: timings belong here, never in tests.   usage: physics_barrage.sh [BUILD_DIR]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
[ -x "$build/stonewick" ] && [ -x "$build/stonewick-server" ] || { echo "barrage: build $build first"; exit 1; }
run=$(mktemp -d /tmp/sw-barrage.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
}
trap cleanup EXIT

# Every swap's wall-clock time and the milliseconds since the one before.
cat >"$run/swaps.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
void glfwSwapBuffers(void* window) {
    static void (*real)(void*);
    static FILE* out;
    static double last;
    if (!real)
        real = (void (*)(void*))dlsym(RTLD_NEXT, "glfwSwapBuffers");
    real(window);
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    const double now = (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
    if (!out && getenv("SW_SWAP_LOG"))
        out = fopen(getenv("SW_SWAP_LOG"), "w");
    if (out && last > 0) {
        fprintf(out, "%.6f %.3f\n", now, (now - last) * 1000.0);
        fflush(out);
    }
    last = now;
}
C
cc -shared -fPIC -O2 -o "$run/swaps.so" "$run/swaps.c" -ldl || { echo "barrage: cannot build the swap timer"; exit 1; }

# A flat map (ground at wire z 50) with the block floating at wire z 20 ... 27 over
# columns 200 ... 299: two spans in those columns, one elsewhere.
python3 - "$run/map.vxl" <<'PY'
import struct, sys
ground = 0x7F3F9F5F
stone = 0x7F646464
flat = bytes([0, 50, 50, 0]) + struct.pack("<I", ground)
slab = bytes([9, 20, 27, 0]) + struct.pack("<I", stone) * 8 + bytes([0, 50, 50, 28]) + struct.pack("<I", ground)
with open(sys.argv[1], "wb") as f:
    for y in range(512):
        for x in range(512):
            f.write(slab if 200 <= x < 300 and 200 <= y < 300 else flat)
PY

# 300 grenades 3 s after the join, each at a fresh place of the block's top (wire frame).
python3 - "$run/barrage.txt" <<'PY'
import struct, sys
with open(sys.argv[1], "w") as f:
    for i in range(300):
        x, y, z = 205 + 5 * (i % 18), 205 + 5 * (i // 18), 21 # the top three layers
        f.write("3.0 0D 00 03 " + struct.pack("<iii", x, y, z).hex() + "\n")
PY
: >"$run/quiet.txt"

source "$root/scripts/xvfb.sh"
xvfb_start 1024x768x24 "$run/xvfb.log" || { echo "barrage: Xvfb did not start"; exit 1; }
export LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=none

# One run: server with SCRIPT, client joined from the command line; prints the
# longest frame from 1 s after the client entered the game to the end of the run.
measure() {
    local name=$1 dir="$run/$1" port t0 i
    mkdir -p "$dir"
    for d in kv6 png wav fonts; do ln -sfn "$build/$d" "$dir/$d"; done
    printf '[client]\r\nxres = 800\r\nyres = 600\r\n' >"$dir/config.ini"
    "$build/stonewick-server" --port 0 --http-port -1 --map "$run/map.vxl" --script "$run/$2" \
        >"$dir/server.log" 2>&1 &
    pids+=($!)
    for i in $(seq 1 100); do grep -q 'listening on udp port' "$dir/server.log" && break; sleep 0.1; done
    port=$(grep -Eo 'listening on udp port [0-9]+' "$dir/server.log" | grep -Eo '[0-9]+$')
    (cd "$dir" && SW_SWAP_LOG="$dir/swaps.txt" LD_PRELOAD="$run/swaps.so" \
        exec "$build/stonewick" "-zpl://127.0.0.1:$port" >"$dir/client.log" 2>&1) &
    pids+=($!)
    for i in $(seq 1 300); do grep -q 'successfull$' "$dir/client.log" && break; sleep 0.05; done
    t0=$(date +%s.%N)
    # Spectate from the fixed point above the block, looking down at it.
    local wid
    wid=$(xdotool search --onlyvisible --name '^Stonewick v0\.1\.3$' 2>/dev/null | head -n1)
    if [ -n "$wid" ]; then
        xdotool windowfocus --sync "$wid" 2>/dev/null
        sleep 0.3
        xdotool key 3
        sleep 0.5
        for i in $(seq 1 12); do xdotool mousemove_relative -- 0 25; sleep 0.05; done
    fi
    sleep 10.5
    [ -n "$wid" ] && timeout 5 import -window "$wid" "$run/$name.png"
    local t1
    t1=$(date +%s.%N)
    kill "${pids[@]}" 2>/dev/null
    wait "${pids[@]}" 2>/dev/null
    pids=()
    # A frame still unfinished when the run ends counts with the time it has taken so far.
    awk -v a="$t0" -v b="$t1" -v name="$name" 'BEGIN { worst = 0; n = 0; slow = 0; last = a + 1 }
        $1 >= a + 1 { n++; if ($2 > worst) worst = $2; if ($2 > 50) slow++; last = $1 }
        END { open = (b - last) * 1000; if (open > 50) slow++
              if (open > worst) { worst = open; note = " (unfinished when the run ended)" }
              printf "%-8s longest frame %7.1f ms%s over %d frames, %d above 50 ms\n", name, worst, note, n, slow }' \
        "$dir/swaps.txt"
}

measure quiet quiet.txt
measure barrage barrage.txt
grep -c 'script packet' "$run/barrage/server.log" | awk '{ print "barrage: " $1 " grenade packets sent" }'
mkdir -p "$build/barrage"
cp "$run"/*.png "$build/barrage/" 2>/dev/null && echo "pictures in $build/barrage/"
