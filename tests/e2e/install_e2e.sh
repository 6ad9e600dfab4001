#!/usr/bin/env bash
# The installed game: cmake --install into a temporary prefix, then the client run
# from an empty working folder with a fresh HOME joins the practice server through
# a bare join link. Its config (written from the shipped one at the first start),
# the map cache, a screenshot and the session's replay land in the XDG folders
# (one set by its variable, two by the fallbacks under HOME) and nothing in the
# working folder; the window has its class without the version and an icon.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
source "$(dirname "$0")/net_lib.sh"
e2e_init

PREFIX="$RUN/prefix"
cmake --install "$SW_BUILD" --prefix "$PREFIX" >"$RUN/install.log" 2>&1 || fail "cmake --install failed"
CLIENT="$PREFIX/games/stonewick"
[ -x "$CLIENT" ] && [ -x "$PREFIX/games/stonewick-server" ] || fail "the programs are not in games/"
[ -d "$PREFIX/share/games/stonewick/kv6" ] || fail "the assets are not in share/games/stonewick"
[ -e "$PREFIX/share/games/stonewick/fonts" ] && fail "the installed tree carries copies of the faces"
grep -qx "Exec=$CLIENT %u" "$PREFIX/share/applications/stonewick.desktop" || fail "the menu entry does not start $CLIENT"
[ "$("$CLIENT" --version)" = "stonewick 0.1.3" ] || fail "client --version: $("$CLIENT" --version)"
[ "$("$PREFIX/games/stonewick-server" --version)" = "stonewick-server 0.1.3" ] || fail "server --version"

net_server server
CRC=$(grep -Eo 'crc [0-9A-F]{8}' "$RUN/server.log" | head -n1 | cut -d' ' -f2)

WORK="$RUN/work"
HOME_DIR="$RUN/home"
CONFIG_HOME="$RUN/config"
mkdir -p "$WORK" "$HOME_DIR"
LOG="$RUN/installed.log"
(cd "$WORK" && exec env -u XDG_CACHE_HOME -u XDG_DATA_HOME HOME="$HOME_DIR" XDG_CONFIG_HOME="$CONFIG_HOME" \
    "$CLIENT" "zpl://127.0.0.1:$NET_PORT" >"$LOG" 2>&1) &
PID_game=$!
E2E_PIDS+=("$PID_game")
net_window game
e2e_wait_log "$LOG" 'map data was' 30 || fail "the installed client got no map"
e2e_wait_log "$LOG" '^Connection to zpl://127.0.0.1:[0-9]+ successfull$' 10 || fail "the bare join link did not join"

grep -qx "Wrote the shipped settings to $CONFIG_HOME/stonewick/config.ini" "$LOG" || fail "no line for the first start's config"
cmp -s "$CONFIG_HOME/stonewick/config.ini" "$PREFIX/share/games/stonewick/config.ini" || fail "config.ini is not the shipped one"
for i in $(seq 1 50); do [ -f "$HOME_DIR/.cache/stonewick/$CRC.vxl" ] && break; sleep 0.1; done
[ -f "$HOME_DIR/.cache/stonewick/$CRC.vxl" ] || fail "the map is not cached in ~/.cache/stonewick"

net_join game 1 1
e2e_wait_log "$RUN/server.log" 'spawned 0 in team 0' 10 || fail "the server did not spawn the player"
sleep 0.5
e2e_key game F5
SHOTS="$HOME_DIR/.local/share/stonewick/screenshots"
for i in $(seq 1 50); do ls "$SHOTS"/*.png >/dev/null 2>&1 && break; sleep 0.1; done
ls "$SHOTS"/*.png >/dev/null 2>&1 || fail "F5 wrote nothing into ~/.local/share/stonewick/screenshots"
cp "$(ls "$SHOTS"/*.png | head -n1)" "$ART/screenshot.png"

xprop -id "$WID_game" WM_CLASS | grep -qx 'WM_CLASS(STRING) = "stonewick", "Stonewick"' ||
    fail "WM_CLASS is $(xprop -id "$WID_game" WM_CLASS)"
xprop -id "$WID_game" _NET_WM_ICON | grep -q 'Icon (64 x 64)' || fail "the window has no icon"

"$SW_BUILD/sw_wmclose" "$WID_game" || fail "could not ask the client to close"
e2e_wait_exit game 10
[ "$RC_game" = 0 ] || fail "closing gave status $RC_game"
ls "$HOME_DIR"/.local/share/stonewick/demos/*.demo >/dev/null 2>&1 || fail "the session's replay is not in ~/.local/share/stonewick/demos"
[ -z "$(ls -A "$WORK")" ] || fail "the working folder got $(ls -A "$WORK")"
[ -z "$(find "$HOME_DIR" -mindepth 1 -maxdepth 1 ! -name .cache ! -name .local)" ] ||
    fail "HOME got $(ls -A "$HOME_DIR")"
cp "$LOG" "$ART/"
pass
