#!/usr/bin/env bash
# What a fight does to the world, seen in both worlds: two real clients face
# each other across a low wall on a flat map. A's rifle breaks a wall block in
# two hits (50 block damage each) and the tracer of each shot shows on A's
# minimap; A builds one block in a colour chosen with the palette arrows and
# one in a colour picked from the world with E, then a block line in that colour;
# B sees the hole, the blocks and the line in those colours, and A's block count
# drops with each.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
source "$(dirname "$0")/net_lib.sh"
source "$(dirname "$0")/combat_lib.sh"
E2E_SCREEN=1700x700x24 # room for both windows side by side: a covered window shoots black
e2e_init
# Flat ground from wire z 50; the wall, one block high (z 49) at x 239, is grey
# but red from y 259 on, with red ground before that end: a wide red aim to pick
# a colour from.
python3 - "$RUN/flat.vxl" <<'PY'
import struct, sys
flat = bytes([0, 50, 50, 0]) + struct.pack("<I", 0x7F3F9F5F)
wall = bytes([0, 49, 49, 0]) + struct.pack("<I", 0x7F707070)
red = bytes([0, 49, 49, 0]) + struct.pack("<I", 0x7FC02020)
carpet = bytes([0, 50, 50, 0]) + struct.pack("<I", 0x7FC02020)
with open(sys.argv[1], "wb") as f:
    for y in range(512):
        for x in range(512):
            if x == 239 and 250 <= y <= 270:
                f.write(red if y >= 259 else wall)
            else:
                f.write(carpet if 236 <= x <= 238 and 259 <= y <= 270 else flat)
PY
combat_script "$RUN/script.txt"
net_server server --map "$RUN/flat.vxl" --script "$RUN/script.txt"
SLOG="$RUN/server.log"
# B looks down at the wall in front of him.
COMBAT_B_LOOK="0 250" combat_clients 1

# pixels PNG X Y W H RRGGBB: pixels of the rectangle in that colour under any
# face's shade (the same ratios of red, green and blue at any brightness);
# "yellow" for the tracers' colour instead.
pixels() {
    convert "$1" -crop "$4x$5+$2+$3" +repage -depth 8 rgb:- | python3 -c '
import sys
data, want = sys.stdin.buffer.read(), sys.argv[1]
if want == "yellow":
    test = lambda r, g, b: r > 178 and g > 153 and b < 90
else:
    c = int(want, 16)
    w = [(c >> 16 & 255), (c >> 8 & 255), (c & 255)]
    m = max(w)
    w = [v / m for v in w]
    def test(r, g, b):
        k = max(r, g, b)
        return k > 38 and all(abs(v / k - u) < 0.12 for v, u in zip((r, g, b), w))
print(sum(test(*data[i:i + 3]) for i in range(0, len(data) - 2, 3)))' "$6"
}

# built COLOR B_BEFORE B_AFTER A_BEFORE A_AFTER WHAT: B's view gained the colour, and
# A's block count (bottom right) changed between the two shots of A.
built() {
    local n1 n2
    n1=$(pixels "$ART/$2.png" 0 0 800 600 "$1")
    n2=$(pixels "$ART/$3.png" 0 0 800 600 "$1")
    echo "B sees $n1 then $n2 pixels of $1"
    [ "$n2" -gt $((n1 + 300)) ] || fail "B does not see $6 in $1"
    [ "$(browser_diff "$ART/$4.png" "$ART/$5.png" 620 540 80 60)" -gt 50 ] || fail "A's block count did not change for $6"
}

# A shot over open ground, beside B: its tracer crosses A's minimap in yellow.
# (In A's own view it flies straight away under the sight: a dot at most.)
MINIMAP='656 14 130 130'
tracer_px() { pixels "$1" $MINIMAP yellow; }
mouse 150 -20
e2e_shot a a-open
xdotool windowfocus --sync "$WID_a"
xdotool mousedown 1 # the shot goes at the next frame: the screenshot catches its first tenth of a second
sleep 0.03
e2e_shot a a-tracer
xdotool mouseup 1
sleep 1
e2e_shot a a-tracer-gone
[ "$(tracer_px "$ART/a-tracer.png")" -gt "$(tracer_px "$ART/a-tracer-gone.png")" ] ||
    fail "the shot's tracer did not show on the minimap"

