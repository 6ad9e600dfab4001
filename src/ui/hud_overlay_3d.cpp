// The in-game overlay's models in front of the world: the tool bar after a
// tool switch, the figures and guns of the team and weapon menus, and the
// objective carried or stood at. Eye space: view and model are identity.
#include <GL/gl.h>

#include <cstring>

#include "game/camera.h"
#include "game/player_draw.h"
#include "game/players.h"
#include "game/weapon.h"
#include "net/network_map.h"
#include "net/read.h"
#include "render/kv6.h"
#include "render/matrix.h"
#include "render/window.h"
#include "ui/config.h"
#include "ui/hud_ingame.h"
#include "ui/hud_overlay.h"

namespace {

constexpr float OVERLAY_DEPTH_FAR = 0.05f; // depth range kept for the overlay: in front of the world
constexpr float OVERLAY_NEAR = 0.1f;
constexpr float OVERLAY_FOV = 70.0f; // degrees: the menus' layout does not follow the view's setting
constexpr float OVERLAY_FAR_MARGIN = 192.0f;
constexpr int MENU_FIGURE_ID = 256; // no slot: the figures are nobody

// Draws a model with the middle of its voxel box at the current origin.
void model_centered(Kv6Model* m, uint8_t team) {
    matrix_push();
    matrix_translate((m->xpiv - m->xsiz / 2.0f) * m->scale, (m->zpiv - m->zsiz / 2.0f) * m->scale,
                     (m->ypiv - m->ysiz / 2.0f) * m->scale);
    matrix_upload();
    kv6_render(m, team);
    matrix_pop();
}

void draw_toolbar(Player& p, float now) {
    // Aiming stays off while the tools are on show.
    p.fire &= static_cast<uint8_t>(~PLAYER_FIRE_SECONDARY);
    Kv6Model* models[4] = {&model_spade, &model_block, player_gun_model(p.weapon), &model_grenade};
    // An empty magazine with rounds in reserve still shows the gun.
    const bool shown[4] = {true, game_conn.local_player_blocks > 0,
                           game_conn.local_player_ammo + game_conn.local_player_ammo_reserve > 0,
                           game_conn.local_player_grenades > 0};
    model_block.red = p.block_red / 255.0f;
    model_block.green = p.block_green / 255.0f;
    model_block.blue = p.block_blue / 255.0f;
    for (int i = 0; i < 4; i++) {
        if (!shown[i] || !models[i])
            continue;
        const bool held = p.tool == i;
        matrix_push();
        matrix_translate(-2.25f + 1.5f * i, held ? -2.0f : -1.5f, -6.0f);
        matrix_rotate(now * 57.4f, 0.0f, 1.0f, 0.0f);
        if (held)
            matrix_scale(1.5f);
        model_centered(models[i], p.team);
        matrix_pop();
    }
}

void draw_team_figures() {
    if (!player_render_fn)
        return;
    const float x[2] = {-1.4f, 1.4f}, turn[2] = {-67.5f, -112.5f};
    for (int team = 0; team < 2; team++) {
        Player figure = {};
        figure.alive = 1;
        figure.team = static_cast<uint8_t>(team);
        figure.orientation = figure.orientation_smooth = {1.0f, 0.0f, 0.0f};
        matrix_push();
        matrix_translate(x[team], -2.0f, -3.0f);
        matrix_rotate(turn[team], 0.0f, 1.0f, 0.0f);
        matrix_upload();
        player_render_fn(&figure, MENU_FIGURE_ID, nullptr, 1);
        matrix_pop();
    }
}

void draw_weapon_choice(float now) {
    Kv6Model* models[3] = {&model_semi, &model_smg, &model_shotgun};
    for (int i = 0; i < 3; i++) {
        matrix_push();
        matrix_translate(-1.5f + 1.5f * i, -1.25f, -3.25f);
        matrix_rotate(now * 90.0f, 0.0f, 1.0f, 0.0f);
        model_centered(models[i], PLAYER_TEAM_SPECTATOR);
        matrix_pop();
    }
}

// The objective model for the local player, or null; team gets its colour.
Kv6Model* objective(const Player& p, uint8_t* team) {
    if (gamestate.mode == 1) {
        const int n =
            gamestate.tc.territory_count < PACKET_TERRITORY_MAX ? gamestate.tc.territory_count : PACKET_TERRITORY_MAX;
        for (int i = 0; i < n; i++) {
            const PacketTerritory& t = gamestate.tc.territory[i];
            const Vec3f c = packet_position_to_client(t.position);
            const float dx = c.x - p.position.x, dy = c.y - p.position.y, dz = c.z - p.position.z;
            if (dx * dx + dy * dy + dz * dz <= 400.0f) {
                *team = t.team > 2 ? 2 : t.team; // slot 2 keeps a neutral post black
                return &model_cp;
            }
        }
    } else if (gamestate.mode == 0) {
        for (uint8_t carried = 0; carried < 2; carried++)
            if (p.team == 1 - carried && (gamestate.ctf.intel_flags & (1 << carried)) &&
                gamestate.ctf.intel[carried].carrier == game_conn.local_player_id) {
                *team = carried;
                return &model_intel;
            }
    }
    return nullptr;
}

void draw_objective(const Player& p, float now) {
    uint8_t team = 0;
    Kv6Model* m = objective(p, &team);
    if (!m)
        return;
    glViewport(static_cast<int>(-0.4f * settings.xres), static_cast<int>(0.2f * settings.yres), settings.xres,
               settings.yres);
    matrix_push();
    matrix_translate(0.0f, -(m->zsiz / 2.0f + m->zpiv) * m->scale, -10.0f);
    matrix_rotate(now * 90.0f, 0.0f, 1.0f, 0.0f);
    model_centered(m, team);
    matrix_pop();
    glViewport(0, 0, settings.xres, settings.yres);
}

} // namespace

