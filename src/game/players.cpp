/*
 * Holds the shared player table and connection state, and walks the table once per frame. The walk
 * runs the spade of each connected player, then for everyone but the local player plays remote
 * shots, smooths the facing, moves the body and draws it with the camera ray tested against its
 * parts. The nearest figure crossed becomes the crosshair target, left in the camera's target
 * variables.
 */
#include "game/players.h"

#include <cmath>
#include <cstring>

#include "base/clock.h"
#include "game/camera.h"
#include "game/tool.h"
#include "game/weapon.h"
#include "sim/aabb.h"
#include "world/map.h"

std::array<Player, PLAYERS_MAX> players;
GameConnection game_conn;

PlayerRenderFn player_render_fn = nullptr;

void players_init() {
    for (Player& p : players) {
        player_reset(&p);
        p.score = 0;
    }
}

void players_reset_connection() {
    players_init();
    game_conn = {};
    // Comes last: it reads the weapon in the local slot and writes the counts into game_conn,
    // which the assignment above would wipe.
    weapon_refill(); // the magazine of a fresh start
}

void player_update(float dt, PlayerEventSink on_events) {
    // -1 stands for no target; camera_target_player keeps its old value then.
    camera_target_part = -1;
    float best = 1024.0f;
    const Vec3f d = camera_direction();
    const Ray ray = {camera_x, camera_y, camera_z, d.x, d.y, d.z};
    const float now = static_cast<float>(window_time());
    for (int i = 0; i < PLAYERS_MAX; i++) {
        Player* p = &players[i];
        if (!p->connected)
            continue;
        tool_spade(p, i, now);
        if (i == game_conn.local_player_id)
            continue;
        weapon_remote_shot(p, i, now);
        p->orientation_smooth = player_smooth_orientation(p->orientation_smooth, p->orientation, dt);
        const unsigned events = player_move(map_store_view(), p, dt);
        if (events && on_events)
            on_events(events, i);
        // A figure outside the view is neither drawn nor tested, so it cannot become the target.
        if (!player_render_fn || !camera_cube_in_frustum(p->position.x, p->position.y, p->position.z, 1.0f, 2.0f))
            continue;
        const int parts = player_render_fn(p, i, &ray, 1);
        const float dx = camera_x - p->position.x;
        const float dy = camera_y - p->position.y;
        const float dz = camera_z - p->position.z;
        const float dist2 = dx * dx + dy * dy + dz * dz;
        if (parts && dist2 < best * best) {
            camera_target_player = i;
            // Later entries override earlier ones: arms, legs, torso, head.
            if (parts & CAMERA_PART_ARMS)
                camera_target_part = 2;
            if (parts & CAMERA_PART_LEGS)
                camera_target_part = 3;
            if (parts & CAMERA_PART_TORSO)
                camera_target_part = 0;
            if (parts & CAMERA_PART_HEAD)
                camera_target_part = 1;
            best = std::sqrt(dist2);
        }
    }
}
