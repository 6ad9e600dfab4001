# Shared by the combat end-to-end tests (sourced after lib.sh, browser_lib.sh and net_lib.sh).
# Two real clients on our server: A (slot 0, first team) is put at wire
# (236.5, 256.5, 47.6) facing +x, B (slot 1, second team) 5 blocks ahead of him,
# the windows side by side (E2E_SCREEN=1700x700x24: a covered window shoots black).
#
#   combat_script FILE          server script that puts A and B there 10 s after they connect
#   combat_clients WEAPON       A and B (800 x 600) on $NET_PORT, joined with team options 1 and 2,
#                               A with weapon option WEAPON, B with the rifle; A's sound goes to the
#                               wave file $COMBAT_WAVE when it is set; B first turns his view by
#                               $COMBAT_B_LOOK ("DX DY") when it is set. Returns once B stands in
#                               front of A with his cursor freed, so buttons go to A, under the pointer.
#   mouse DX DY                 a relative move of A's captured cursor (0.002 rad per pixel);
#                               $COMBAT_SHOOTER names another client to move instead
#   mouse_of NAME DX DY         the same in NAME's window
#   click BUTTON                a click of A's (or $COMBAT_SHOOTER's) as a player makes it
#   recv REGEX                  lines of the server log $SLOG with a packet of A's matching REGEX
#   stamp NAME                  the wall-clock time of an event that A should hear, into $RUN/stamps
#   combat_reload_popup SHOT    empty clicks until A shows the red "RELOAD" ($ART/SHOT.png); false if never

combat_script() {
    python3 - "$1" <<'PY'
import struct, sys
def f(*v): return struct.pack("<" + "f" * len(v), *v).hex()
lines = ["10.0 @0 00 " + f(236.5, 256.5, 47.6), "10.0 @1 00 " + f(241.5, 256.5, 47.6)]
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
PY
}

combat_clients() {
    browser_config a 800 600
    browser_config b 800 600
    if [ -n "${COMBAT_WAVE:-}" ]; then
        printf 'vol = 10\r\n' >>"$RUN/a/config.ini" # A listens at full volume
        printf '[general]\ndrivers=wave\nsample-type=int16\nchannels=mono\nfrequency=22050\n[wave]\nfile=%s\n' \
            "$COMBAT_WAVE" >"$RUN/alsoft.conf"
        ALSOFT_DRIVERS=wave ALSOFT_CONF="$RUN/alsoft.conf" e2e_client a "-zpl://127.0.0.1:$NET_PORT"
    else
        e2e_client a "-zpl://127.0.0.1:$NET_PORT"
    fi
    e2e_client b "-zpl://127.0.0.1:$NET_PORT"
    net_window b
    xdotool windowmove "$WID_a" 0 0
    xdotool windowmove "$WID_b" 850 0
    net_ingame a
    net_ingame b
    net_join a 1 "$1"
    e2e_wait_log "$SLOG" 'spawned 0 in team 0' 10 || fail "A did not spawn"
    net_join b 2 1
    e2e_wait_log "$SLOG" 'spawned 1 in team 1' 10 || fail "B did not spawn"
    # B's captured cursor would keep the pointer (and every click) in B's window:
    # the exit question frees it (back where it was).
    [ -n "${COMBAT_B_LOOK:-}" ] && mouse_of b $COMBAT_B_LOOK
    e2e_key b Escape
    e2e_wait_log "$SLOG" 'script packet 2 to 1:' 30 || fail "B was never put in front of A"
    sleep 2 # both positions reach the server (sent every second)
}

# In steps small enough that the client sees each of them.
mouse_of() {
    local wid="WID_$1" i n=$(((${2#-} > ${3#-} ? ${2#-} : ${3#-}) / 40 + 1))
    xdotool windowfocus --sync "${!wid}"
    for i in $(seq 1 "$n"); do
        xdotool mousemove_relative -- $(($2 / n)) $(($3 / n))
        sleep 0.08
    done
    sleep 0.3
}
mouse() { mouse_of "${COMBAT_SHOOTER:-a}" "$@"; }

recv() { net_count "$SLOG" "^recv 0 $1"; }

stamp() { echo "$1 $(date +%s.%N)" >>"$RUN/stamps"; }

# The button stays down for a few frames (the fire bit is read once a frame).
click() {
    local wid="WID_${COMBAT_SHOOTER:-a}"
    xdotool windowfocus --sync "${!wid}"
    xdotool mousedown "$1"
    sleep 0.12
    xdotool mouseup "$1"
}

combat_reload_popup() {
    local i red
    for i in 1 2 3 4 5; do
        click 1
        e2e_shot a "$1"
        # Red text in the middle of the window.
        red=$(convert "$ART/$1.png" -crop 400x80+200+290 -fx '(r>0.8 && g<0.2 && b<0.2) ? 1 : 0' \
            -format '%[fx:mean*w*h]' info: 2>/dev/null | cut -d. -f1)
        [ "${red:-0}" -gt 50 ] && return 0
        sleep 0.5
    done
    return 1
}
