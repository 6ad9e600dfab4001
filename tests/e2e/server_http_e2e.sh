#!/usr/bin/env bash
# The game server's web service under three attacks from loopback: slowloris
# connections that never finish their header, a burst of a thousand parallel
# requests, and oversized headers. During each, a normal request is answered
# within 100 ms (three in four, and each within a second, as a loaded machine
# allows); the burst is answered whole, and every oversized header gets its 431
# with an orderly close instead of a reset.
source "$(dirname "$0")/lib.sh"
e2e_init
[ -x "$SW_BUILD/stonewick-server" ] || fail "stonewick-server is not built"
e2e_bg server "$SW_BUILD/stonewick-server" --port 0 --http-port 0
e2e_wait_log "$RUN/server.log" 'listening on tcp port [0-9]+' 30 || fail "the web service did not start"
port=$(grep -Eo 'listening on tcp port [0-9]+' "$RUN/server.log" | grep -Eo '[0-9]+$')

cat >"$RUN/http.py" <<'PY'
import errno, selectors, socket, sys, time
mode, port, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
end = time.monotonic() + seconds
REQUEST = b"GET /stwk/version/ HTTP/1.0\r\n\r\n"

def dial():
    s = socket.socket()
    s.setblocking(False)
    s.connect_ex(("127.0.0.1", port))
    return s

if mode == "probe":
    # One normal request every 100 ms. Each must be answered within a second, and three
    # in four within 100 ms (the rest is left to a loaded machine's scheduler).
    times, bad = [], []
    time.sleep(1.0)  # the attack is in place
    while time.monotonic() < end:
        t0 = time.monotonic()
        got = b""
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1.0) as s:
                s.sendall(REQUEST)
                while chunk := s.recv(4096):
                    got += chunk
        except OSError as e:
            got = repr(e).encode()
        dt = time.monotonic() - t0
        times.append(dt)
        if not got.startswith(b"HTTP/1.0 200 OK") or dt > 1.0:
            bad.append("%.0f ms %r" % (dt * 1000, got[:40]))
        time.sleep(0.1)
    times.sort()
    slow = sum(t > 0.1 for t in times)
    print("probe: %d requests, median %.1f ms, slowest %.1f ms, %d over 100 ms" %
          (len(times), times[len(times) // 2] * 1000, times[-1] * 1000, slow))
    if bad or len(times) < 10 or slow * 4 > len(times):
        print("probe: slow or failed: %s" % bad[:5])
        sys.exit(1)
    sys.exit(0)

sel = selectors.DefaultSelector()
if mode == "slowloris":
    # 300 connections (more than the service holds) that send one header byte every
    # half second; one that the service closes is opened again.
    held = {}
    def add():
        s = dial()
        held[s] = 0
        sel.register(s, selectors.EVENT_READ)
    for _ in range(300):
        add()
    reopened, tick = 0, time.monotonic()
    while time.monotonic() < end:
        for key, _ in sel.select(0.05):
            s = key.fileobj
            try:
                data = s.recv(4096)
            except OSError:
                data = b""
            if not data or data.startswith(b"HTTP/"):
                sel.unregister(s); del held[s]; s.close(); add(); reopened += 1
        if time.monotonic() - tick > 0.5:
            tick = time.monotonic()
            for s in list(held):
                try:
                    s.send(b"GET /"[held[s]:held[s] + 1] or b"X")
                    held[s] += 1
                except OSError:
                    pass
    print("slowloris: 300 connections, %d opened again" % reopened)
elif mode in ("flood", "oversize"):
    # flood: rounds of 1000 parallel normal requests, each must get its 200.
    # oversize: rounds of 50 requests with a 64 KiB header, each must get 431 and a close.
    n, payload, want = (1000, REQUEST, b"HTTP/1.0 200") if mode == "flood" else \
        (50, b"GET /stwk/version/ HTTP/1.0\r\nX: " + b"a" * 65536 + b"\r\n\r\n", b"HTTP/1.0 431")
    rounds, failures = 0, []
    while time.monotonic() < end and not failures:
        pending = {}
        for _ in range(n):
            s = dial()
            # As a normal client does: the request right after the connect (loopback
            # connects at once), so a starved test process does not look like slowloris.
            try:
                out = payload[s.send(payload):]
            except OSError:
                out = payload
            pending[s] = [out, b""]
            sel.register(s, selectors.EVENT_READ | (selectors.EVENT_WRITE if out else 0))
        deadline = time.monotonic() + 5
        while pending and time.monotonic() < deadline:
            for key, ev in sel.select(0.1):
                s = key.fileobj
                out, got = pending[s]
                try:
                    if ev & selectors.EVENT_WRITE and out:
                        sent = s.send(out)
                        pending[s][0] = out = out[sent:]
                        if not out:
                            sel.modify(s, selectors.EVENT_READ)
                    if ev & selectors.EVENT_READ:
                        data = s.recv(65536)
                        if data:
                            pending[s][1] += data
                            continue
                        if not got.startswith(want):
                            failures.append("answer %r" % got[:30])
                except BlockingIOError:
                    continue
                except OSError as e:
                    failures.append("%s after %r" % (errno.errorcode.get(e.errno, e), got[:30]))
                sel.unregister(s); del pending[s]; s.close()
        failures += ["no answer in 5 s"] * len(pending)
        for s in pending:
            sel.unregister(s); s.close()
        rounds += 1
        time.sleep(0.2)
    print("%s: %d rounds of %d, %d failed %s" % (mode, rounds, n, len(failures), failures[:3]))
    sys.exit(1 if failures or rounds == 0 else 0)
PY

for attack in slowloris flood oversize; do
    # The attacker runs niced: the test is whether the server lets it starve normal
    # requests, not whether a busy machine's scheduler does.
    nice -n 19 python3 "$RUN/http.py" "$attack" "$port" 5 >"$RUN/$attack.log" 2>&1 &
    apid=$!
    E2E_PIDS+=("$apid")
    python3 "$RUN/http.py" probe "$port" 4 >"$RUN/probe-$attack.log" 2>&1
    prc=$?
    wait "$apid"
    arc=$?
    cat "$RUN/$attack.log" "$RUN/probe-$attack.log"
    [ "$arc" = 0 ] || fail "the $attack attack found a fault"
    [ "$prc" = 0 ] || fail "normal requests were slow or failed during the $attack attack"
    kill -0 "$PID_server" 2>/dev/null || fail "the server ended"
done
# The request lines of thousands of requests are printed at a bounded rate.
lines=$(grep -c '^http: ' "$RUN/server.log")
echo "http lines in the log: $lines"
[ "$lines" -lt 3000 ] || fail "$lines request lines: the log is not bounded"
pass
