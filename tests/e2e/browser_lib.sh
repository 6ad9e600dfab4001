# Shared by the browser's end-to-end tests (sourced after lib.sh).
#
# The client's web services are fixed at build time (127.0.0.1:32886 by
# default), so each test re-runs itself in its own network namespace: its
# loopback and its port 32886 are private, and tests can run side by side.
#
#   browser_start "$@"              in place of e2e_init: the display, then the rest of the
#                                   test again inside the namespace
#   browser_service NAME LIST VERSION   python web service on the service port serving
#                                   file LIST as /serverlist.json and file VERSION as
#                                   /stwk/version/; log $RUN/NAME.log, PID_NAME
#   browser_list FILE ROW...        writes a JSON list; ROW = "current max latency name id"
#   browser_config NAME XRES YRES   config.ini of NAME's folder with that window size
#   browser_lit PNG X Y W H         prints the brightest channel value in the rectangle
#   browser_ink PNG X Y W H LEVEL   prints the width of what is brighter than LEVEL (0-255)

BROWSER_PORT=${BROWSER_PORT:-32886}

browser_start() {
    if [ -z "${BROWSER_NETNS:-}" ]; then
        e2e_init
        # Xvfb stays outside: clients reach it through its socket file.
        if unshare -rn true 2>/dev/null; then
            BROWSER_NETNS=1 RUN="$RUN" DISPLAY="$DISPLAY" unshare -rn bash "$0" "$@"
            exit $?
        fi
        return 0
    fi
    ip link set lo up
    trap e2e_cleanup EXIT
}

browser_service() {
    local name=$1 list=$2 version=$3
    cat > "$RUN/service.py" <<'PY'
import http.server, sys
port, list_file, version_file = int(sys.argv[1]), sys.argv[2], sys.argv[3]
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        files = {"/serverlist.json": list_file, "/stwk/version/": version_file}
        if self.path not in files:
            self.send_error(404)
            return
        body = open(files[self.path], "rb").read()
        self.send_response(200)
        self.send_header("Content-Type", "application/json" if self.path.endswith(".json") else "text/plain")
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, fmt, *args):
        print("GET", self.path, flush=True)
http.server.HTTPServer.allow_reuse_address = True
srv = http.server.HTTPServer(("127.0.0.1", port), Handler)
print("serving", flush=True)
srv.serve_forever()
PY
    e2e_bg "$name" python3 "$RUN/service.py" "$BROWSER_PORT" "$list" "$version"
    e2e_wait_log "$RUN/$name.log" '^serving' 10 || fail "the web service did not start"
}

browser_list() {
    local file=$1; shift
    local sep="" row c m l n id
    printf '[' > "$file"
    for row in "$@"; do
        read -r c m l n id <<<"$row"
        printf '%s{"players_current":%s,"players_max":%s,"latency":%s,"name":"%s","map":"hallway","game_mode":"ctf","identifier":"%s","country":"DE"}' \
            "$sep" "$c" "$m" "$l" "$n" "$id" >> "$file"
        sep=","
    done
    printf ']' >> "$file"
}

browser_config() {
    local dir; dir=$(e2e_rundir "$1")
    printf '[client]\r\nxres = %s\r\nyres = %s\r\nwindowed = 1\r\nshow_news = 0\r\n' "$2" "$3" > "$dir/config.ini"
}

browser_lit() {
    convert "$1" -crop "$4x$5+$2+$3" +repage -separate -evaluate-sequence max -format '%[fx:int(255*maxima)]' info:
}

browser_ink() {
    local box
    box=$(convert "$1" -crop "$4x$5+$2+$3" +repage -colorspace gray -threshold "$(( $6 * 100 / 255 ))%" -format '%@' info:)
    echo "${box%%x*}"
}

# browser_diff A B X Y W H: pixels that differ between two screenshots in the rectangle.
browser_diff() {
    local n
    convert "$1" -crop "$5x$6+$3+$4" +repage "$RUN/.diff-a.png"
    convert "$2" -crop "$5x$6+$3+$4" +repage "$RUN/.diff-b.png"
    n=$(compare -metric AE -fuzz 10% "$RUN/.diff-a.png" "$RUN/.diff-b.png" null: 2>&1)
    echo "${n%% *}"
}
