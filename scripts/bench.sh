#!/usr/bin/env bash
# Figures in one command: builds with the benchmarks on (Release, in build-bench/),
# runs every benchmark (under its own Xvfb, for the GL ones), the idle client on the
# server browser, a camera flight over two generated maps through the scene probe and
# the client in game on a local map, then prints one table: each figure's median (wall
# clock and CPU), the floor or baseline measured in the same run where one exists, their
# ratio (of CPU times, which a loaded machine disturbs least) and the goal, met or not.
#
#   bash scripts/bench.sh [extra Google Benchmark arguments, e.g. --benchmark_filter=map]
#   SW_FLIGHT_FRAMES=N   frames of the flight per way of drawing (300)
#   SW_BENCH_BASELINE=DIR   an earlier build folder whose client is measured in game too
#
# Not part of scripts/test.sh: timings belong here, never in tests.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${SW_BENCH_BUILD:-$ROOT/build-bench}
JOBS=${JOBS:-6}

mkdir -p "$BUILD"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSW_BENCH=ON -DSW_E2E=OFF \
    >"$BUILD/bench-configure.log" 2>&1 || { tail -n 30 "$BUILD/bench-configure.log"; exit 1; }
cmake --build "$BUILD" -j "$JOBS" --target stonewick_bench stonewick stonewick-sceneprobe stonewick-mapgen \
    >"$BUILD/bench-build.log" 2>&1 \
    || { tail -n 30 "$BUILD/bench-build.log"; exit 1; }

RUN=$(mktemp -d /tmp/sw-bench.XXXXXX)
XVFB_PID=
CLIENT=
cleanup() {
    [ -n "$CLIENT" ] && kill "$CLIENT" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    rm -rf "$RUN"
}
trap cleanup EXIT
source "$ROOT/scripts/xvfb.sh"
xvfb_start 1024x768x24 "$RUN/xvfb.log" || { echo "bench: Xvfb did not start" >&2; exit 1; }
export LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=none

echo "bench: running the benchmarks (a few minutes)" >&2
(cd "$RUN" && "$BUILD/stonewick_bench" --benchmark_out="$RUN/bench.json" --benchmark_out_format=json "$@" \
    >"$BUILD/bench-run.log" 2>&1) || { tail -n 30 "$BUILD/bench-run.log"; exit 1; }
cp "$RUN/bench.json" "$BUILD/bench.json"

# The client left on the server browser: its CPU over 5 s, from /proc.
echo "bench: measuring the idle client on the server browser" >&2
mkdir -p "$RUN/client"
for d in kv6 png wav fonts; do ln -sfn "$BUILD/$d" "$RUN/client/$d"; done
(cd "$RUN/client" && exec "$BUILD/stonewick" >"$RUN/client/client.log" 2>&1) &
CLIENT=$!
sleep 3
ticks() { awk '{ print $14 + $15 }' "/proc/$CLIENT/stat"; }
t0=$(ticks); s0=$(date +%s.%N)
sleep 5
t1=$(ticks); s1=$(date +%s.%N)
browser=$(awk -v t="$((t1 - t0))" -v hz="$(getconf CLK_TCK)" -v a="$s0" -v b="$s1" \
    'BEGIN { printf "%.1f", t / hz / (b - a) * 100 }')
kill "$CLIENT" 2>/dev/null; CLIENT=

# The in-game frame: the scene probe flies a fixed circle over two generated maps with
# the client's frame composition at 800 x 600, drawing each frame once with every quad
# sent (the renderer before culling: the baseline) and once without the runs that
# cannot show a pixel, in turn; it also prints where the memory goes.
echo "bench: flying over two maps (about a minute)" >&2
for seed in 1 3; do
    "$BUILD/stonewick-mapgen" "$RUN/map$seed.vxl" --seed $seed >/dev/null 2>&1
    (cd "$RUN/client" && "$BUILD/stonewick-sceneprobe" "$RUN/map$seed.vxl" --flight "${SW_FLIGHT_FRAMES:-300}") \
        >"$RUN/flight$seed.log" 2>&1 || { tail -n 20 "$RUN/flight$seed.log"; exit 1; }
    sed -n "s/^flight \([a-z]*\): /flight$seed \1 /p; s/^memory: /memory$seed /p" "$RUN/flight$seed.log" >>"$RUN/flight.txt"
done
cp "$RUN/flight.txt" "$BUILD/flight.txt"

