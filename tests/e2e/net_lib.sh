# Shared by the network end-to-end tests (sourced after lib.sh and browser_lib.sh).
#
#   net_server NAME [ARGS...]   stonewick-server on a free UDP port, no web service;
#                               log $RUN/NAME.log; sets NET_PORT once it listens
#   net_server_console NAME [ARGS...]  the same, its standard input a fifo the test holds
#                               open: net_console LINE types an operator command
#   net_flat_map FILE [TOP]     a 512 x 512 VXL map, every column solid from wire z TOP (50) down
#   net_count FILE REGEX        lines of FILE matching REGEX
#   net_window NAME             WID_NAME from NAME's own process (a search by pid and name
#                               alone also matches the other clients' windows)
#   net_ingame NAME             waits until NAME has its map and shows the in-game screen
#   net_join NAME OPTION [WEAPON]  team menu option 1, 2 or 3 (spectator), then the weapon option
#   hud_count PNG X Y W H KIND  pixels of the rectangle that are plainly red, yellow or white
#   net_player_and_spectator OPTION  A joins with team option OPTION and the rifle (slot 0), then B
#                               spectates from the fixed spectator point (slot 1); their windows
#                               side by side (E2E_SCREEN=1700x700x24). Configs are written first.

net_server() {
    local name=$1; shift
    [ -x "$SW_BUILD/stonewick-server" ] || fail "stonewick-server is not built"
    e2e_bg "$name" "$SW_BUILD/stonewick-server" --port 0 --http-port -1 "$@"
    e2e_wait_log "$RUN/$name.log" 'listening on udp port [0-9]+' 20 || fail "the game server did not start"
    NET_PORT=$(grep -Eo 'listening on udp port [0-9]+' "$RUN/$name.log" | grep -Eo '[0-9]+$' | head -n1)
}

net_server_console() {
    local name=$1; shift
    mkfifo "$RUN/$name.in" || fail "no fifo for the server's console"
    # Held open for reading and writing: the server's open never blocks, and it sees
    # no end of input between two commands.
    exec {NET_CONSOLE_FD}<>"$RUN/$name.in"
    E2E_STDIN="$RUN/$name.in" net_server "$name" "$@"
}

net_console() {
    printf '%s\n' "$*" >&"$NET_CONSOLE_FD"
}

net_flat_map() {
    python3 - "$1" "${2:-50}" <<'PY'
import struct, sys
top = int(sys.argv[2])
column = bytes([0, top, top, 0]) + struct.pack("<I", 0x7F3F9F5F)
with open(sys.argv[1], "wb") as f:
    f.write(column * (512 * 512))
PY
}

net_count() {
    grep -Ec -- "$2" "$1" 2>/dev/null
}

net_window() {
    # Polled: one search fails when another window of the display goes away meanwhile.
    local wid= i
    for i in $(seq 1 50); do
        wid=$(xdotool search --all --onlyvisible --pid "$(e2e_pid "$1")" --name '^Stonewick v0\.1\.3$' 2>/dev/null | head -n1)
        [ -n "$wid" ] && break
        sleep 0.2
    done
    [ -n "$wid" ] || fail "no window of $1"
    printf -v "WID_$1" '%s' "$wid"
}

net_ingame() {
    local log="$RUN/$1/client.log"
    e2e_wait_log "$log" 'map data was' 30 || fail "$1 got no map"
    # A small map arrives within the probation second, before the screen changes.
    e2e_wait_log "$log" '^Connection to .* successfull$' 10 || fail "$1 did not enter the game"
    sleep 0.3
}

net_join() {
    e2e_key "$1" "$2"
    [ -n "${3:-}" ] && e2e_key "$1" "$3"
    return 0
}

net_player_and_spectator() {
    e2e_client a "-zpl://127.0.0.1:$NET_PORT"
    net_ingame a
    net_join a "$1" 1
    e2e_wait_log "$RUN/server.log" "spawned 0 in team $(($1 - 1))" 10 || fail "A did not spawn"
    e2e_client b "-zpl://127.0.0.1:$NET_PORT"
    net_window b
    xdotool windowmove "$WID_a" 0 0
    xdotool windowmove "$WID_b" 850 0
    net_ingame b
    net_join b 3
    e2e_wait_log "$RUN/server.log" 'spawned 1 in team 255' 10 || fail "B did not spawn as a spectator"
}

hud_count() {
    local fx
    case $6 in
        red) fx='r>0.7&&g<0.3&&b<0.3' ;;
        yellow) fx='r>0.7&&g>0.7&&b<0.3' ;;
        white) fx='r>0.9&&g>0.9&&b>0.9' ;;
    esac
    convert "$1" -crop "$4x$5+$2+$3" +repage -fx "$fx" -format '%[fx:int(mean*w*h+0.5)]' info:
}
