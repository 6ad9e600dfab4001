#!/usr/bin/env bash
# Fighting, digging and building with two real clients and our server on a
# flat map. A (slot 0, first team) is put at wire (236.5, 256.5, 47.6) facing
# +x, B (slot 1, second team) 5 blocks ahead of him. A shoots B with the rifle
# (49 per torso hit, 100 for the head) until B dies, and B respawns; A's
# magazine counts down, R reloads it, an empty click shows "RELOAD"; then A digs
# with the spade and builds a block and a line in a chosen colour. A's sound
# goes to a wave file: the shots, the reload and the build sound must be heard
# at the moments they happened.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
source "$(dirname "$0")/net_lib.sh"
source "$(dirname "$0")/combat_lib.sh"
E2E_SCREEN=1700x700x24 # both windows side by side
e2e_init
# Flat ground from wire z 50, and a low wall one block high (z 49) at
# x 239 between A and B, below the line of fire, to dig into and build on.
python3 - "$RUN/flat.vxl" <<'PY'
import struct, sys
flat = bytes([0, 50, 50, 0]) + struct.pack("<I", 0x7F3F9F5F)
wall = bytes([0, 49, 49, 0]) + struct.pack("<I", 0x7F707070)
with open(sys.argv[1], "wb") as f:
    for y in range(512):
        for x in range(512):
            f.write(wall if x == 239 and 250 <= y <= 262 else flat)
PY

combat_script "$RUN/script.txt"
net_server server --map "$RUN/flat.vxl" --script "$RUN/script.txt" --respawn 2
SLOG="$RUN/server.log"
COMBAT_WAVE="$RUN/a.wav" combat_clients 1

mouse 0 65 # down from B's head to his chest (0.002 rad per pixel)
e2e_shot a a-aim
e2e_shot b b-before

# The first shot hits the chest; each shot kicks the view 0.05 rad up, which is
# taken back, but the side kick wanders, so shots go on until B is dead.
hits() { recv 'PacketHit target=1 type=[0-3]'; }
fired=0
for n in 1 2 3 4 5 6; do
    stamp shot
    click 1
    fired=$n
    e2e_shot a "a-shot$n"
    for i in $(seq 1 30); do [ "$(hits)" -ge "$n" ] && break; sleep 0.1; done
    if [ "$n" = 1 ]; then
        [ "$(recv 'PacketHit target=1 type=0')" = 1 ] || fail "the first shot sent no torso hit on B"
        sleep 0.5
        e2e_shot b b-hit1
    fi
    grep -q 'killed 1 by 0' "$SLOG" && break
    mouse 0 25
    sleep 0.3
done
e2e_wait_log "$SLOG" 'killed 1 by 0 \(type [01]\)' 10 || fail "the shots did not kill B"
echo "B died after $(hits) hits"
grep -c 'refused PacketHit' "$SLOG" | grep -qx 0 || fail "the server refused a hit: $(grep 'refused PacketHit' "$SLOG" | head -n1)"
sleep 0.5
e2e_shot b b-dead
e2e_shot a a-killfeed
for i in $(seq 1 60); do [ "$(net_count "$SLOG" 'spawned 1 in team 1')" -ge 2 ] && break; sleep 0.1; done
[ "$(net_count "$SLOG" 'spawned 1 in team 1')" -ge 2 ] || fail "B did not respawn"

# A's magazine counts the shots; R reloads them.
e2e_shot a a-ammo
e2e_key a r
stamp reload
e2e_wait_log "$SLOG" "^recv 0 PacketWeaponReload player=0 ammo=[0-9] reserve=50" 10 || fail "R sent no reload after $fired shots"
sleep 3
e2e_shot a a-reloaded

# The right button aims through the sight, which kicks up at a shot and settles.
click 3
sleep 0.3
e2e_shot a a-scope
click 1
e2e_shot a a-scope-kick
click 3

# Empty the magazine over the flat ground (nothing within reach), then click: "RELOAD".
mouse 0 -100
xdotool windowfocus --sync "$WID_a"
xdotool mousedown 1
sleep 0.6
for i in 1 2 3 4; do e2e_shot a "a-tracer$i"; sleep 0.2; done
sleep 4
xdotool mouseup 1
shots=$(recv 'PacketWeaponInput player=0 input=0x01')
echo "primary held: $shots weapon input lines"
combat_reload_popup a-reload || fail "an empty click showed no RELOAD"

