#!/usr/bin/env bash
# Runs every fuzz target for SECONDS (default 600), all in parallel, each on its
# corpus (build-fuzz/fuzz/corpus/<name>, kept between runs) and its seeds, then
# prints one row per target: executions, executions per second, coverage
# (edges and features), corpus size and findings (crash, leak, timeout and
# out-of-memory inputs, kept in build-fuzz/fuzz-findings/<name>/).
# Fails when any target found something.  usage: scripts/fuzz.sh [seconds]
set -uo pipefail
seconds=${1:-600}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
cd "$root"

mkdir -p "$build"
CC=clang CXX=clang++ bash scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSW_FUZZ=ON \
    -DSW_SANITIZE=ON -DSW_E2E=OFF >"$build/fuzz-build.log" 2>&1 || { tail -n 30 "$build/fuzz-build.log"; exit 1; }

targets=()
for exe in "$build"/fuzz_*; do
    [ -x "$exe" ] && targets+=("$(basename "$exe" | sed 's/^fuzz_//')")
done
[ "${#targets[@]}" -gt 0 ] || { echo "no fuzz targets in $build"; exit 1; }

out="$build/fuzz-findings"
logs="$build/fuzz-logs"
mkdir -p "$out" "$logs"
touch "$out/.run" # findings of earlier runs stay, but are not counted again
echo "fuzzing ${#targets[@]} targets for $seconds s each, in parallel (logs in $logs)"
pids=()
for name in "${targets[@]}"; do
    mkdir -p "$build/fuzz/corpus/$name" "$out/$name"
    seeds=()
    [ -d "$root/fuzz/seeds/$name" ] && seeds=("$root/fuzz/seeds/$name")
    # From the build's fuzz/ folder, as under ctest: some targets read ../fonts.
    # The time limit per input also covers a harness's one-time set-up (the
    # server target builds its map in its first input), on a loaded machine.
    (cd "$build/fuzz" && exec nice -n 5 "$build/fuzz_$name" -max_total_time="$seconds" -rss_limit_mb=4096 \
        -timeout=300 -print_final_stats=1 -artifact_prefix="$out/$name/" \
        "$build/fuzz/corpus/$name" "${seeds[@]}" >/dev/null 2>"$logs/$name.log") &
    pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done

status=0
printf '\n%-13s %12s %9s %7s %8s %8s %8s\n' target execs exec/s edges features corpus findings
for name in "${targets[@]}"; do
    log="$logs/$name.log"
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n1)
    line=$(grep -a -E '^#[0-9]+.*cov: ' "$log" | tail -n1)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$line")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$line")
    corpus=$(find "$build/fuzz/corpus/$name" -type f | wc -l)
    findings=$(find "$out/$name" -type f -newer "$out/.run" \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
    [ "$findings" -gt 0 ] && status=1
    [ -z "$execs" ] && status=1 # the target did not finish its run
    printf '%-13s %12s %9s %7s %8s %8s %8s\n' "$name" "${execs:--}" "${rate:--}" "${cov:--}" "${ft:--}" "$corpus" "$findings"
done
[ "$status" = 0 ] || echo "findings or unfinished targets: see $out and $logs"
exit "$status"
