#!/usr/bin/env bash
# Playing a generated map from the browser line: the world drawn with sunlight
# and fog from a fixed camera, the same picture through display lists, walking,
# the four camera keys and a clean close.
source "$(dirname "$0")/lib.sh"
e2e_init

"$SW_BUILD/stonewick-mapgen" "$RUN/map.vxl" --seed 3 >"$RUN/mapgen.log" 2>&1 || fail "mapgen failed"

# Loads the map through the browser line; waits until every chunk is uploaded.
load_map() {
    local name=$1 log="$RUN/$1/client.log"
    sleep 0.5
    e2e_type "$name" "$RUN/map.vxl"
    e2e_key "$name" Return
    e2e_wait_log "$log" 'chunks ready after [0-9]+ frames' 60 || fail "$name: the chunks were never all uploaded"
    echo "$name: $(grep -Eo '[0-9]+ chunks ready after [0-9]+ frames' "$log")"
    # The world is up within a second now, long before the player, who starts at
    # the top of the map, has fallen to the ground: wait for him to land.
    sleep 4
}

# Mean "R G B" (0 ... 255) of a rectangle WxH+X+Y of a screenshot.
mean_rgb() {
    convert "$1" -crop "$2" +repage -scale '1x1!' -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:
}
# Largest channel difference between two "R G B" triples.
rgb_gap() {
    local a=($1) b=($2) i m=0 d
    for i in 0 1 2; do
        d=$((a[i] - b[i])); d=${d#-}
        [ "$d" -gt "$m" ] && m=$d
    done
    echo "$m"
}
# Root-mean-square difference of two pictures, in thousandths of full scale:
# the two GL paths differ only along polygon edges (below 30), other pictures much more.
picture_gap() {
    compare -metric RMSE "$1" "$2" null: 2>&1 | sed -n 's/.*(\([0-9.e-]*\)).*/\1/p' | awk '{ printf "%d", $1 * 1000 }'
}
# Last "x,y,z,yaw,pitch" line the V key printed.
last_camera() {
    grep -E '^-?[0-9.]+,-?[0-9.]+,-?[0-9.]+,-?[0-9.]+,-?[0-9.]+$' "$RUN/$1/client.log" | tail -n1
}
camera_lines() {
    grep -cE '^-?[0-9.]+,-?[0-9.]+,-?[0-9.]+,-?[0-9.]+,-?[0-9.]+$' "$RUN/$1/client.log"
}
# Presses V and waits for its line.
press_v() {
    local before; before=$(camera_lines "$1")
    e2e_key "$1" v
    for i in $(seq 1 50); do [ "$(camera_lines "$1")" -gt "$before" ] && return 0; sleep 0.1; done
    fail "$1: V printed no camera line"
}

fog="127 232 255"
# Falling from the top of the map to the ground and settling.
land() { sleep 4; }

# Buffer objects: the start camera (free, at 256 60 256) over the loaded map.
e2e_client vbo --verbose # V prints the camera line only then
grep -q '^Version: [2-9]' "$RUN/vbo/client.log" || fail "the default driver does not offer buffer objects"
load_map vbo
e2e_shot vbo world
near=$(mean_rgb "$ART/world.png" 800x60+0+540)
[ "$(rgb_gap "$near" "$fog")" -gt 60 ] || fail "near terrain ($near) is not apart from the fog colour"
# Towards the render distance the terrain fades into the fog: from the bottom
# strip (near) to the top strip (far) the picture comes ever closer to the fog colour.
prev=999
for y in 500 400 300 200 100 0; do
    gap=$(rgb_gap "$(mean_rgb "$ART/world.png" 800x100+0+$y)" "$fog")
    [ "$gap" -le $((prev + 5)) ] || fail "the strip at row $y ($gap) is farther from the fog than the one below ($prev)"
    prev=$gap
done
[ "$(rgb_gap "$near" "$fog")" -gt $((prev + 50)) ] || fail "the far terrain is hardly fogged ($prev)"

# Walking: V puts the player at (256, 63, 256); after landing, W for a second moves him.
e2e_key vbo F2
press_v vbo
land
press_v vbo
start=$(last_camera vbo)
land
xdotool keydown w; sleep 1; xdotool keyup w
sleep 0.2
press_v vbo
end=$(last_camera vbo)
moved=$(awk -F, -v a="$start" -v b="$end" 'BEGIN { split(a, p, ","); split(b, q, ",");
    printf "%d", sqrt((p[1] - q[1]) ^ 2 + (p[3] - q[3]) ^ 2) }')
echo "walked from $start to $end"
[ "$moved" -ge 2 ] || fail "W for a second moved the player only $moved blocks ($start -> $end)"

# Sprinting the same way for the same time goes farther.
land
press_v vbo
land
xdotool keydown Shift_L keydown w; sleep 1; xdotool keyup w keyup Shift_L
sleep 0.2
press_v vbo
sprint_end=$(last_camera vbo)
sprinted=$(awk -F, -v a="$start" -v b="$sprint_end" 'BEGIN { split(a, p, ","); split(b, q, ",");
    printf "%.2f", sqrt((p[1] - q[1]) ^ 2 + (p[3] - q[3]) ^ 2) }')
walked=$(awk -F, -v a="$start" -v b="$end" 'BEGIN { split(a, p, ","); split(b, q, ",");
    printf "%.2f", sqrt((p[1] - q[1]) ^ 2 + (p[3] - q[3]) ^ 2) }')
echo "walked $walked blocks, sprinted $sprinted blocks in a second"
awk -v w="$walked" -v s="$sprinted" 'BEGIN { exit !(s > w * 1.15) }' || fail "sprinting ($sprinted) is not faster than walking ($walked)"

# Crouching lowers the view; a jump raises it. V puts the player back at the
# start point each time, so every check starts from the same landed stance.
camera_y() { last_camera "$1" | cut -d, -f2; }
land
press_v vbo
land
press_v vbo
stand=$(camera_y vbo)
land
xdotool keydown Control_L; sleep 0.5
press_v vbo
xdotool keyup Control_L
crouch=$(camera_y vbo)
awk -v s="$stand" -v c="$crouch" 'BEGIN { exit !(s - c > 0.8 && s - c < 1.1) }' || fail "crouching moved the view from $stand to $crouch"
land
xdotool keydown space; sleep 0.2
press_v vbo
xdotool keyup space
jump=$(camera_y vbo)
awk -v s="$stand" -v j="$jump" 'BEGIN { exit !(j - s > 0.2) }' || fail "a jump moved the view from $stand to $jump"
echo "standing $stand, crouching $crouch, jumping $jump"

# The camera keys: F1 looks down from (256, 125, 256); each view differs from the last.
land
e2e_shot vbo f2
e2e_key vbo F1
sleep 0.5
press_v vbo
case "$(last_camera vbo)" in 256.000000,125.000000,256.000000,*) ;; *) fail "F1 put the camera at $(last_camera vbo)" ;; esac
e2e_shot vbo f1
e2e_key vbo F3
xdotool keydown s; sleep 0.5; xdotool keyup s
sleep 1
e2e_shot vbo f3
e2e_key vbo F4
sleep 0.5
e2e_shot vbo f4
for pair in "f2 f1" "f1 f3" "f3 f4"; do
    set -- $pair
    n=$(picture_gap "$ART/$1.png" "$ART/$2.png")
    [ "$n" -gt 100 ] || fail "$2 looks like $1 ($n apart)"
