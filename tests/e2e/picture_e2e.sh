#!/usr/bin/env bash
# The world looks the same whichever way its chunks are sent: the scene probe draws
# fixed views of two generated maps once with every quad and once without the runs
# that cannot show a pixel (turned away, off screen, beyond the fog), and fails on any
# pixel that differs, except full fog that shows the sky instead. Both pictures of
# every view stay in the artefacts.
source "$(dirname "$0")/lib.sh"
e2e_init

dir=$(e2e_rundir probe)
# Both maps with the naive mesher, the default; the first also with the greedy one,
# whose quads span several cells.
for run in 1 3 1-greedy; do
    seed=${run%%-*}
    extra=
    [ "$run" = 1-greedy ] && extra=--greedy
    [ -f "$RUN/map$seed.vxl" ] ||
        "$SW_BUILD/stonewick-mapgen" "$RUN/map$seed.vxl" --seed $seed >"$RUN/mapgen$seed.log" 2>&1 || fail "mapgen failed"
    mkdir -p "$ART/seed$run"
    (cd "$dir" && timeout 120 "$SW_BUILD/stonewick-sceneprobe" "$RUN/map$seed.vxl" --compare "$ART/seed$run" $extra) \
        >"$RUN/compare$run.log" 2>&1
    rc=$?
    grep '^view\|^compare' "$RUN/compare$run.log"
    [ $rc = 0 ] || fail "seed $run: the pictures differ (or the probe failed, exit $rc)"
    [ "$(ls "$ART/seed$run"/*.png | wc -l)" -ge 16 ] || fail "seed $run: the probe saved too few pictures"
done
pass
