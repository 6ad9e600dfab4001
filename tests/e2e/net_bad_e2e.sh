#!/usr/bin/env bash
# Play over a bad network: the practice server and two clients, each in a network
# namespace of the test's own, every client linked to the server through a vde2
# wirefilter that delays each way by 150 ms +/- 50 ms, and nftables in the server's
# namespace dropping 5 % of the datagrams each way. Two minutes of movement,
# shots, digging and building, then: no disconnect; the map transfer completed
# (its time is printed); both clients received the same block changes, in the same
# order, as the server applied; every hit and kill was counted once by the server
# and told once to each client. Then the links go down completely: each client
# says the connection was lost and is back in the browser within ENet's 30 s
# peer timeout, with its settings and its map cache as they were.
# Skips (exit 77, a line saying why) where namespaces, vde2 or nftables are missing.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
source "$(dirname "$0")/net_lib.sh"

skip() {
    echo "SKIP: $*"
    exit 77
}
for tool in ip nft vde_switch wirefilter; do
    command -v "$tool" >/dev/null || skip "no $tool here (scripts/setup.sh installs iproute2, nftables and vde2)"
done
BN_NS=()
BN_PIDFILES=()
# The switches and filters daemonise: their pid files name them.
bn_kill() {
    local f
    for f in "${BN_PIDFILES[@]}"; do [ -s "$f" ] && kill "$(cat "$f")" 2>/dev/null; done
}
bn_del() {
    local ns
    for ns in "${BN_NS[@]}"; do ip netns del "$ns" 2>/dev/null; done
}
E2E_SCREEN=1700x700x24 # both windows side by side: a covered window shoots black
e2e_init
trap 'bn_kill; e2e_cleanup; bn_del' EXIT
for role in s a b; do
    ns="sw-badnet-$role-$$"
    ip netns add "$ns" 2>/dev/null || skip "cannot make network namespaces here (ip netns add needs root)"
    BN_NS+=("$ns")
    ip -n "$ns" link set lo up
done
NS_S=${BN_NS[0]} NS_A=${BN_NS[1]} NS_B=${BN_NS[2]}

# bn_link NAME NS I: a tap in NS (10.77.I.2) and one in the server's namespace
# (10.77.I.1), each on its own vde_switch, joined by a wirefilter with the delay.
bn_link() {
    local name=$1 ns=$2 i=$3 f
    ip netns exec "$NS_S" vde_switch -s "$RUN/vs-s$name" -t "ts$name" -d -p "$RUN/vs-s$name.pid" \
        </dev/null >"$RUN/vs-s$name.log" 2>&1 || fail "vde_switch in the server's namespace did not start"
    ip netns exec "$ns" vde_switch -s "$RUN/vs-$name" -t "t$name" -d -p "$RUN/vs-$name.pid" \
        </dev/null >"$RUN/vs-$name.log" 2>&1 || fail "vde_switch in $name's namespace did not start"
    BN_PIDFILES+=("$RUN/vs-s$name.pid" "$RUN/vs-$name.pid" "$RUN/wf-$name.pid")
    wirefilter -v "$RUN/vs-$name:$RUN/vs-s$name" -d 150+50 --daemon --pidfile "$RUN/wf-$name.pid" \
        </dev/null >"$RUN/wf-$name.log" 2>&1 || fail "wirefilter for $name did not start"
    for f in "$RUN/vs-s$name.pid" "$RUN/vs-$name.pid" "$RUN/wf-$name.pid"; do
        e2e_wait_log "$f" '[0-9]' 5 || fail "no pid in $f"
    done
    ip -n "$NS_S" addr add "10.77.$i.1/24" dev "ts$name" && ip -n "$NS_S" link set "ts$name" up &&
        ip -n "$ns" addr add "10.77.$i.2/24" dev "t$name" && ip -n "$ns" link set "t$name" up ||
        fail "the link of $name did not come up"
}
bn_link a "$NS_A" 1
bn_link b "$NS_B" 2
# 5 % of the datagrams each way: dropped where they arrive (the server's own sends
# fail loudly when its output hook drops them), in the server's namespace and in
# each client's. The same chains take the links down later.
bn_loss() { # NS INTERFACE...
    local ns=$1; shift
    local names
    names=$(printf '"%s", ' "$@")
    ip netns exec "$ns" nft -f - <<EOF || fail "nftables refused the loss rule in $ns"
table inet badnet {
    chain in { type filter hook input priority 0; iifname { ${names%, } } numgen random mod 100 < 5 drop; }
}
EOF
}
bn_loss "$NS_S" tsa tsb
bn_loss "$NS_A" ta
bn_loss "$NS_B" tb
bn_down() {
    ip netns exec "$NS_S" nft insert rule inet badnet in iifname '{ "tsa", "tsb" }' drop &&
        ip netns exec "$NS_A" nft insert rule inet badnet in iifname ta drop &&
        ip netns exec "$NS_B" nft insert rule inet badnet in iifname tb drop
}

