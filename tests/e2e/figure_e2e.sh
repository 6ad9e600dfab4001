#!/usr/bin/env bash
# Two clients on one server over a flat map. A joins the first team (blue) and is
# put 20 blocks in front of B, who spectates from the fixed spectator point
# (wire 256.5, 256.5, 40, looking towards -x). B must see A's figure standing
# upright with its shirt in the team colour, and A's name tag above it.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
source "$(dirname "$0")/net_lib.sh"
E2E_SCREEN=1700x700x24  # room for both windows side by side: a covered window shoots black
e2e_init
net_flat_map "$RUN/flat.vxl" 50

# A (slot 0) is moved to wire (236.5, 256.5, 47.6): feet on the ground, 20 blocks from B.
python3 - "$RUN/script.txt" <<'PY'
import struct, sys
open(sys.argv[1], "w").write("20.0 00 " + struct.pack("<3f", 236.5, 256.5, 47.6).hex() + "\n")
PY
net_server server --map "$RUN/flat.vxl" --script "$RUN/script.txt"

browser_config a 800 600
browser_config b 800 600
printf 'name = Alpha\r\n' >> "$RUN/a/config.ini"
net_player_and_spectator 1
sleep 1
grep -q 'script packet 1 to 0:' "$RUN/server.log" && fail "A was placed before B's first picture (slow start)"
e2e_shot b b-empty
e2e_wait_log "$RUN/server.log" 'script packet 1 to 0:' 30 || fail "the placement never reached A"
sleep 2
e2e_shot b b-figure
e2e_shot a a-view

# figure_measure EMPTY SHOT: the pixels that changed once A stood there, split
# into the body and, above a gap, the name tag; the shirt is where the team colour
# is. Prints body width, height, top row, shirt pixels, the shirt's centre in per
# cent of the body height from its top, and the tag width.
figure_measure() {
    python3 - "$1" "$2" <<'PY'
import subprocess, sys
def load(path):
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
    parts = data.split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    return w, h, parts[4]
w, h, a = load(sys.argv[1])
_, _, b = load(sys.argv[2])
changed = {}
shirt = []
# The middle of the view only: chat lines at the bottom left come and go.
for y in range(100, h - 20):
    for x in range(w // 3, w - w // 3):
        i = 3 * (y * w + x)
        if sum(abs(a[i + k] - b[i + k]) for k in range(3)) > 60:
            changed.setdefault(y, []).append(x)
            r, g, bl = b[i], b[i + 1], b[i + 2]
            if bl > g + 25 and bl > r + 50:
                shirt.append(y)
rows = sorted(changed)
if not rows:
    print(0, 0, 0, 0, 0, 0)
    sys.exit()
# Groups of rows separated by at least 3 empty rows: the lowest is the body.
groups, cur = [], [rows[0]]
for y in rows[1:]:
    if y - cur[-1] > 3:
        groups.append(cur)
        cur = []
    cur.append(y)
groups.append(cur)
body = groups[-1]
xs = [x for y in body for x in changed[y]]
tag = [x for g in groups[:-1] for y in g for x in changed[y]]
shirt_body = [y for y in shirt if body[0] <= y <= body[-1]]
mid = sum(shirt_body) / len(shirt_body) if shirt_body else 0
# Shirt centre as a fraction of the body height from its top (upright: upper half).
print(max(xs) - min(xs) + 1, body[-1] - body[0] + 1, body[0], len(shirt_body),
      int(100 * (mid - body[0]) / (body[-1] - body[0] + 1)), (max(tag) - min(tag) + 1) if tag else 0)
PY
}

read -r body_w body_h body_top shirt shirt_y tag_w < <(figure_measure "$ART/b-empty.png" "$ART/b-figure.png")
echo "body ${body_w}x${body_h} from row $body_top, $shirt shirt pixels at ${shirt_y}% of the height, tag ${tag_w} wide"
[ "${body_h:-0}" -ge 20 ] || fail "B does not see A's figure"
[ "$body_h" -gt $((body_w * 3 / 2)) ] || fail "A's figure is not standing upright (${body_w}x${body_h})"
[ "$shirt" -ge 20 ] || fail "A's shirt is not in the first team's colour"
[ "$shirt_y" -lt 55 ] || fail "A's shirt is not in the upper half of the figure: upside down?"
[ "$tag_w" -ge 15 ] || fail "no name tag above A"

# Crouched, the figure is shorter but still on its feet in the same place.
xdotool windowfocus --sync "$WID_a"
xdotool keydown Control_L
sleep 1.5
e2e_shot b b-crouch
xdotool keyup Control_L
read -r crouch_w crouch_h crouch_top crouch_shirt _ _ < <(figure_measure "$ART/b-empty.png" "$ART/b-crouch.png")
echo "crouched ${crouch_w}x${crouch_h} from row $crouch_top, $crouch_shirt shirt pixels"
[ "${crouch_h:-0}" -lt $((body_h * 17 / 20)) ] && [ "$crouch_h" -gt $((body_h / 2)) ] \
    || fail "A's crouch does not show (${crouch_h} rows against ${body_h} standing)"
[ $((crouch_top + crouch_h)) -ge $((body_top + body_h - 6)) ] || fail "the crouched figure left the ground"
[ "$crouch_shirt" -ge 20 ] || fail "the crouched figure lost its team colour"
for c in a b; do kill -0 "$(e2e_pid "$c")" 2>/dev/null || fail "$c died"; done
e2e_close a 20
e2e_close b 20
pass
