#!/bin/bash
# The rendering gallery draws text, palette, images and every model in both
# team colours; the colours change after kv6_rebuild_all, and the buffer-object
# and display-list paths of the GL layer draw the same picture.
E2E_SCREEN=1280x1024x24
source "$(dirname "$0")/lib.sh"
e2e_init

gallery() { # NAME [ENV...]: runs the gallery in its own folder, shots into $ART
    local name=$1; shift
    local dir; dir=$(e2e_rundir "$name")
    (cd "$dir" && env "$@" timeout 60 "$SW_BUILD/stonewick-gallery" \
        --shot-first "$ART/$name-first.png" --shot "$ART/$name.png" >"$dir/client.log" 2>&1)
}

gallery vbo || fail "the gallery exited with $?"
grep -q '^GL layer: buffer objects$' "$RUN/vbo/client.log" || fail "the default driver did not select buffer objects"
grep -q '^Fog state after disabling: restored$' "$RUN/vbo/client.log" || fail "disabling the fog left texturing on"
for shot in vbo-first vbo; do
    [ -s "$ART/$shot.png" ] || fail "no screenshot $shot.png"
    colors=$(convert "$ART/$shot.png" -format '%k' info:)
    [ "$colors" -gt 200 ] || fail "$shot.png looks blank ($colors colours)"
done

# Team swatches (top right) follow the colours in use: red first, then green.
read -r r g b <<<"$(e2e_pixel "$ART/vbo-first.png" 1080 20)"
[ "$r" -gt 180 ] && [ "$g" -lt 100 ] || fail "first team swatch is $r $g $b, not red"
read -r r g b <<<"$(e2e_pixel "$ART/vbo.png" 1080 20)"
[ "$g" -gt 150 ] && [ "$r" -lt 100 ] || fail "first team swatch is $r $g $b after the switch, not green"

# The terrain strip fades into the fog colour (127, 232, 255) far away, but not near the camera.
read -r r g b <<<"$(e2e_pixel "$ART/vbo.png" 600 360)"
[ "$r" -ge 120 ] && [ "$r" -le 134 ] && [ "$g" -ge 225 ] && [ "$b" -ge 240 ] || fail "far terrain is $r $g $b, not fogged"
read -r r g b <<<"$(e2e_pixel "$ART/vbo.png" 700 425)"
[ "$b" -lt 200 ] || fail "near terrain is $r $g $b, as fogged as the horizon"

# The torso cell (team-coloured) changes with the rebuild; the rifle cell (no team colour) does not.
crop() { convert "$1" -crop "$2" +repage "$3"; }
crop "$ART/vbo-first.png" 171x160+342+444 "$RUN/torso-a.png"
crop "$ART/vbo.png" 171x160+342+444 "$RUN/torso-b.png"
changed=$(compare -metric AE "$RUN/torso-a.png" "$RUN/torso-b.png" null: 2>&1)
[ "${changed%% *}" -gt 500 ] || fail "team-coloured models did not change after the rebuild ($changed pixels)"
crop "$ART/vbo-first.png" 171x160+342+630 "$RUN/semi-a.png"
crop "$ART/vbo.png" 171x160+342+630 "$RUN/semi-b.png"
same=$(compare -metric AE "$RUN/semi-a.png" "$RUN/semi-b.png" null: 2>&1)
[ "${same%% *}" = 0 ] || fail "a model without team colour changed after the rebuild ($same pixels)"

# An OpenGL 1.5 driver gets display lists, which must draw the same picture.
gallery list MESA_GL_VERSION_OVERRIDE=1.5 MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_buffer_object \
    || fail "the gallery on display lists exited with $?"
grep -q '^GL layer: display lists$' "$RUN/list/client.log" || fail "an OpenGL 1.5 driver did not select display lists"
differ=$(compare -metric AE -fuzz 1% "$ART/vbo.png" "$ART/list.png" null: 2>&1)
[ "${differ%% *}" = 0 ] || fail "display lists and buffer objects draw differently ($differ pixels)"

pass
