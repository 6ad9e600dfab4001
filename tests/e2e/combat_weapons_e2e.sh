#!/usr/bin/env bash
# The SMG and the shotgun with two real clients and our server on a flat map, one
# session per weapon (combat_lib.sh puts B 5 blocks in front of A). A shoots B in
# the chest until he dies: every hit takes the server's damage for the part hit
# off B's health, the kill shows in A's kill feed and B comes back after the delay.
# A's magazine counter changes with every shot and turns red when empty, where an
# empty click shows "RELOAD". R reloads: the SMG's magazine in one answer after
# 2.5 s; the shotgun's shell by shell, 0.5 s each, with the counter going up one at
# a time, and a primary press in the middle stops it with the shells loaded so far.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
source "$(dirname "$0")/net_lib.sh"
source "$(dirname "$0")/combat_lib.sh"
E2E_SCREEN=1700x700x24 # both windows side by side
e2e_init
net_flat_map "$RUN/flat.vxl"
combat_script "$RUN/script.txt"

# The text of A's ammunition counter (yellow, red when empty, right-aligned at
# x 756 along the bottom edge) as a mask beside the screenshot's name in $RUN.
mask() {
    convert "$ART/$1.png" -crop 216x56+540+544 +repage \
        -fx '(r>0.7 && b<0.3 && (g>0.7 || g<0.3)) ? 1 : 0' "$RUN/$1.mask.png"
}
# changed A B: pixels of the counter text that differ between two masked screenshots.
changed() { compare -metric AE "$RUN/$1.mask.png" "$RUN/$2.mask.png" null: 2>&1 | cut -d' ' -f1; }
# red SHOT: pixels of red counter text (an empty magazine).
red() {
    convert "$ART/$1.png" -crop 216x56+540+544 +repage -fx '(r>0.7 && g<0.3 && b<0.3) ? 1 : 0' \
        -format '%[fx:int(mean*w*h)]' info:
}
# shot NAME: a screenshot of A's with its counter masked; true when the counter
# differs from the one of the screenshot before.
LAST_SHOT=
shot() {
    e2e_shot a "$1"
    mask "$1"
    local before=$LAST_SHOT n=0
    LAST_SHOT=$1
    [ -n "$before" ] && n=$(changed "$before" "$1")
    [ "${n:-0}" -gt 30 ]
}
now() { date +%s.%N; }
since() { awk -v t="$1" -v n="$(now)" 'BEGIN { printf "%.2f", n - t }'; }
# fire: a click of the primary button once the gun's shot delay has passed since the last.
LAST_FIRE=0
fire() {
    sleep "$(awk -v t="$LAST_FIRE" -v d="$DELAY" -v n="$(now)" 'BEGIN { s = t + d + 0.15 - n; print (s > 0 ? s : 0) }')"
    LAST_FIRE=$(now)
    click 1
}
hits() { recv 'PacketHit target=1 type=[0-3]'; }
presses() { recv 'PacketWeaponInput player=0 input=0x01'; }