done
e2e_close vbo
[ "$RC_vbo" = 0 ] || fail "closing gave status $RC_vbo"

# Display lists: the same world from the same camera.
MESA_GL_VERSION_OVERRIDE=1.5 MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_buffer_object e2e_client lists --verbose
grep -q '^Version: 1\.5' "$RUN/lists/client.log" || fail "the override did not give a 1.5 context"
load_map lists
e2e_shot lists world_lists
n=$(picture_gap "$ART/world.png" "$ART/world_lists.png")
[ "$n" -lt 30 ] || fail "display lists draw a different world ($n apart)"
e2e_close lists
[ "$RC_lists" = 0 ] || fail "closing gave status $RC_lists"

# Greedy meshing: merged faces without the sunlight factor give another picture.
dir=$(e2e_rundir greedy)
printf '[client]\r\ngreedy_meshing = 1\r\n' >"$dir/config.ini"
e2e_client greedy --verbose
load_map greedy
e2e_shot greedy world_greedy
n=$(picture_gap "$ART/world.png" "$ART/world_greedy.png")
[ "$n" -gt 50 ] || fail "greedy meshing shows the same shading as the sunlit mesh ($n apart)"
e2e_close greedy
[ "$RC_greedy" = 0 ] || fail "closing gave status $RC_greedy"
pass
