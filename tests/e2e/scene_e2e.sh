#!/usr/bin/env bash
# Frame composition through the scene probe: with the camera inside a solid
# block the depth buffer is cleared after the world, so the screen's own 3D
# extras are never hidden; in open air the world's depth stays.
source "$(dirname "$0")/lib.sh"
e2e_init

"$SW_BUILD/stonewick-mapgen" "$RUN/map.vxl" --seed 3 >"$RUN/mapgen.log" 2>&1 || fail "mapgen failed"
dir=$(e2e_rundir probe)

# Prints the probe's count of pixels holding world depth.
probe() {
    local out=$1; shift
    (cd "$dir" && timeout 120 "$SW_BUILD/stonewick-sceneprobe" "$RUN/map.vxl" 256 60 256 2.04 1.79 "$ART/$out.png" "$@") \
        >"$RUN/$out.log" 2>&1 || fail "the probe failed ($out)"
    sed -n 's/^depth: \([0-9]*\) of .*/\1/p' "$RUN/$out.log"
}

open=$(probe open)
[ -n "$open" ] && [ "$open" -gt 100000 ] || fail "in open air only '$open' pixels hold world depth"
inside=$(probe inside --inside)
[ "$inside" = 0 ] || fail "inside a block $inside pixels keep world depth"

# The same frame through display lists.
lists=$(MESA_GL_VERSION_OVERRIDE=1.5 MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_buffer_object probe lists)
d=$((lists - open)); d=${d#-}
[ "$d" -lt $((open / 100)) ] || fail "display lists hold depth in $lists pixels, buffer objects in $open"
# Root-mean-square difference in thousandths: the two paths differ only along polygon edges.
n=$(compare -metric RMSE "$ART/open.png" "$ART/lists.png" null: 2>&1 | sed -n 's/.*(\([0-9.e-]*\)).*/\1/p' | awk '{ printf "%d", $1 * 1000 }')
[ "$n" -lt 30 ] || fail "display lists draw a different frame ($n apart)"
pass