# The client in game: a local play of the generated map typed into the browser's
# address line; its resident memory once the world is up. SW_BENCH_BASELINE may name
# the build folder of an earlier client, measured the same way in the same run.
in_game_rss() { # BUILD-FOLDER NAME: prints the resident KiB, or nothing
    local dir="$RUN/rss-$2" pid wid i
    mkdir -p "$dir"
    for d in kv6 png wav fonts; do ln -sfn "$1/$d" "$dir/$d"; done
    (cd "$dir" && exec "$1/stonewick" >"$dir/client.log" 2>&1) &
    pid=$!
    CLIENT=$pid
    wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Stonewick' 2>/dev/null | head -n1)
    if [ -n "$wid" ]; then
        sleep 1
        xdotool windowfocus --sync "$wid" 2>/dev/null
        xdotool type --window "$wid" "$RUN/map1.vxl"
        xdotool key --window "$wid" Return
        for i in $(seq 1 600); do grep -q 'chunks ready' "$dir/client.log" && break; sleep 0.1; done
        sleep 3
        grep -q 'chunks ready' "$dir/client.log" && awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"
    fi
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; CLIENT=
}
echo "bench: the client in game" >&2
rss_new=$(in_game_rss "$BUILD" new)
rss_old=
[ -n "${SW_BENCH_BASELINE:-}" ] && [ -x "$SW_BENCH_BASELINE/stonewick" ] && rss_old=$(in_game_rss "$SW_BENCH_BASELINE" old)
echo "rss ${rss_new:-0} ${rss_old:-0}" >>"$RUN/flight.txt"

python3 - "$BUILD/bench.json" "$browser" "$RUN/flight.txt" <<'PY'
import json, re, sys

data = json.load(open(sys.argv[1]))
browser = float(sys.argv[2])
flight, memory = {}, {}
rss = (0, 0)
for line in open(sys.argv[3]):
    words = line.split()
    if words[0] == "rss":
        rss = (float(words[1]), float(words[2]))
        continue
    pairs = dict(zip(words[2::2], map(float, words[3::2]))) if words[0].startswith("flight") else dict(zip(words[1::2], map(float, words[2::2])))
    if words[0].startswith("flight"):
        flight[(words[0][6:], words[1])] = pairs
    else:
        memory[words[0][6:]] = pairs
wall, cpu, counters = {}, {}, {}
for b in data["benchmarks"]:
    if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
        continue
    name = re.sub(r"/(repeats|iterations):\d+", "", b.get("run_name", b["name"]))
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    wall[name] = b["real_time"] * scale
    cpu[name] = b["cpu_time"] * scale
    counters[name] = b

def verdict(ok):
    return " met" if ok else " NOT MET"

# (figure, floor, goal ratio, goal text); times are medians in ms, ratios of CPU times
rows = [
    ("BM_map_vxl_load", "BM_map_sequential_pass", 4.0, "<= 4x the sequential pass"),
    ("BM_map_vxl_load", "BM_map_store_memcpy", None, "(memcpy of the store, for scale)"),
    ("BM_network_map_inflate", "BM_network_map_inflate_floor", 1.2, "<= 1.2x one libdeflate pass"),
    ("BM_network_map_inflate_pieces", "BM_network_map_inflate_floor", 1.2, "<= 1.2x one libdeflate pass"),
]
print(f"{'figure':36} {'wall':>10} {'cpu':>10} {'floor (cpu)':>36} {'ratio':>7}  goal")
print("-" * 124)
shown = set()
for name, floor, goal, text in rows:
    if name not in wall or floor not in wall:
        continue
    shown.update((name, floor))
    # CPU time: on a shared machine the wall clock also counts the time spent waiting for a core.
    ratio = cpu[name] / cpu[floor]
    v = "" if goal is None else verdict(ratio <= goal)
    print(f"{name:36} {wall[name]:7.2f} ms {cpu[name]:7.2f} ms {floor + ' ' + format(cpu[floor], '.2f') + ' ms':>36} {ratio:6.2f}x  {text}{v}")
if "BM_map_arrival" in wall:
    shown.add("BM_map_arrival")
    m = wall["BM_map_arrival"]
    print(f"{'map arrival: last chunk -> 1st frame':36} {m:7.2f} ms {cpu['BM_map_arrival']:7.2f} ms {'-':>36} {'-':>7}  <= 30 ms{verdict(m <= 30)}")
    fr = counters["BM_map_arrival"].get("frames_to_ready")
    ready = counters["BM_map_arrival"].get("ms_to_ready")
    if fr is not None and ready is not None:
        # Before the jobs: three chunks a frame, 342 frames at 60 a second.
        old = 342 * 1000 / 60
        print(f"{'world complete after the map':36} {ready:7.0f} ms {format(fr, '.0f') + ' fr':>10} {'3 chunks a frame: ' + format(old, '.0f') + ' ms':>36} {ready / old:6.3f}x  <= 1000 ms{verdict(ready <= 1000)}")
        worst = counters["BM_map_arrival"].get("worst_handoff_ms")
        if worst is not None:
            print(f"{'  worst frame hand-off while filling':36} {worst:7.2f} ms {'':>10} {'upload budget 3 ms':>36} {'-':>7}  <= 4 ms (budget and hand-out){verdict(worst <= 4)}")
idle = counters.get("BM_chunk_workers_idle")
if idle and "cpu_percent" in idle:
    shown.add("BM_chunk_workers_idle")
    c = idle["cpu_percent"]
    print(f"{'idle chunk workers (whole process)':36} {c:7.2f} %  {'':>10} {'0':>36} {'-':>7}  <= 1 % of a core{verdict(c <= 1)}")