# A flat map (ground from wire z 50) whose columns have one of 16 greys at random:
# its zlib stream is about as long as a real map's.
python3 - "$RUN/map.vxl" <<'PY'
import random, struct, sys, zlib
random.seed(25)
cols = [bytes([0, 50, 50, 0]) + struct.pack("<I", 0x7F000000 | g * 0x10101) for g in range(40, 200, 10)]
vxl = b"".join(random.choice(cols) for _ in range(512 * 512))
open(sys.argv[1], "wb").write(vxl)
print("map: %d bytes as zlib" % len(zlib.compress(vxl, 6)))
PY

# The server in its namespace, with a console.
SLOG="$RUN/server.log"
mkfifo "$RUN/server.in" || fail "no fifo for the server's console"
exec {NET_CONSOLE_FD}<>"$RUN/server.in"
E2E_STDIN="$RUN/server.in" e2e_bg server ip netns exec "$NS_S" "$SW_BUILD/stonewick-server" --port 0 --http-port -1 \
    --map "$RUN/map.vxl" --max-players 4 --respawn 2
e2e_wait_log "$SLOG" 'listening on udp port [0-9]+' 20 || fail "the game server did not start"
NET_PORT=$(grep -Eo 'listening on udp port [0-9]+' "$SLOG" | grep -Eo '[0-9]+$' | head -n1)

# bn_client NAME NS I: the client in its namespace, joining the server's address on its link.
bn_client() {
    local name=$1 ns=$2 i=$3 dir
    browser_config "$name" 800 600
    dir="$RUN/$name"
    (cd "$dir" && exec ip netns exec "$ns" "$SW_BUILD/stonewick" "-zpl://10.77.$i.1:$NET_PORT" >"$dir/client.log" 2>&1) &
    E2E_PIDS+=("$!")
    printf -v "PID_$name" '%s' "$!"
}
now() { date +%s.%N; }
bn_slot() { local v="SLOT_$1"; echo "${!v}"; }
since() { awk -v s="$1" -v e="$(now)" 'BEGIN { printf "%.1f", e - s }'; }

bn_client a "$NS_A" 1
bn_client b "$NS_B" 2
# The map transfer of each: from the server queueing it (its "connected" line) to the
# whole stream at the client ("map data was"), both seen within a tenth of a second.
T_conn_a= T_conn_b= T_map_a= T_map_b= SLOT_a= SLOT_b=
for step in $(seq 1 600); do
    for c in a b; do
        i=$([ "$c" = a ] && echo 1 || echo 2)
        v="SLOT_$c"
        [ -z "${!v}" ] && printf -v "SLOT_$c" '%s' "$(grep -Eo "^connection from 10\.77\.$i\.2:[0-9]+ in slot [0-9]+" "$SLOG" |
            tail -n1 | grep -Eo '[0-9]+$')"
        v="T_conn_$c"
        [ -z "${!v}" ] && [ -n "$(bn_slot "$c")" ] && grep -q "^connected $(bn_slot "$c") " "$SLOG" &&
            printf -v "T_conn_$c" '%s' "$(now)"
        v="T_map_$c"
        [ -z "${!v}" ] && grep -q '^map data was' "$RUN/$c/client.log" 2>/dev/null && printf -v "T_map_$c" '%s' "$(now)"
    done
    [ -n "$T_map_a" ] && [ -n "$T_map_b" ] && [ -n "$T_conn_a" ] && [ -n "$T_conn_b" ] && break
    sleep 0.1