# The spade at the low wall: the secondary digs three blocks once it has wound up.
e2e_key a 1
mouse 0 580 # down to the wall, 2.5 blocks ahead
sleep 1
e2e_shot a a-dig-before
xdotool mousedown 3
sleep 2.6
xdotool mouseup 3
e2e_wait_log "$SLOG" '^recv 0 PacketBlockAction player=0 action=2' 5 || fail "the spade's secondary dug nothing"
sleep 1
e2e_shot a a-dig-after
n=$(browser_diff "$ART/a-dig-before.png" "$ART/a-dig-after.png" 300 200 200 200)
echo "dig: $n pixels changed"
[ "$n" -gt 500 ] || fail "the dug hole does not show in A's world"
# Two primary strokes break a block (50 each), beside the hole.
mouse 170 0
click 1
sleep 0.5
click 1
e2e_wait_log "$SLOG" '^recv 0 PacketBlockAction player=0 action=1' 5 || fail "two spade strokes broke nothing"

# Building: the block tool, the colour one to the right, a block on the ground, then a line.
e2e_key a 2
sleep 0.8
e2e_key a Right
e2e_wait_log "$SLOG" '^recv 0 PacketSetColor player=0' 5 || fail "the palette arrow sent no colour"
mouse -340 0 # the wall on the other side of the hole
e2e_shot a a-build-before
stamp build
click 1
e2e_wait_log "$SLOG" '^recv 0 PacketBlockAction player=0 action=0' 5 || fail "the click built nothing"
sleep 1
e2e_shot a a-block
n=$(browser_diff "$ART/a-build-before.png" "$ART/a-block.png" 200 200 400 400)
echo "block: $n pixels changed"
[ "$n" -gt 500 ] || fail "the placed block does not show in A's world"
e2e_key a e
sleep 0.8
xdotool windowfocus --sync "$WID_a"
mouse 60 0
xdotool mousedown 3
mouse -120 0
e2e_shot a a-line-drag
xdotool mouseup 3
e2e_wait_log "$SLOG" '^recv 0 PacketBlockLine player=0' 5 || fail "the right-button drag sent no block line"
sleep 1
e2e_shot a a-line
grep 'refused PacketBlock' "$SLOG" | head -n3

e2e_close a 20
e2e_close b 20
[ "$RC_a" = 0 ] || fail "A ended with status $RC_a"

# The sounds: the wave file's clock starts when A opened its device, so the events'
# times are matched to it by the one offset that lines most of them up with sound.
cp "$RUN/stamps" "$ART/stamps.txt"
cp "$RUN/a.wav" "$ART/a.wav" 2>/dev/null || fail "A wrote no wave file"
python3 - "$RUN/a.wav" "$RUN/stamps" <<'PY' || fail "A did not hear its shots, reload and build when they happened"
import struct, sys
raw = open(sys.argv[1], "rb").read()  # RIFF with an extensible format header: read by hand
fmt = raw.find(b"fmt ")
channels, rate = struct.unpack_from("<HI", raw, fmt + 10)
at = raw.find(b"data") + 8
n = (len(raw) - at) // 2
data = struct.unpack_from("<%dh" % n, raw, at)[::channels]
n = len(data)
print("wave: %d Hz, %.1f s, peak %d" % (rate, n / rate, max(map(abs, data)) if data else 0))
step = rate // 100  # 10 ms windows
energy = [max(abs(v) for v in data[i:i + step]) for i in range(0, n - step, step)]
events = [(l.split()[0], float(l.split()[1])) for l in open(sys.argv[2])]
def loud(t):  # any sound within 100 ms of t (seconds of the wave)
    a, b = int((t - 0.1) * 100), int((t + 0.1) * 100) + 1
    return a >= 0 and any(e > 300 for e in energy[a:b])
def quiet(t):  # silence from 350 to 150 ms before t
    a, b = int((t - 0.35) * 100), int((t - 0.15) * 100)
    return a >= 0 and all(e <= 300 for e in energy[a:b])
first = events[0][1]
best = None
for j in range(min(6000, len(energy))):  # the device opened up to 60 s before the first shot
    t0 = first - j * 0.01
    if not quiet(first - t0):
        continue
    heard = sum(loud(t - t0) for _, t in events)
    if best is None or heard > best[0]:
        best = (heard, t0)
if best is None:
    sys.exit("no quiet moment before the first shot")
heard, t0 = best
for name, t in events:
    print("%-7s at %6.2f s of the wave: %s" % (name, t - t0, "heard" if loud(t - t0) else "silent"))
sys.exit(0 if heard == len(events) else 1)
PY
pass
