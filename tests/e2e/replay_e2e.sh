#!/usr/bin/env bash
# Replays. A player (A) plays about a minute on our server with four bots on a flat
# map: he digs with the spade and shoots, the bots kill each other. His client
# records the session into demos/ by itself; beside him our test recorder
# (stonewick-demorec) connects without joining and writes the community recorder's
# layout. Then:
# - A's recording played at 4x (client B) shows the same kill feed lines with the same
#   scores at the same recorded times as the live session (the --verbose kill lines);
# - seeks that reach 30 s by different ways (back to the start and 30 s on, six 5 s
#   steps, on to 60 s and 30 s back) land on one state, and so do two ways to the end;
# - the browser's Replays screen lists A's recording and plays it on a click (client C);
# - the test recorder's file plays to its end (client C) with the kill lines that A saw.
# Screenshots of the live game and of the replays are kept for a look.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
source "$(dirname "$0")/net_lib.sh"
source "$(dirname "$0")/combat_lib.sh"
e2e_init
net_flat_map "$RUN/flat.vxl"
net_server_console server --map "$RUN/flat.vxl" --bots 4 --respawn 2
SLOG="$RUN/server.log"
[ -x "$SW_BUILD/stonewick-demorec" ] || fail "stonewick-demorec is not built"

# The test recorder first, for the whole session; it never joins.
e2e_bg rec "$SW_BUILD/stonewick-demorec" 127.0.0.1 "$NET_PORT" "$RUN/rec.demo" 80
e2e_wait_log "$SLOG" '^connected [0-9]+ protocol 3' 10 || fail "the test recorder did not connect"
REC_SLOT=$(grep -Eo '^connected [0-9]+' "$SLOG" | tail -n1 | grep -Eo '[0-9]+$')

browser_config a 800 600
e2e_client a --verbose "-zpl://127.0.0.1:$NET_PORT"
LIVE_START=$(date +%s.%N)
net_ingame a
A_LOG="$RUN/a/client.log"
grep -q '^Recording to demos/.*\.demo$' "$A_LOG" || fail "the session is not being recorded: $(grep -i record "$A_LOG")"
net_join a 1 1
e2e_wait_log "$SLOG" '^spawned [0-9]+ in team 0' 10 || fail "A did not spawn"
COMBAT_SHOOTER=a
sleep 1

# Digging: the spade, looking down at the ground before him.
e2e_key a 1
sleep 0.6
mouse 0 420
for i in 1 2 3 4 5; do click 1; sleep 0.5; done
e2e_wait_log "$SLOG" '^recv [0-9]+ PacketBlockAction player=[0-9]+ action=1' 5 || fail "the spade dug nothing"
e2e_shot a live-dug
# Shots: the rifle, looking level again.
e2e_key a 3
sleep 0.6
mouse 0 -420
for i in 1 2 3 4; do click 1; sleep 0.7; done
e2e_wait_log "$SLOG" '^recv [0-9]+ PacketWeaponInput' 5 || fail "the rifle did not fire"

# The bots fight on until there have been some kills and the minute is full.
for i in $(seq 1 600); do
    [ "$(net_count "$A_LOG" '^Kill feed at')" -ge 3 ] &&
        awk -v s="$LIVE_START" -v n="$(date +%s.%N)" 'BEGIN { exit !(n - s >= 64) }' && break
    sleep 0.1
