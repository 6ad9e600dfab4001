// One frame: the local player's view-bound steps, the world with its fog,
// the world objects and players, then the screen's 3D extras and 2D overlay.
#include "app/scene.h"

#include <GL/gl.h>

#include <cstdint>

#include "app/input.h"
#include "base/num.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/grenade.h"
#include "game/local_player.h"
#include "game/players.h"
#include "game/tool.h"
#include "game/tracer.h"
#include "game/weapon.h"
#include "net/network.h"
#include "net/network_map.h"
#include "net/read.h"
#include "net/replay.h"
#include "proto/packets.h"
#include "render/chunk.h"
#include "render/glx.h"
#include "render/kv6.h"
#include "render/map_collapsing.h"
#include "render/matrix.h"
#include "render/particle.h"
#include "render/texture.h"
#include "render/window.h"
#include "sound/sound.h"
#include "ui/config.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"
#include "world/map.h"

namespace {

constexpr float SCENE_NEAR = 0.1f;
constexpr float SCENE_FAR_MARGIN = 192.0f; // far plane beyond the render distance
constexpr float SCENE_TOOL_BLOCK = 0.3f;   // after a sprint or switch the tools stay blocked

// The 12 edges of a unit cube as line pairs.
constexpr int16_t outline_edges[24][3] = {
    {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 0},
    {0, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 1}, {1, 1, 1}, {0, 1, 1}, {0, 1, 1}, {0, 1, 0},
    {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}, {0, 0, 1}, {0, 1, 1},
};

bool map_loading() { return network_map_loading == 1; }

float now() { return static_cast<float>(window_time()); }

void draw_outline(int x, int y, int z) {
    int16_t v[24][3];
    for (int i = 0; i < 24; i++) {
        v[i][0] = static_cast<int16_t>(x + outline_edges[i][0]);
        v[i][1] = static_cast<int16_t>(y + outline_edges[i][1]);
        v[i][2] = static_cast<int16_t>(z + outline_edges[i][2]);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_SHORT, 0, v);
    glDrawArrays(GL_LINES, 0, 24);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// The empty block in front of the aimed face, when building there is allowed by height and reach.
const BlockHit* build_target() {
    const BlockHit* b = camera_hit_block(CAMERA_RAY_EMPTY);
    return tool_build_reach(b, camera_x, camera_y, camera_z) ? b : nullptr;
}

void block_outline(const Player& p) {
    const BlockHit* b = build_target();
    if (!b)
        return;
    matrix_upload();
    glColor3f(1.0f, 0.0f, 0.0f);
    glLineWidth(1.0f);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    Point points[64];
    int count = 1;
    points[0] = {b->x, b->y, b->z};
    if (ui_conn.blockline_active && (p.fire & PLAYER_FIRE_SECONDARY)) {
        PacketBlock s =
            packet_block_to_wire({ui_conn.blockline_start[0], ui_conn.blockline_start[1], ui_conn.blockline_start[2]});
        PacketBlock e = packet_block_to_wire({b->x, b->y, b->z});
        count = map_cube_line(s.x, s.y, s.z, e.x, e.y, e.z, points);
        for (int i = 0; i < count; i++) {
            PacketBlock c = packet_block_to_client({points[i].x, points[i].y, points[i].z});
            points[i] = {c.x, c.y, c.z};
        }
    }
    // Last point first; points the remaining blocks can fill turn white and stay white.
    for (int i = count - 1; i >= 0; i--) {
        if (i + 1 <= game_conn.local_player_blocks)
            glColor3f(1.0f, 1.0f, 1.0f);
        draw_outline(points[i].x, points[i].y, points[i].z);
    }
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
}

void first_person_model(Player& p) {
    if (now() - p.gun_block_time < SCENE_TOOL_BLOCK) {
        p.tool_time = now();
        if (p.fire & PLAYER_FIRE_PRIMARY)
            p.primary_time = now();
        p.fire &= static_cast<uint8_t>(~PLAYER_FIRE_SECONDARY);
        return;
    }
    if (!hud_active->render_localplayer)
        return;
    float eye_y = p.eye.y;
    p.eye.y = game_conn.local_player_eye_height;
    if (camera_mode == CAMERA_MODE_FIRSTPERSON)
        glDepthRange(0.0, 0.05);
    matrix_select(matrix_projection);
    matrix_push();
    matrix_translate(0.0f, -0.25f, 0.0f);
    matrix_upload_p();
    matrix_select(matrix_model);
    if (player_render_fn)
        player_render_fn(&p, game_conn.local_player_id, nullptr, 1);
    matrix_select(matrix_projection);
    matrix_pop();
    matrix_upload_p();
    matrix_select(matrix_model);
    glDepthRange(0.0, 1.0);
    p.eye.y = eye_y;
}

void world_steps(float dt) {
    // A replay's world runs at its speed and stands still while paused; the camera
    // flies on the wall clock.
    const float world_dt = dt * replay_world_rate();
    glEnable(GL_DEPTH_TEST);
    glDepthRange(0.0, 1.0);
    chunk_update_all(camera_x, camera_z, settings.greedy_meshing == 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    Player& p = players[game_conn.local_player_id];
    const bool crouch_key =
        camera_mode == CAMERA_MODE_FIRSTPERSON && chat_input_mode == 0 && window_key_down(CONFIG_ACTION_CROUCH);
    sound_player_events(local_player_move(&p, dt, crouch_key), game_conn.local_player_id);

    matrix_select(matrix_projection);
    matrix_identity();
    matrix_perspective(camera_fov_current(), static_cast<float>(settings.xres) / static_cast<float>(settings.yres),
                       SCENE_NEAR, settings.render_distance + SCENE_FAR_MARGIN);
    matrix_upload_p();
    matrix_select(matrix_view);
    matrix_identity();
    camera_update(dt, input_local_player());
    matrix_select(matrix_model);
    matrix_identity();
    matrix_upload();
    // Directional, given in eye space with the view in force: a world-space light.
    const float light[4] = {0.0f, -1.0f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    camera_extract_frustum();

    if (map_loading())
        return;

    glx_enable_sphericalfog(settings.render_distance, camera_x, camera_z);
    world_render();
    grenade_update(world_dt);
    tracer_update(world_dt, now());

    local_player_act(&p, dt, now(), camera_mode == CAMERA_MODE_FIRSTPERSON, ui_conn.selection_menu != 0);
    if (p.tool == PLAYER_TOOL_BLOCK && !(p.keys & PLAYER_KEY_SPRINT) && camera_mode == CAMERA_MODE_FIRSTPERSON)
        block_outline(p);
    first_person_model(p);

    matrix_upload();
    player_update(world_dt, sound_player_events);
    matrix_upload();
    map_collapsing_render(world_dt);
    matrix_upload();

    // Inside a solid block everything after the world would be hidden.
    // The camera may follow a player the server put anywhere.
    if (map_get(num_trunc(camera_x), num_trunc(camera_y), num_trunc(camera_z)) != MAP_EMPTY)
        glClear(GL_DEPTH_BUFFER_BIT);
    glx_disable_sphericalfog();
}

// A model at a wire position (z down), lit by the map around it.
void draw_object(Kv6Model* model, uint8_t team, PacketVec3 wire) {
    float y = 64.0f - wire.z;
    matrix_push();
    matrix_translate(wire.x, y, wire.y);
    kv6_calclight(num_trunc(wire.x), num_trunc(y), num_trunc(wire.y)); // the server's position: anywhere
    matrix_upload();
    kv6_render(model, team);
    matrix_pop();
}

// Intel and command posts; only a server's game state places them.
void draw_objectives() {
    if (!network_connected && !replay.active)
        return;
    if (gamestate.mode == PACKET_MODE_CTF) {
        // Objects whose position is not finite or lies outside the map are not placed.
        for (uint8_t t = 0; t < 2; t++)
            if (!(gamestate.ctf.intel_flags & (1 << t)) && gamestate_object_placed(gamestate.ctf.intel[t].position))
                draw_object(&model_intel, t, gamestate.ctf.intel[t].position);
        for (uint8_t t = 0; t < 2; t++)
            if (gamestate_object_placed(gamestate.ctf.base[t]))
                draw_object(&model_cp, t, gamestate.ctf.base[t]);
    } else if (gamestate.mode == PACKET_MODE_TC) {
        for (int i = 0; i < gamestate.tc.territory_count && i < PACKET_TERRITORY_MAX; i++) {
            uint8_t team = gamestate.tc.territory[i].team;
            if (gamestate_object_placed(gamestate.tc.territory[i].position))
                draw_object(&model_cp, team > 2 ? 2 : team, gamestate.tc.territory[i].position);
        }
    }
}

} // namespace

void world_render() {
    glShadeModel(GL_FLAT);
    matrix_upload();
    chunk_draw_visible(camera_x, camera_z, settings.render_distance, camera_cube_in_frustum);
    // Models get the default half-bright light unless placed on the map.
    kv6_calclight(-1, -1, -1);
    matrix_upload();
    particle_render();
    tracer_render();
    map_damage_render();
    matrix_upload();
    draw_objectives();
}

void frame_render(float dt) {
    if (map_loading())
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    else
        glClearColor(fog_color[0], fog_color[1], fog_color[2], 1.0f);

    if (hud_active->render_world)
        world_steps(dt);

    if (hud_active->render_3D)
        hud_active->render_3D();

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_MULTISAMPLE);
    matrix_screen(static_cast<float>(settings.xres), static_cast<float>(settings.yres));
    if (hud_active->render_2D)
        hud_active->render_2D(settings.xres * 0.00125f, settings.yres * 0.0016666667f);
    if (settings.multisamples)
        glEnable(GL_MULTISAMPLE);
}