part = counters.get("BM_particle_update_render_8192")
if part and "main_thread_us" in part:
    shown.add("BM_particle_update_render_8192")
    m = part["main_thread_us"] / 1000
    print(f"{'particles: 8192 update + render':36} {m:7.2f} ms {'':>10} {format(part.get('sent', 0), '.0f') + ' cubes sent, ' + format(part.get('points', 0), '.0f') + ' as points':>36} {'-':>7}  <= 2 ms of the main thread{verdict(m <= 2)}")
barrage = counters.get("BM_physics_grenade_barrage")
if barrage and "worst_frame_ms" in barrage:
    shown.add("BM_physics_grenade_barrage")
    w = barrage["worst_frame_ms"]
    # Before the budget and the memo: 18 s for the same barrage on these machines.
    print(f"{'physics: 300 grenades, worst frame':36} {w:7.2f} ms {format(barrage.get('frames', 0), '.0f') + ' fr':>10} {'one frame before: 18000 ms':>36} {w / 18000:6.4f}x  <= 50 ms{verdict(w <= 50)}")
if "BM_replay_seek_whole_game" in wall:
    shown.add("BM_replay_seek_whole_game")
    m = wall["BM_replay_seek_whole_game"]
    print(f"{'replay: seek across 30 minutes':36} {m:7.2f} ms {cpu['BM_replay_seek_whole_game']:7.2f} ms {'-':>36} {'-':>7}  <= 1000 ms{verdict(m <= 1000)}")
if "BM_demo_record_frame" in wall:
    shown.add("BM_demo_record_frame")
    m = cpu["BM_demo_record_frame"]
    share = m / (1000.0 / 60) * 100
    print(f"{'recording: one frame of packets':36} {wall['BM_demo_record_frame']:7.4f} ms {m:7.4f} ms {format(share, '.3f') + ' % of a 60 Hz frame':>36} {'-':>7}  <= 1 % of a frame{verdict(share <= 1)}")
print(f"{'client idle on the browser':36} {browser:7.1f} %  {'':>10} {'-':>36} {'-':>7}  <= 50 % of a core{verdict(browser <= 50)}")
for seed, name in (("1", "map 1"), ("3", "map 3")):
    new, old = flight.get((seed, "culled")), flight.get((seed, "all"))
    if not new or not old:
        continue
    for key, label in (("median_ms", "frame median"), ("p99_ms", "frame p99"), ("main_thread_ms", "main thread")):
        speed = old[key] / new[key]
        goal = "frame rate >= 2x the baseline" + verdict(speed >= 2) if key == "median_ms" else "(ratio: baseline / new)"
        print(f"{'flight over ' + name + ': ' + label:36} {new[key]:7.2f} ms {'':>10} {'every quad sent ' + format(old[key], '.2f') + ' ms':>36} {speed:6.2f}x  {goal}")
    print(f"{'flight over ' + name + ': vertices':36} {new['vertices']:10.0f} {'':>10} {format(old['vertices'], '.0f') + ' a frame':>36} {old['vertices'] / new['vertices']:6.2f}x")
m = memory.get("1")
if m:
    ours = m["store_kb"] + m["locks_kb"] + m["minimap_kb"] + m["worker_meshes_kb"] + m.get("runs_kb", 0) + m.get("textures_kept_kb", 0)
    rest = m["rss_kb"] - ours - m["uploaded_meshes_kb"]
    print(f"{'memory, world up (probe RSS)':36} {m['rss_kb'] / 1024:7.1f} MB")
    for key, label in (("store_kb", "voxel store"), ("locks_kb", "column locks"), ("minimap_kb", "overview image"),
                       ("worker_meshes_kb", "workers' mesh arrays"), ("runs_kb", "chunk runs (culling boxes)"),
                       ("textures_kept_kb", "texture pixels kept"),
                       ("uploaded_meshes_kb", "chunk meshes in the GL driver")):
        print(f"{'  ' + label:36} {m.get(key, 0) / 1024:7.1f} MB")
    # Before: 56-byte pthread locks per column, three workers' meshes kept (about 0.2 MB),
    # the images from files kept beside the driver's copies.
    before = (m["store_kb"] + 56 * 512 * 512 / 1024 + m["minimap_kb"] + 200 + m.get("textures_kept_kb", 0) +
              m.get("texture_files_kb", 0))
    print(f"{'  ours (all but the GL meshes)':36} {ours / 1024:7.1f} MB {'':>10} {'locks, images kept: ' + format(before / 1024, '.1f') + ' MB':>36} {ours / before:6.2f}x  <= 0.75x{verdict(ours <= 0.75 * before)}")
    print(f"{'  the rest (driver, textures, code)':36} {rest / 1024:7.1f} MB")
if rss[0]:
    base = f"earlier build {rss[1] / 1024:.1f} MB" if rss[1] else "-"
    ratio = f"{rss[0] / rss[1]:6.2f}x" if rss[1] else f"{'-':>7}"
    print(f"{'client RSS in game (local map)':36} {rss[0] / 1024:7.1f} MB {'':>10} {base:>36} {ratio}")
print("-" * 124)
for name in sorted(wall):
    if name not in shown:
        print(f"{name:36} {wall[name]:7.3f} ms {cpu[name]:7.3f} ms")
PY