# Every hit on B before his death took the table's damage for its part off his
# health as the server counts it, from 100 at his spawn; the first shot's pellets
# hit together; no hit was refused before the kill, and after it only as aimed at the dead.
check_damage() {
    python3 - "$SLOG" "$@" <<'PY'
import re, sys
log, torso, head, limbs, pellets = sys.argv[1], *map(int, sys.argv[2:])
table = {0: torso, 1: head, 2: limbs, 3: limbs}
names = {0: "torso", 1: "head", 2: "arms", 3: "legs"}
health, sent, first_shot, shots, trail, dead, part = None, 0, 0, 0, [], False, None
for line in open(log):
    line = line.rstrip("\n")
    if line.startswith("spawned 1 ") and not dead:
        health = 100
    elif line.startswith("recv 0 PacketWeaponInput player=0 input=0x01"):
        shots += 1
    elif m := re.match(r"recv 0 PacketHit target=1 type=([0-3])$", line):
        first_shot += shots == 1
        if not dead:
            sent += 1
            part = int(m.group(1))
    elif line.startswith("refused PacketHit from 0") and (not dead or not line.endswith(": no such target")):
        sys.exit("a hit was refused: " + line)
    elif m := re.match(r"hurt 1 by 0 \(type (\d)\): health (\d+)$", line):
        typ, left = map(int, m.groups())
        if typ != part or health is None:
            sys.exit("%s after a hit of type %s" % (line, part))
        if health - left != table[part]:
            sys.exit("a %s hit took %d, not %d" % (names[part], health - left, table[part]))
        trail.append("%s -%d = %d" % (names[part], health - left, left))
        health = left
    elif m := re.match(r"killed 1 by 0 \(type (\d)\)", line):
        if part is None or health is None or table[part] < health:
            sys.exit("B died of a %s hit with %s health" % (part, health))
        if int(m.group(1)) != (1 if part == 1 else 0):
            sys.exit("a %s hit killed with kill type %s" % (names[part], m.group(1)))
        trail.append("%s (%d) kills at %d" % (names[part], table[part], health))
        dead = True
print("B's health: " + ", ".join(trail))
if not dead:
    sys.exit("no kill")
if len(trail) != sent:
    sys.exit("%d hits sent before the kill, %d applied" % (sent, len(trail)))
# (A click of the SMG's may fire twice.)
if first_shot < 1 or (pellets > 1 and not 2 <= first_shot <= pellets):
    sys.exit("the first shot hit B with %d of its %d pellets" % (first_shot, pellets))
print("the first click hit B %d times" % first_shot)
PY
}