done
[ -n "$T_map_a" ] && [ -n "$T_map_b" ] || fail "no map within 60 s"
[ -n "$T_conn_a" ] && [ -n "$T_conn_b" ] || fail "the server did not say it connected both"
echo "slots: A $SLOT_a, B $SLOT_b"
TMAP=$(awk -v a0="$T_conn_a" -v a1="$T_map_a" -v b0="$T_conn_b" -v b1="$T_map_b" 'BEGIN { printf "A %.1f s, B %.1f s", a1 - a0, b1 - b0 }')
echo "map transfer of $(grep -Eo '[0-9]+ bytes compressed' "$SLOG" | head -n1): $TMAP"
net_window a
net_window b
xdotool windowmove "$WID_a" 0 0
xdotool windowmove "$WID_b" 850 0
for c in a b; do
    e2e_wait_log "$RUN/$c/client.log" '^Connection to .* successfull$' 10 || fail "$c did not enter the game"
done
sleep 1
net_join a 1 1
e2e_wait_log "$SLOG" "spawned $SLOT_a in team 0" 10 || fail "A did not spawn"
net_join b 2 1
e2e_wait_log "$SLOG" "spawned $SLOT_b in team 1" 10 || fail "B did not spawn"
TPLAY=$(now)

# Only the window whose player acts holds the pointer: the other one's exit
# question frees it (a captured cursor keeps every click in its own window).
FREE_a=0 FREE_b=0
turn() {
    local me=$1 other=$2 v
    v="FREE_$other"
    if [ "${!v}" = 0 ]; then e2e_key "$other" Escape; printf -v "FREE_$other" 1; fi
    v="FREE_$me"
    if [ "${!v}" = 1 ]; then e2e_key "$me" n; printf -v "FREE_$me" 0; fi
    sleep 0.2
}
press() { # NAME BUTTON: held for a few frames, as a player clicks
    xdotool windowfocus --sync "$(e2e_wid "$1")"
    xdotool mousedown "$2"
    sleep 0.12
    xdotool mouseup "$2"
}
hold() { # NAME KEY SECONDS
    xdotool windowfocus --sync "$(e2e_wid "$1")"
    xdotool keydown "$2"
    sleep "$3"
    xdotool keyup "$2"
}
look() { # NAME DX DY, in steps the client sees one by one
    local n i
    n=$(((${2#-} > ${3#-} ? ${2#-} : ${3#-}) / 40 + 1))
    xdotool windowfocus --sync "$(e2e_wid "$1")"
    for i in $(seq 1 "$n"); do
        xdotool mousemove_relative -- $(($2 / n)) $(($3 / n))
        sleep 0.06
    done
}
# aim NAME SLOT YAW PITCH: turns until the orientation the server last heard from
# SLOT is that (radians in the wire frame: yaw from +x toward +y, pitch down); the
# server's log closes the loop, so lost motion and lag do not add up.
aim() {
    local i d
    for i in 1 2 3 4 5; do
        sleep 0.6
        d=$(grep "^recv $2 PacketOrientationData" "$SLOG" | tail -n1 | grep -Eo '\(.*\)' | tr -d '()' |
            awk -F, -v yaw="$3" -v pitch="$4" 'BEGIN { pi = atan2(0, -1) }
                { e = yaw - atan2($2, $1); while (e > pi) e -= 2 * pi; while (e < -pi) e += 2 * pi
                  p = pitch - atan2($3, sqrt($1 * $1 + $2 * $2))
                  if (e * e + p * p < 0.0004) print "ok"; else printf "%d %d\n", e / 0.002, p / 0.002 }')
        [ "$d" = ok ] && return 0
        [ -n "$d" ] || continue
        look "$1" $d
    done
    echo "$1 aimed only roughly at $3 $4"
}
face_off() {
    net_console "put $SLOT_a 236.5 256.5 47.6"
    net_console "put $SLOT_b 241.5 256.5 47.6"
    sleep 1.5
}
# One player's share of a round, face to face with the other five blocks away on
# the line y 256.5: three shots at the body, a dig and two blocks off to the side
# of the line, then a strafe out and back with a jump.
act() {
    local me=$1 slot=$2 other=$3 yaw=$4 side=$5 i
    turn "$me" "$other"
    face_off
    e2e_key "$me" 3
    aim "$me" "$slot" "$yaw" 0.18
    for i in 1 2 3; do press "$me" 1; sleep 0.6; done
    e2e_key "$me" 1
    aim "$me" "$slot" "$(awk -v y="$yaw" -v s="$side" 'BEGIN { print y + s }')" 0.9
    for i in 1 2 3 4; do press "$me" 1; sleep 0.3; done
    e2e_key "$me" 2
    aim "$me" "$slot" "$(awk -v y="$yaw" -v s="$side" 'BEGIN { print y + s }')" 0.6
    for i in 1 2 3; do press "$me" 1; sleep 0.6; done
    hold "$me" a 0.8
    e2e_key "$me" space
    hold "$me" d 0.8
}
# Rounds for about two minutes: none starts that would end long after (a busy machine slows them).
round=0 RLEN=25
while awk -v s="$TPLAY" -v e="$(now)" -v r="$RLEN" 'BEGIN { exit !(e - s + r / 2 < 120) }'; do
    round=$((round + 1))
    TR=$(now)
    act a "$SLOT_a" b 0 0.6
    act b "$SLOT_b" a 3.14159 -0.6
    RLEN=$(since "$TR")
done
echo "played $round rounds in $(since "$TPLAY") s"
sleep 3 # what is on its way arrives

# No disconnect, and both still run.
for c in a b; do
    kill -0 "$(e2e_pid "$c")" 2>/dev/null || fail "$c died"
    grep -q 'server disconnected' "$RUN/$c/client.log" && fail "$c was disconnected: $(grep 'server disconnected' "$RUN/$c/client.log")"
done
grep -Eq '^disconnected ' "$SLOG" && fail "the server dropped a client"

# Every hit a client sent has exactly one outcome on the server: hurt, killed or refused.
for k in 0 1; do
    sent=$(net_count "$SLOG" "^recv $k PacketHit ")
    hurt=$(net_count "$SLOG" "^hurt [0-9]+ by $k \\(type")
    killed=$(net_count "$SLOG" "^killed [0-9]+ by $k \\(type [012]\\)")
    refused=$(net_count "$SLOG" "^refused PacketHit from $k:")
    echo "slot $k sent $sent hits: $hurt hurt, $killed killed, $refused refused"
    [ "$sent" = $((hurt + killed + refused)) ] || fail "the hits of $k were not counted once each"
done
HURT=$(net_count "$SLOG" '^hurt ')
KILLED=$(net_count "$SLOG" '^killed ')
[ "$KILLED" -ge 1 ] && [ "$((HURT + KILLED))" -ge 3 ] || fail "too little fighting to judge ($HURT hurt, $KILLED killed)"
BUILT=$(net_count "$SLOG" '^recv [01] PacketBlockAction .*action=0')
DUG=$(net_count "$SLOG" '^recv [01] PacketBlockAction .*action=[12]')
echo "the clients asked for $BUILT blocks and $DUG digs"

# The link goes down completely: nothing passes either way.
for c in a b; do
    md5sum "$RUN/$c/config.ini" "$RUN/$c"/cache/* >"$RUN/$c.md5" 2>/dev/null
    [ -s "$RUN/$c.md5" ] && grep -q cache/ "$RUN/$c.md5" || fail "$c has no map in its cache"
    e2e_shot "$c" "$c-playing"
done
bn_down || fail "the links did not go down"
TDOWN=$(now)
for c in a b; do
    e2e_wait_log "$RUN/$c/client.log" 'server disconnected! reason: Connection lost' 32 ||
        fail "$c did not say within 32 s that the connection was lost"
    echo "$c: $(grep 'server disconnected! reason: ' "$RUN/$c/client.log") after $(since "$TDOWN") s"
done
[ "$(awk -v s="$TDOWN" -v e="$(now)" 'BEGIN { print (e - s <= 31) }')" = 1 ] || fail "a client took longer than ENet's 30 s peer timeout"
sleep 1
for c in a b; do
    kill -0 "$(e2e_pid "$c")" 2>/dev/null || fail "$c ended when the link went down"
    e2e_shot "$c" "$c-down"
    [ "$(browser_diff "$ART/$c-playing.png" "$ART/$c-down.png" 0 0 800 600)" -gt 100000 ] || fail "$c still shows the world"
    read -r r g b <<<"$(e2e_pixel "$ART/$c-down.png" 232 256)"
    [ "$r" -gt 150 ] && [ "$g" -lt 80 ] && [ "$b" -lt 80 ] || fail "$c shows no red notice ($r $g $b)"
    md5sum -c --quiet "$RUN/$c.md5" || fail "$c's settings or map cache changed"
done

# Both recordings hold the same block changes in the same order, the server's: what
# each client's world applied. Hits and kills reached each client once.
python3 - "$RUN"/a/demos/*.demo "$RUN"/b/demos/*.demo "$SLOG" "$SLOT_a" "$SLOT_b" <<'PY' || fail "the clients' worlds or counts disagree"
import re, struct, sys
def records(path):
    data = open(path, "rb").read()
    i, out = 2, []
    while i + 6 <= len(data):
        t, n = struct.unpack_from("<fH", data, i)
        if i + 6 + n > len(data):
            break
        out.append(data[i + 6:i + 6 + n])
        i += 6 + n
    return out
a, b, log = records(sys.argv[1]), records(sys.argv[2]), open(sys.argv[3]).read().splitlines()
changes = lambda r: [p for p in r if p and p[0] in (13, 14)]
ca, cb = changes(a), changes(b)
print("block changes: %d seen by A, %d by B" % (len(ca), len(cb)))
if ca != cb:
    sys.exit("the block changes differ: first at %d" % next(i for i, (x, y) in enumerate(zip(ca + [b""], cb + [b""])) if x != y))
applied = sum(1 for l in log if re.match(r"recv [01] PacketBlock(Action|Line) ", l)) - \
          sum(1 for l in log if re.match(r"refused PacketBlock(Action|Line) from [01]:", l))
if len(ca) != applied:
    sys.exit("the server applied %d block changes, the clients saw %d" % (applied, len(ca)))
if sum(1 for p in ca if p[0] == 13 and p[2] == 0) < 3 or sum(1 for p in ca if p[0] == 13 and p[2] in (1, 2)) < 3:
    sys.exit("too few blocks built or dug to judge")
kills = sum(1 for l in log if l.startswith("killed "))
for name, r in (("A", a), ("B", b)):
    got = sum(1 for p in r if p and p[0] == 16)
    print("%s was told of %d kills (the server made %d)" % (name, got, kills))
    if got != kills:
        sys.exit("%s was told of %d kills, not %d" % (name, got, kills))
for slot, r in ((int(sys.argv[4]), a), (int(sys.argv[5]), b)):
    got = sum(1 for p in r if p and p[0] == 5)
    hurt = sum(1 for l in log if re.match(r"(hurt %d by |grenade of \d+ hurt %d by )" % (slot, slot), l))
    if got != hurt:
        sys.exit("slot %d was told of %d hits, the server hurt it %d times" % (slot, got, hurt))
PY
echo "figures: map transfer $TMAP; $round rounds; hurt $HURT, killed $KILLED"
e2e_close a 20
e2e_close b 20
pass