void hud_overlay_render3d() {
    if (network_map_loading)
        return;
    Player& p = players[game_conn.local_player_id];
    const bool toolbar = camera_mode == CAMERA_MODE_FIRSTPERSON && p.gun_lowered;
    const float now = static_cast<float>(window_time());
    uint8_t team;
    if (!toolbar && ui_conn.selection_menu == 0 && !objective(p, &team))
        return;

    // Saved by copy: the shared stack of 8 is left to the figures' joints.
    float saved[3][16];
    memcpy(saved[0], matrix_projection, sizeof saved[0]);
    memcpy(saved[1], matrix_view, sizeof saved[1]);
    memcpy(saved[2], matrix_model, sizeof saved[2]);
    float* const selected = matrix_current;
    glEnable(GL_DEPTH_TEST);
    glDepthRange(0.0, OVERLAY_DEPTH_FAR);
    matrix_select(matrix_projection);
    matrix_identity();
    matrix_perspective(OVERLAY_FOV, static_cast<float>(settings.xres) / static_cast<float>(settings.yres), OVERLAY_NEAR,
                       settings.render_distance + OVERLAY_FAR_MARGIN);
    matrix_upload_p();
    matrix_select(matrix_view);
    matrix_identity();
    matrix_select(matrix_model);
    matrix_identity();
    kv6_calclight(-1, -1, -1);

    if (toolbar)
        draw_toolbar(p, now);
    if (ui_conn.selection_menu == 1)
        draw_team_figures();
    else if (ui_conn.selection_menu == 2)
        draw_weapon_choice(now);
    draw_objective(p, now);

    memcpy(matrix_projection, saved[0], sizeof saved[0]);
    memcpy(matrix_view, saved[1], sizeof saved[1]);
    memcpy(matrix_model, saved[2], sizeof saved[2]);
    matrix_upload_p();
    matrix_upload();
    matrix_select(selected);
    glDepthRange(0.0, 1.0);
    glDisable(GL_DEPTH_TEST);
}