# session NAME OPTION WEAPON MAGAZINE RESERVE DELAY TORSO HEAD LIMBS PELLETS KICK
session() {
    local W=$1 option=$2 weapon=$3 magazine=$4 reserve=$5 torso=$7 head=$8 limbs=$9 pellets=${10} kick=${11}
    DELAY=$6
    LAST_SHOT=
    net_server "server_$W" --map "$RUN/flat.vxl" --script "$RUN/script.txt" --respawn 2
    SLOG="$RUN/server_$W.log"
    combat_clients "$option"
    grep -q "^joined 0 team 0 weapon $weapon " "$SLOG" || fail "$W: A did not join with weapon $weapon"

    mouse 0 65 # down from B's head to his chest
    shot "$W-a-aim"
    e2e_shot b "$W-b-before"
    local n h p fired=0 t_kill
    for n in 1 2 3 4 5 6 7 8; do
        h=$(hits)
        p=$(presses)
        fire
        for i in $(seq 1 20); do [ "$(hits)" -gt "$h" ] && break; sleep 0.1; done
        [ "$(presses)" -gt "$p" ] || fail "$W: the click did not reach the server"
        fired=$n
        shot "$W-a-shot$n" || fail "$W: A's ammunition counter did not count shot $n"
        if [ "$n" = 1 ]; then
            sleep 0.3
            e2e_shot b "$W-b-hit1"
            [ "$(browser_diff "$ART/$W-b-before.png" "$ART/$W-b-hit1.png" 300 540 110 60)" -gt 200 ] ||
                fail "$W: B's health did not change on his HUD"
        fi
        grep -q '^killed 1 by 0' "$SLOG" && break
        mouse 0 "$kick" # the recoil back
    done
    e2e_wait_log "$SLOG" '^killed 1 by 0 \(type [01]\)' 5 || fail "$W: $fired shots did not kill B"
    t_kill=$(now)
    [ "$(net_count "$SLOG" '^spawned 1 ')" = 1 ] || fail "$W: B came back at once"
    echo "$W: B died after $fired shots and $(hits) hits"
    check_damage "$torso" "$head" "$limbs" "$pellets" || fail "$W: the hits on B do not match the damage table"
    sleep 0.3
    e2e_shot a "$W-a-killfeed"
    e2e_shot b "$W-b-dead"
    # The kill feed's line, in red (the local player killed), top left.
    local feed
    feed=$(convert "$ART/$W-a-killfeed.png" -crop 400x20+0+12 +repage -fx '(r > g + 0.2) ? 1 : 0' \
        -format '%[fx:int(mean*w*h)]' info:)
    [ "$feed" -gt 50 ] || fail "$W: no kill feed line in A's screenshot ($feed red pixels)"
    for i in $(seq 1 80); do [ "$(net_count "$SLOG" '^spawned 1 ')" -ge 2 ] && break; sleep 0.1; done
    [ "$(net_count "$SLOG" '^spawned 1 ')" -ge 2 ] || fail "$W: B did not respawn"
    echo "$W: B was back $(since "$t_kill") s after his death was seen"
    e2e_shot b "$W-b-respawned"

    # The rest of the magazine into the sky.
    mouse 0 -160
    if [ "$pellets" = 1 ]; then
        xdotool windowfocus --sync "$WID_a"
        xdotool mousedown 1
        sleep 0.5
        shot "$W-a-burst" || fail "$W: A's ammunition counter did not count the burst"
        # Held until the counter turns red: a slow frame rate fires slower.
        for i in $(seq 1 30); do
            sleep 0.5
            e2e_shot a "$W-a-holding"
            [ "$(red "$W-a-holding")" -gt 100 ] && break
        done
        xdotool mouseup 1
        LAST_FIRE=$(now)
    else
        for n in $(seq $((fired + 1)) "$magazine"); do
            fire
            sleep 0.3
            shot "$W-a-shot$n" || fail "$W: A's ammunition counter did not count shot $n"
        done
    fi
    sleep 0.3
    shot "$W-a-empty"
    [ "$(red "$W-a-empty")" -gt 100 ] || fail "$W: the counter of an empty magazine is not red"
    combat_reload_popup "$W-a-reload" || fail "$W: an empty click showed no RELOAD"

    local t_r t_end m rc k r reloads=1
    t_r=$(now)
    e2e_key a r
    e2e_wait_log "$SLOG" "^recv 0 PacketWeaponReload player=0 ammo=0 reserve=$reserve\$" 5 ||
        fail "$W: R sent no reload of an empty magazine: $(grep 'PacketWeaponReload' "$SLOG")"
    if [ "$pellets" = 1 ]; then
        # The whole magazine in one answer, 2.5 s later.
        e2e_wait_log "$SLOG" "^reloaded 0: ammo $magazine reserve $((reserve - magazine))\$" 6 ||
            fail "$W: the reload was not answered with a full magazine"
        t_end=$(since "$t_r")
        awk -v t="$t_end" 'BEGIN { exit !(t >= 2.0) }' || fail "$W: the reload took only $t_end s"
        sleep 0.5
        shot "$W-a-reloaded" || fail "$W: the reloaded magazine does not show"
        [ "$(red "$W-a-reloaded")" -lt 20 ] || fail "$W: the counter is still red"
        echo "$W: reloaded after $t_end s"
    else
        # Shell by shell: the counter goes up, until a primary press 1.25 s in (between
        # the second shell and the third).
        local ups=0 s=0
        while awk -v t="$(since "$t_r")" 'BEGIN { exit !(t < 0.8) }'; do
            s=$((s + 1))
            shot "$W-a-loading$s" && ups=$((ups + 1))
        done
        sleep "$(awk -v t="$(since "$t_r")" 'BEGIN { print (t < 1.25 ? 1.25 - t : 0) }')"
        click 1
        LAST_FIRE=$(now)
        e2e_wait_log "$SLOG" '^reload of 0 stopped: ' 3 || fail "$W: the primary press did not stop the reload"
        read -r k r < <(sed -nE 's/^reload of 0 stopped: ammo ([0-9]+) reserve ([0-9]+)$/\1 \2/p' "$SLOG")
        echo "$W: the press stopped the reload at $k shells (reserve $r); the counter went up $ups times"
        [ "$k" -ge 1 ] && [ "$k" -le 3 ] || fail "$W: the reload stopped at $k shells, after 1.25 s"
        [ "$r" = $((reserve - k)) ] || fail "$W: $k shells loaded, but the reserve is $r"
        [ "$ups" -ge 1 ] || fail "$W: the counter never went up before the press"
        [ "$(net_count "$SLOG" '^reloaded 0:')" = 0 ] || fail "$W: the stopped reload was answered"
        sleep 0.5
        shot "$W-a-stopped"
        # The rest, to a full magazine.
        t_r=$(now)
        e2e_key a r
        reloads=2
        for i in $(seq 1 50); do [ "$(recv PacketWeaponReload)" -ge 2 ] && break; sleep 0.1; done
        [ "$(recv PacketWeaponReload)" -ge 2 ] || fail "$W: R sent no second reload"
        read -r m rc < <(grep '^recv 0 PacketWeaponReload' "$SLOG" | tail -n1 | sed -E 's/.*ammo=([0-9]+) reserve=([0-9]+)$/\1 \2/')
        echo "$W: second reload from $m shells, reserve $rc"
        # The client counted the shells itself: it may differ from the server by the one in flight.
        [ "$((rc - r))" -ge -1 ] && [ "$((rc - r))" -le 1 ] || fail "$W: A counts $rc in reserve, the server $r"
        ups=0
        s=0
        t_end=
        while awk -v t="$(since "$t_r")" 'BEGIN { exit !(t < 6) }'; do
            s=$((s + 1))
            shot "$W-a-reloading$s" && ups=$((ups + 1))
            if [ -z "$t_end" ] && grep -q '^reloaded 0:' "$SLOG"; then
                t_end=$(since "$t_r")
                sleep 0.6
                shot "$W-a-reloaded" && ups=$((ups + 1))
                break
            fi
        done
        [ -n "$t_end" ] || fail "$W: the second reload never ended"
        local shells=$((magazine - m))
        echo "$W: $shells shells in $t_end s; the counter went up $ups times"
        grep -q "^reloaded 0: ammo $magazine reserve $((r - (magazine - (m < k ? m : k))))\$" "$SLOG" ||
            fail "$W: the reload did not end full: $(grep '^reloaded 0:' "$SLOG")"
        [ "$ups" -ge 2 ] || fail "$W: the counter did not go up shell by shell"
        awk -v t="$t_end" -v n="$shells" 'BEGIN { exit !(t >= 0.5 * n - 0.4) }' ||
            fail "$W: $shells shells in only $t_end s"
    fi
    [ "$(net_count "$SLOG" '^reloaded 0:')" = 1 ] || fail "$W: not one answer to the reload"
    [ "$(recv PacketWeaponReload)" = "$reloads" ] || fail "$W: not one reload packet for each press of R"
    ! grep -q '^slot 0: ' "$SLOG" || fail "$W: A's lines were cut short by the log's rate"

    e2e_close a 20
    e2e_close b 20
    [ "$RC_a" = 0 ] || fail "$W: A ended with status $RC_a"
    cp "$RUN/a/client.log" "$ART/$W-a-client.log"
    cp "$RUN/b/client.log" "$ART/$W-b-client.log"
    rm -rf "$RUN/a" "$RUN/b"
    local pid=$(e2e_pid "server_$W")
    kill "$pid"
    wait "$pid" 2>/dev/null
}

# name, weapon option and byte, magazine, reserve, shot delay, damage per pellet
# (torso, head, limbs), pellets, and the recoil's kick in pixels to take back.
session smg 2 1 30 120 0.1 29 75 18 1 6
session shotgun 3 2 6 48 1.0 27 37 16 8 50
pass