# A looks down at the wall 2.5 blocks ahead of him, below B's line.
mouse -150 405
e2e_shot a a-before
e2e_shot b b-before

# The rifle: the first hit leaves the block standing, the second breaks it.
click 1
sleep 1
e2e_shot a a-after1
grep -q '^recv 0 PacketBlockAction player=0 action=1' "$SLOG" && fail "one rifle hit broke the block"
click 1
e2e_wait_log "$SLOG" '^recv 0 PacketBlockAction player=0 action=1 block=\(239,25[5-7],49\)' 5 ||
    fail "the second rifle hit did not break the wall block"
sleep 1
e2e_shot a a-hole
e2e_shot b b-hole
n=$(browser_diff "$ART/a-before.png" "$ART/a-hole.png" 250 150 300 300)
echo "hole: $n pixels changed for A"
[ "$n" -gt 500 ] || fail "the shot-out block does not show in A's world"
n=$(browser_diff "$ART/b-before.png" "$ART/b-hole.png" 200 300 400 300)
echo "hole: $n pixels changed for B"
[ "$n" -gt 500 ] || fail "the shot-out block does not show in B's world"

# Building: the block tool, and a colour two rows down the palette.
e2e_key a 2
sleep 0.8
e2e_shot a a-blocks50
colors() { net_count "$SLOG" '^recv 0 PacketSetColor player=0'; }
e2e_key a Down Down
for i in $(seq 1 30); do [ "$(colors)" -ge 1 ] && break; sleep 0.1; done
sleep 0.5
c1=$(grep -Eo '^recv 0 PacketSetColor player=0 color=[0-9a-f]{6}' "$SLOG" | tail -n1 | grep -Eo '[0-9a-f]{6}$')
[ -n "$c1" ] || fail "the palette arrows sent no colour"
echo "palette colour: $c1"
mouse 170 0 # the wall beside the hole
e2e_shot b b-build1-before
click 1
e2e_wait_log "$SLOG" '^recv 0 PacketBlockAction player=0 action=0' 5 || fail "the click built nothing"
sleep 1
e2e_shot a a-blocks49
e2e_shot b b-build1
built "$c1" b-build1-before b-build1 a-blocks50 a-blocks49 "the block"

# E picks the red of the wall's red end; the next block is red in B's world.
mouse 280 -120
e2e_shot a a-pick
e2e_key a e
e2e_wait_log "$SLOG" '^recv 0 PacketSetColor player=0 color=c02020' 5 ||
    fail "E did not pick the red block's colour: $(grep PacketSetColor "$SLOG" | tail -n1)"
e2e_shot b b-build2-before
click 1
for i in $(seq 1 50); do
    [ "$(net_count "$SLOG" '^recv 0 PacketBlockAction player=0 action=0')" -ge 2 ] && break
    sleep 0.1
done
[ "$(net_count "$SLOG" '^recv 0 PacketBlockAction player=0 action=0')" -ge 2 ] || fail "the second click built nothing"
sleep 1
e2e_shot a a-blocks48
e2e_shot b b-build2
built c02020 b-build2-before b-build2 a-blocks49 a-blocks48 "the picked block"

# A line in the same red, dragged with the right button from there back to the hole.
e2e_shot b b-line-before
xdotool windowfocus --sync "$WID_a"
xdotool mousedown 3
mouse -220 40
e2e_shot a a-line-drag
xdotool mouseup 3
e2e_wait_log "$SLOG" '^recv 0 PacketBlockLine player=0' 5 || fail "the right-button drag sent no block line"
grep '^recv 0 PacketBlockLine' "$SLOG" | tail -n1
sleep 1
e2e_shot a a-line
e2e_shot b b-line
built c02020 b-line-before b-line a-blocks48 a-line "the block line"
grep -q 'refused' "$SLOG" && fail "the server refused: $(grep refused "$SLOG" | head -n1)"

e2e_close a 20
e2e_close b 20
[ "$RC_a" = 0 ] || fail "A ended with status $RC_a"
pass