done
[ "$(net_count "$A_LOG" '^Kill feed at')" -ge 3 ] || fail "fewer than 3 kills in the live session"
xdotool windowfocus --sync "$WID_a"
xdotool keydown Tab
sleep 0.4
e2e_shot a live-end
xdotool keyup Tab
e2e_close a 20
[ "$RC_a" = 0 ] || fail "A's client ended with status $RC_a"
grep -q '^Recorded demos/.*\.demo ([0-9]* packets)$' "$A_LOG" || fail "the recording did not end cleanly"
DEMO=$(ls "$RUN"/a/demos/*.demo | head -n1)
[ -s "$DEMO" ] || fail "no recording in A's demos folder"
cp "$DEMO" "$ART/live.demo"
grep -E '^(spawned|joined) '"$REC_SLOT"' ' "$SLOG" && fail "the test recorder joined the game"
e2e_wait_exit rec 20 || fail "the test recorder did not stop"
grep -q '^recorded [0-9]* packets' "$RUN/rec.log" || fail "the test recorder wrote nothing: $(cat "$RUN/rec.log")"

# A's recording at 4x, from the command line.
browser_config b 800 600
e2e_client b --verbose "$DEMO"
B_LOG="$RUN/b/client.log"
e2e_wait_log "$B_LOG" '^Playing replay ' 10 || fail "the replay did not start"
e2e_key b bracketright bracketright
e2e_wait_log "$B_LOG" '^map data was' 10 || fail "the replay shows no map"
sleep 4
e2e_shot b replay-4x
e2e_wait_log "$B_LOG" '^Replay ended at ' 40 || fail "the replay at 4x did not reach its end"
xdotool keydown Tab
sleep 0.4
e2e_shot b replay-end
xdotool keyup Tab
kills() { grep -E '^Kill feed at' "$1"; }
if [ "$(kills "$A_LOG")" != "$(kills "$B_LOG")" ]; then
    diff <(kills "$A_LOG") <(kills "$B_LOG")
    fail "the replay's kill feed differs from the live session's"
fi
echo "kill feed, live and replayed: $(kills "$B_LOG" | wc -l) lines alike, the last: $(kills "$B_LOG" | tail -n1)"
grep -q '^Dropped' "$B_LOG" && fail "the replay dropped packets: $(grep '^Dropped' "$B_LOG" | head -3)"

# Seeks, paused (the world stands still): 30 s reached three ways, the end two ways.
# Each seek that lands prints the time and a digest of the state (--verbose).
landed() { grep -E "^Replay at $1 s: " "$B_LOG" | tail -n1 | awk '{ print $NF }'; }
seek() { # seek TIME KEYS...: the keys, then the wait for a new landing at TIME ("[0-9.]+": any)
    local at=$1 before i; shift
    before=$(net_count "$B_LOG" "^Replay at $at s: ")
    e2e_key b "$@"
    for i in $(seq 1 100); do [ "$(net_count "$B_LOG" "^Replay at $at s: ")" -gt "$before" ] && return 0; sleep 0.1; done
    fail "the seek with $* did not land at $at s"
}
e2e_key b p
seek 0.0 Home
seek '[0-9.]+' End
E1=$(landed '[0-9.]+')
seek 30.0 Home Up
S1=$(landed 30.0)
seek 30.0 Home Right Right Right Right Right Right
S2=$(landed 30.0)
seek 60.0 Up
seek 30.0 Down
S3=$(landed 30.0)
sleep 2 # the map meshes again after the rewind
e2e_shot b replay-30s
seek '[0-9.]+' End
E2=$(landed '[0-9.]+')
echo "states at 30 s: $S1 $S2 $S3; at the end: $E1 $E2"
[ -n "$S1" ] && [ "$S1" = "$S2" ] && [ "$S2" = "$S3" ] ||
    fail "seeks to 30 s landed on different states: $(grep -E '^Replay at ' "$B_LOG")"
[ -n "$E1" ] && [ "$E1" = "$E2" ] || fail "seeks to the end landed on different states"
[ "$S1" != "$E1" ] || fail "30 s and the end look alike: the digest sees nothing"
e2e_key b Escape
sleep 1
e2e_shot b back-on-browser
e2e_close b 20
[ "$RC_b" = 0 ] || fail "B's client ended with status $RC_b"

# The browser's Replays screen lists A's recording; a click on its row plays it, Esc
# comes back. Then the test recorder's file, typed into the address line, at 8x.
browser_config c 800 600
mkdir -p "$RUN/c/demos"
cp "$DEMO" "$RUN/c/demos/"
e2e_client c --verbose
C_LOG="$RUN/c/client.log"
e2e_click c 400 570 # "Replays", under the list
sleep 1
e2e_shot c replays-screen
e2e_click c 300 180 # the first row
e2e_wait_log "$C_LOG" "^Playing replay .*$(basename "$DEMO")" 10 || fail "a click on the Replays screen's row did not play it"
sleep 1
e2e_key c Escape
sleep 1
e2e_shot c browser-again
e2e_type c "$RUN/rec.demo"
e2e_key c Return
e2e_wait_log "$C_LOG" '^Playing replay .*rec\.demo' 10 || fail "the test recorder's file did not play"
e2e_key c bracketright bracketright bracketright
sleep 3
e2e_shot c community-8x
e2e_wait_log "$C_LOG" '^Replay ended at ' 30 || fail "the test recorder's file did not play to its end"
e2e_shot c community-end
# Every kill A saw is in it, with the same scores (its times run from its own connect).
missing=$(comm -23 <(kills "$A_LOG" | sed 's/^Kill feed at [0-9.]* s: //' | sort) \
    <(kills "$C_LOG" | sed 's/^Kill feed at [0-9.]* s: //' | sort))
[ -z "$missing" ] || fail "kill lines of the live game missing from the test recorder's file: $missing"
grep -q '^Dropped' "$C_LOG" && fail "the community file's packets were dropped: $(grep '^Dropped' "$C_LOG" | head -3)"
e2e_close c 20
[ "$RC_c" = 0 ] || fail "C's client ended with status $RC_c"
kill -0 "$PID_server" 2>/dev/null || fail "the server died"
pass
