#!/usr/bin/env bash
# The new-version notice: only an exact "v0.1.3" keeps it away; while it
# shows, a click only closes it, even over a row.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/browser_lib.sh"
browser_start "$@"
[ -x "$SW_BUILD/stonewick-server" ] || fail "stonewick-server is not built"

browser_list "$RUN/list.json" "5 16 40 Practice zpl://127.0.0.1:32888"
e2e_bg server "$SW_BUILD/stonewick-server" --port 32888 --http-port -1
e2e_wait_log "$RUN/server.log" 'listening on udp port' 20 || fail "the game server did not start"
browser_service web "$RUN/list.json" "$RUN/version"

# The headline is yellow at window y 250 ... 272, in the middle of the screen.
notice_shown() {
    [ "$(convert "$ART/$1.png" -crop 300x22+250+250 +repage -fx 'r>0.8&&g>0.8&&b<0.3?1:0' -format '%[fx:int(mean*w*h)]' info:)" -gt 30 ]
}

for version in 'v0.1.3' 'v0.1.3\n' 'v0.1.4' ''; do
    printf "$version" > "$RUN/version"
    name=v$(printf '%s' "$version" | tr -c 'a-z0-9' '_')
    browser_config "$name" 800 600
    e2e_client "$name"
    xdotool mousemove --window "$(e2e_wid "$name")" 5 5
    e2e_wait_log "$RUN/$name/client.log" '^current game version: v0.1.3' 10 || fail "no version lines for '$version'"
    sleep 0.5
    e2e_shot "$name" "$name"
    if [ "$version" = 'v0.1.3' ]; then
        notice_shown "$name" && fail "the notice shows for the current version"
    else
        notice_shown "$name" || fail "no notice for version '$version'"
    fi
    [ "$version" = 'v0.1.4' ] || { e2e_close "$name"; continue; }

    # A click on the row under the notice only closes it; the next one joins.
    # With fewer than 19 rows the last one lies at window y 528 ... 548.
    e2e_click "$name" 300 538
    sleep 1
    e2e_shot "$name" closed
    notice_shown closed && fail "a click did not close the notice"
    grep -q 'connected 0 protocol' "$RUN/server.log" && fail "the click that closed the notice also joined"
    e2e_click "$name" 300 538
    e2e_wait_log "$RUN/server.log" 'connected 0 protocol' 15 || fail "the second click did not join"
    e2e_close "$name" 20
done
pass
