#!/usr/bin/env bash
# The browser against the game server's own web service: the list names the
# server itself with its player count, and the version text matches.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
browser_start "$@" # private loopback: the service port is the client's built-in one
[ -x "$SW_BUILD/stonewick-server" ] || fail "stonewick-server is not built"

e2e_bg server "$SW_BUILD/stonewick-server" --port 0 --http-port "$BROWSER_PORT" --bots 2 --name "Web test"
e2e_wait_log "$RUN/server.log" "listening on tcp port $BROWSER_PORT" 30 || fail "the web service did not start"
port=$(grep -Eo 'listening on udp port [0-9]+' "$RUN/server.log" | grep -Eo '[0-9]+$')

# The list as any HTTP/1.0 client sees it.
exec 5<>"/dev/tcp/127.0.0.1/$BROWSER_PORT"
printf 'GET /serverlist.json HTTP/1.0\r\nHost: 127.0.0.1:%s\r\n\r\n' "$BROWSER_PORT" >&5
list=$(cat <&5)
exec 5<&-
grep -q '^HTTP/1.0 200 OK' <<<"$list" || fail "the list request failed: $list"
body=$(sed '1,/^\r$/d' <<<"$list")
python3 - "$body" "$port" <<'PY' || fail "the list entry is wrong: $body"
import json, sys
entry, = json.loads(sys.argv[1])
assert entry["name"] == "Web test", entry
assert entry["identifier"] == "zpl://127.0.0.1:" + sys.argv[2], entry
assert entry["players_current"] == 2 and entry["players_max"] == 32, entry
assert entry["game_mode"] == "ctf" and entry["map"] == "generated-1", entry
PY

# The browser fetches both and finds its own version current.
e2e_client game
e2e_wait_log "$RUN/server.log" '^http: GET /serverlist.json HTTP/1.0 -> 200' 15 || fail "the browser did not fetch the list"
e2e_wait_log "$RUN/server.log" '^http: GET /stwk/version/ HTTP/1.0 -> 200' 15 || fail "the browser did not fetch the version"
e2e_wait_log "$RUN/game/client.log" '^newest game version: v0.1.3$' 15 || fail "the version text did not arrive"
e2e_close game 20
[ "$RC_game" = 0 ] || fail "closing gave status $RC_game"
pass
