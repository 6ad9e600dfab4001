/*
 * Places the viewpoint each frame and answers what a ray from an eye meets. camera_update hands
 * control to the controller of camera_mode, which writes the camera position, camera_velocity and
 * the view matrix; yaw and pitch are shared globals that camera_apply keeps in range. The frustum
 * planes come from the current matrices, so they must be extracted after camera_update and before
 * camera_cube_in_frustum is asked. Hit tests build on camera_raycast, a walk through the voxel
 * grid, and camera_hit weighs its block against the players by squared distance.
 */
#include "game/camera.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "game/chat.h"
#include "game/local_player.h"
#include "render/matrix.h"
#include "render/window.h"
#include "sim/aabb.h"
#include "world/map.h"

uint8_t camera_mode = CAMERA_MODE_FREE;
float camera_x = 256.0f, camera_y = 60.0f, camera_z = 256.0f;
float camera_rot_x = 2.04f;
float camera_rot_y = 1.79f;
float camera_fov = 70.0f;
float camera_speed = 32.0f;
float camera_size = 0.8f;
float camera_height = 0.8f;
Vec3f camera_velocity = {0.0f, 0.0f, 0.0f};
int camera_follow = 0;
float frustum[6][4];

int camera_target_player = -1;
int camera_target_part = -1;

namespace {

constexpr float RAY_LENGTH = 128.0f;  // blocks a block ray walks
constexpr float HIT_CONE = 0.785375f; // players further off the ray (radians) are never tested
constexpr float FIGURE_REACH =
    4.0f; // every part lies within this of the position: 3 of the eye, which a climb lifts by 1
constexpr float FOLLOW_DISTANCE = 5.0f; // follow camera distance in open space
constexpr float FOLLOW_PROBE = 0.4f;    // box edge of the follow camera probes
// The 100 probes of camera_follow_distance at this step reach 4.95, just short of FOLLOW_DISTANCE,
// so changing either constant means changing that count.
constexpr float FOLLOW_STEP = 0.05f;

// The free camera's own velocity, blocks per frame.
Vec3f free_velocity = {0.0f, 0.0f, 0.0f};

// Holds the last result of camera_raycast; the next ray that hits overwrites it, so a caller must
// use or copy the values first.
BlockHit block_hit;

bool box_touches(float x, float y, float z, float sx, float sy, float sz) {
    AABB box = {0, 0, 0, 0, 0, 0};
    aabb_set_size(&box, sx, sy, sz);
    aabb_set_center(&box, x, y, z);
    return aabb_intersection_terrain(map_store_view(), &box, 0);
}

void look_along(Vec3f d) {
    matrix_look_at(camera_x, camera_y, camera_z, camera_x + d.x, camera_y + d.y, camera_z + d.z, 0.0, 1.0, 0.0);
}

// Yaw and pitch play no part here. The translation is the camera position negated, so the two must
// change together or rays and picture would start from different places.
void camera_overview() {
    camera_x = 256.0f;
    camera_y = 125.0f;
    camera_z = 256.0f;
    camera_velocity = {0.0f, 0.0f, 0.0f};
    matrix_rotate(90.0f, 1.0f, 0.0f, 0.0f);
    matrix_translate(-256.0f, -125.0f, -256.0f);
}

void camera_firstperson(float dt, const LocalPlayerInput& in) {
    Player* p = &players[game_conn.local_player_id];
    const float now = static_cast<float>(window_time());
    const Vec3f d = camera_direction();
    p->connected = 1;
    p->alive = 1;
    local_player_sample(p, in, now);

    camera_x = p->eye.x;
    camera_y = p->eye.y + player_eye_height(p);
    camera_z = p->eye.z;

    // The record's view lags the camera slightly; it is what others see and what is sent.
    Vec3f s = player_smooth_orientation(p->orientation_smooth, d, dt);
    p->orientation_smooth = s;
    const float len = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    p->orientation = {s.x / len, s.y / len, s.z / len};

    camera_velocity = p->velocity;
    look_along(d);
}

void camera_free(float dt) {
    const Vec3f d = camera_direction();
    Vec3f dir = {0.0f, 0.0f, 0.0f};
    if (chat_input_mode == 0) {
        if (window_key_down(CONFIG_ACTION_MOVE_FORWARD))
            dir = d;
        else if (window_key_down(CONFIG_ACTION_MOVE_BACKWARD))
            dir = {-d.x, -d.y, -d.z};
        if (window_key_down(CONFIG_ACTION_MOVE_LEFT)) {
            // A quarter turn added to the yaw points left: at yaw 0 the view runs along +z and
            // left is +x. Pitch is left out, so strafing stays level.
            dir.x += std::sin(camera_rot_x + 1.57f);
            dir.z += std::cos(camera_rot_x + 1.57f);
        } else if (window_key_down(CONFIG_ACTION_MOVE_RIGHT)) {
            dir.x += std::sin(camera_rot_x - 1.57f);
            dir.z += std::cos(camera_rot_x - 1.57f);
        }
        if (window_key_down(CONFIG_ACTION_JUMP))
            dir.y += 1.0f;
        else if (window_key_down(CONFIG_ACTION_CROUCH))
            dir.y -= 1.0f;
    }
    camera_free_step(dir, dt);
    look_along(d);
}

void camera_followed() {
    const Player* local = &players[game_conn.local_player_id];
    camera_follow = ((camera_follow % PLAYERS_MAX) + PLAYERS_MAX) % PLAYERS_MAX;
    // The search starts at the present id, so a target that is still watchable is kept. When
    // nobody qualifies, two full rounds end on the starting id again.
    for (int k = 0; k < 2 * PLAYERS_MAX; k++) {
        const Player* c = &players[camera_follow];
        const bool watchable = c->connected && (local->team == PLAYER_TEAM_SPECTATOR ? c->team != PLAYER_TEAM_SPECTATOR
                                                                                     : c->team == local->team);
        if (watchable)
            break;
        camera_follow = (camera_follow + 1) % PLAYERS_MAX;
    }
    const Player* f = &players[camera_follow];
    const Vec3f t = {f->position.x, f->position.y + (f->alive ? 0.0f : 1.0f), f->position.z};
    const Vec3f d = camera_direction();
    const float distance = camera_follow_distance(t, d);
    camera_x = t.x - d.x * distance;
    camera_y = t.y - d.y * distance;
    camera_z = t.z - d.z * distance;
    camera_velocity = f->velocity;
    matrix_look_at(camera_x, camera_y, camera_z, t.x, t.y, t.z, 0.0, 1.0, 0.0);
}

// Block index of a coordinate; the caller has checked it is finite and small.
int block_of(float v) { return static_cast<int>(std::floor(v)); }

// Converting a NaN or an out-of-range float to int is undefined. With origin and direction below
// 1e6 the ray's end stays under 1e6 + 128e6 = 129 million, which fits an int.
bool ray_usable(float v) { return std::isfinite(v) && std::fabs(v) < 1e6f; }

} // namespace

Vec3f camera_direction() {
    return {std::sin(camera_rot_y) * std::sin(camera_rot_x), std::cos(camera_rot_y),
            std::sin(camera_rot_y) * std::cos(camera_rot_x)};
}

void camera_apply() {
    // The pitch stops short of straight up and straight down, where the direction would be
    // parallel to the up vector of the look-at and leave it no sideways axis.
    if (camera_rot_y < 0.005f)
        camera_rot_y = 0.005f;
    if (camera_rot_y > 3.14f)
        camera_rot_y = 3.14f;
    // The turn is taken off only once, so a single change must stay below a full turn: 6.383
    // becomes 0.1, but 13 would still be out of range.
    if (camera_rot_x > 6.283f)
        camera_rot_x -= 6.283f;
    if (camera_rot_x < 0.0f)
        camera_rot_x += 6.283f;
}

float camera_fov_current() {
    const Player* p = &players[game_conn.local_player_id];
    const bool aiming = camera_mode == CAMERA_MODE_FIRSTPERSON && p->tool == PLAYER_TOOL_GUN &&
                        (p->fire & PLAYER_FIRE_SECONDARY) && !(p->keys & PLAYER_KEY_SPRINT);
    if (!aiming)
        return camera_fov;
    // Halves the tangent of the half angle, then scales the arc by camera_fov: for 70 degrees, tan
    // 35 = 0.70, halved 0.35, atan 0.337, and 2 * 70 * 0.337 is about 47.
    return 2.0f * camera_fov * std::atan(0.5f * std::tan(camera_fov * 0.008726389f));
}

void camera_free_step(Vec3f dir, float dt) {
    const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    Vec3f& v = free_velocity;
    if (len > 0.0f) {
        // Scaled to length one, then to this frame's share: 32 blocks per second at dt 1/60 gives
        // 0.53 blocks, diagonal or not. With dir zero the old velocity carries on.
        const float k = dt * camera_speed / len;
        v = {dir.x * k, dir.y * k, dir.z * k};
    }
    // The base is the share left after a second, whatever the frame rate: 0.25 percent, or about
    // 90 percent per frame at 60 frames per second.
    const float glide = std::pow(0.0025f, dt);
    if (std::fabs(v.x) < 1.0f)
        v.x *= glide;
    if (std::fabs(v.y) < 1.0f)
        v.y *= glide;
    if (std::fabs(v.z) < 1.0f)
        v.z *= glide;

    const float sx = camera_size, sy = camera_height, sz = camera_size;
    const float x = camera_x, y = camera_y, z = camera_z;
    // The axes are tried in the order x, y, z, each test including the moves already allowed. An
    // axis that would hit is zeroed alone, so the camera slides along a wall instead of sticking
    // to it.
    if (x + v.x < 0.0f || x + v.x > map_size_x || box_touches(x + v.x, y, z, sx, sy, sz))
        v.x = 0.0f;
    if (y + v.y < 0.0f || box_touches(x + v.x, y + v.y, z, sx, sy, sz))
        v.y = 0.0f; // no ceiling: the free camera may rise without limit
    if (!(z + v.z >= 0.0f && z + v.z <= map_size_z) || box_touches(x + v.x, y + v.y, z + v.z, sx, sy, sz))
        v.z = 0.0f;

    camera_x += v.x;
    camera_y += v.y;
    camera_z += v.z;
    camera_velocity = v;
}

float camera_follow_distance(Vec3f t, Vec3f d) {
    bool have_back = false, have_front = false;
    float back = 0.0f, front = 0.0f;
    // Probes both ways from the target: along -d for the first box that touches terrain, along d
    // for the first that is free. A wall first touched at r = 2.0 gives 1.9, the 0.1 keeping the
    // camera off it.
    for (int k = 0; k < 100 && !(have_back && have_front); k++) {
        const float r = FOLLOW_STEP * k;
        if (!have_back &&
            box_touches(t.x - d.x * r, t.y - d.y * r, t.z - d.z * r, FOLLOW_PROBE, FOLLOW_PROBE, FOLLOW_PROBE)) {
            have_back = true;
            back = std::fmax(r - 0.1f, 0.0f);
        }
        if (!have_front &&
            !box_touches(t.x + d.x * r, t.y + d.y * r, t.z + d.z * r, FOLLOW_PROBE, FOLLOW_PROBE, FOLLOW_PROBE)) {
            have_front = true;
            front = std::fmax(r - 0.1f, 0.0f);
        }
    }
    if (!have_back)
        return FOLLOW_DISTANCE;
    // A first touch at r up to 0.1 makes back 0 and counts as the target being inside. The
    // negative result then puts the caller's t - d * distance ahead of the target: first free at
    // 1.0 gives -0.9.
    if (back > 0.0f)
        return back;
    // The target itself is inside something: look from in front of it.
    return have_front ? -front : -FOLLOW_DISTANCE;
}

void camera_update(float dt, const LocalPlayerInput& in) {
    switch (camera_mode) {
    case CAMERA_MODE_OVERVIEW:
        camera_overview();
        break;
    case CAMERA_MODE_FIRSTPERSON:
        camera_firstperson(dt, in);
        break;
    case CAMERA_MODE_FREE:
        camera_free(dt);
        break;
    case CAMERA_MODE_FOLLOW:
        camera_followed();
        break;
    default:
        break;
    }
}

void camera_extract_frustum() {
    float pv[16], m[16];
    // Multiplying a point by m gives clip coordinates, where a visible point has x, y and z
    // between -w and w. Each bound becomes one plane from the fourth row and another: w - x > 0 is
    // r3 - r0.
    matrix_product(matrix_projection, matrix_view, pv);
    matrix_product(pv, matrix_model, m);
    auto row = [&m](int r, int c) { return m[c * 4 + r]; };
    // r3 - r0, r3 + r0, r3 + r1, r3 - r1, r3 - r2, r3 + r2
    const int axis[6] = {0, 0, 1, 1, 2, 2};
    const float sign[6] = {-1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f};
    for (int i = 0; i < 6; i++) {
        float len2 = 0.0f;
        for (int c = 0; c < 4; c++) {
            frustum[i][c] = row(3, c) + sign[i] * row(axis[i], c);
            if (c < 3)
                len2 += frustum[i][c] * frustum[i][c];
        }
        const float len = std::sqrt(len2);
        if (len > 0.0f) {
            for (int c = 0; c < 4; c++)
                frustum[i][c] /= len;
        }
    }
}

int camera_cube_in_frustum(float x, float y, float z, float s, float h) {
    // The two lower points on the z + s side sit at y, not y - s.
    const float pts[8][3] = {
        {x - s, y - s, z - s}, {x + s, y - s, z - s}, {x - s, y, z + s},     {x + s, y, z + s},
        {x - s, y + h, z - s}, {x + s, y + h, z - s}, {x - s, y + h, z + s}, {x + s, y + h, z + s},
    };
    bool all_inside = true;
    for (const float* pl : frustum) {
        int inside = 0;
        for (const auto& q : pts) {
            if (pl[0] * q[0] + pl[1] * q[1] + pl[2] * q[2] + pl[3] > 0.0f)
                inside++;
        }
        // All eight points behind one plane prove the box is outside. The reverse doesn't hold: a
        // box near a corner of the frustum can be outside without any single plane rejecting it,
        // and then counts as partly inside.
        if (inside == 0)
            return 0;
        if (inside != 8)
            all_inside = false;
    }
    return all_inside ? 2 : 1;
}

const BlockHit* camera_raycast(int mode, float ox, float oy, float oz, float dx, float dy, float dz) {
    if (!ray_usable(ox) || !ray_usable(oy) || !ray_usable(oz) || !ray_usable(dx) || !ray_usable(dy) || !ray_usable(dz))
        return nullptr;
    float Dx = RAY_LENGTH * dx, Dy = RAY_LENGTH * dy, Dz = RAY_LENGTH * dz;
    int x = block_of(ox), y = block_of(oy), z = block_of(oz);
    const int end_x = block_of(ox + Dx), end_y = block_of(oy + Dy), end_z = block_of(oz + Dz);
    const int sx = end_x > x ? 1 : (end_x < x ? -1 : 0);
    const int sy = end_y > y ? 1 : (end_y < y ? -1 : 0);
    const int sz = end_z > z ? 1 : (end_z < z ? -1 : 0);
    // A component too small to move the origin would zero the error products.
    if (ox + Dx == ox)
        Dx = 1.0f;
    if (oy + Dy == oy)
        Dy = 1.0f;
    if (oz + Dz == oz)
        Dz = 1.0f;
    // Distances to the next boundary, all scaled by Dx * Dy * Dz so they compare directly.
    double ex = ((sx > 0 ? x + 1 : x) - ox) * static_cast<double>(Dy) * Dz;
    double ey = ((sy > 0 ? y + 1 : y) - oy) * static_cast<double>(Dx) * Dz;
    double ez = ((sz > 0 ? z + 1 : z) - oz) * static_cast<double>(Dx) * Dy;
    const double step_ex = sx * static_cast<double>(Dy) * Dz;
    const double step_ey = sy * static_cast<double>(Dx) * Dz;
    const double step_ez = sz * static_cast<double>(Dx) * Dy;

    int px = x, py = y, pz = z;
    // Past this many steps the walk has overshot its end block and can never meet it.
    const int max_steps = std::abs(end_x - x) + std::abs(end_y - y) + std::abs(end_z - z);
    for (int steps = 0;; steps++) {
        if (x < 0 || x >= map_size_x || z < 0 || z >= map_size_z || y < 0)
            return nullptr;
        // Above the map and not heading down: only empty blocks lie ahead.
        if (y >= map_size_y && sy >= 0)
            return nullptr;
        const bool solid = map_get(x, y, z) != MAP_EMPTY;
        if (mode == CAMERA_RAY_EMPTY) {
            // A hit needs a step from an empty block into a solid one, so a ray starting inside
            // solid ground walks on until it has come out. Both halves of the result name the
            // empty block.
            if (solid && map_get(px, py, pz) == MAP_EMPTY) {
                block_hit = {px, py, pz, px, py, pz};
                return &block_hit;
            }
        } else if (solid) {
            block_hit = {x, y, z, px, py, pz};
            return &block_hit;
        }
        if ((x == end_x && y == end_y && z == end_z) || steps >= max_steps)
            return nullptr;
        px = x;
        py = y;
        pz = z;
        // Compared unrounded: when a direction lies almost in an axis plane the
        // products are far below 1, and rounded ties would walk one axis only.
        const double ax = std::fabs(ex), ay = std::fabs(ey), az = std::fabs(ez);
        if (sx != 0 && (sy == 0 || ax < ay) && (sz == 0 || ax < az)) {
            x += sx;
            ex += step_ex;
        } else if (sy != 0 && (sz == 0 || ay < az)) {
            y += sy;
            ey += step_ey;
        } else {
            // sz can't be 0 here: the branches above would have taken x or y, and with no axis
            // moving the end-block test has already returned. Ties go to the later axis.
            z += sz;
            ez += step_ez;
        }
    }
}

const BlockHit* camera_hit_block(int mode) {
    const Vec3f d = camera_direction();
    return camera_raycast(mode, camera_x, camera_y, camera_z, d.x, d.y, d.z);
}

void camera_hit(Hit* hit, int ignore, float x, float y, float z, float dx, float dy, float dz, float range) {
    hit->type = CAMERA_HIT_NONE;
    hit->distance = FLT_MAX;
    const float range2 = range * range;

    const BlockHit* b = camera_raycast(CAMERA_RAY_SOLID, x, y, z, dx, dy, dz);
    if (b && b->y >= 2) {
        const float hx = b->x - x, hy = b->y - y, hz = b->z - z;
        // Range limits only the horizontal distance to the block's corner, but the stored distance
        // is the full squared one, the measure a player has to beat.
        if (hx * hx + hz * hz <= range2) {
            hit->type = CAMERA_HIT_BLOCK;
            hit->x = static_cast<float>(b->x);
            hit->y = static_cast<float>(b->y);
            hit->z = static_cast<float>(b->z);
            hit->prev_x = b->prev_x;
            hit->prev_y = b->prev_y;
            hit->prev_z = b->prev_z;
            hit->distance = hx * hx + hy * hy + hz * hz;
        }
    }

    const Ray ray = {x, y, z, dx, dy, dz};
    const float dlen = std::sqrt(dx * dx + dy * dy + dz * dz);
    int best = -1;
    uint8_t best_parts = 0;
    float best_distance = FLT_MAX;
    for (int i = 0; i < PLAYERS_MAX; i++) {
        Player* p = &players[i];
        if (!p->connected || !p->alive || i == ignore)
            continue;
        const float px = p->position.x - x, py = p->position.y - y, pz = p->position.z - z;
        const float horizontal2 = px * px + pz * pz;
        if (!(horizontal2 < range2))
            continue;
        const float plen = std::sqrt(px * px + py * py + pz * pz);
        if (!(plen > 0.0f && dlen > 0.0f))
            continue;
        // Rounding can push the cosine just past 1, where acos returns NaN and a player dead ahead
        // would be skipped; the clamp prevents that.
        const float cosine = std::fmax(-1.0f, std::fmin(1.0f, (px * dx + py * dy + pz * dz) / (plen * dlen)));
        if (!(std::acos(cosine) < HIT_CONE))
            continue;
        // A ray that passes farther than the figure's reach from the player crosses no part:
        // skip the part-by-part test (the costly bit of every shot).
        const float along = (px * dx + py * dy + pz * dz) / dlen;
        // Pythagoras on the squared distance and the length along the ray: a player 10 away with 8
        // of it along the ray is passed at 6, and 36 > 16 skips him.
        const float miss2 = plen * plen - (along > 0.0f ? along * along : 0.0f);
        if (miss2 > FIGURE_REACH * FIGURE_REACH)
            continue;
        const int parts = player_render_fn ? player_render_fn(p, i, &ray, 0) : 0;
        if (parts && horizontal2 < best_distance) {
            best = i;
            best_parts = static_cast<uint8_t>(parts);
            best_distance = plen * plen;
        }
    }
    if (best >= 0 && best_distance <= range2 && best_distance < hit->distance) {
        hit->type = CAMERA_HIT_PLAYER;
        hit->x = players[best].position.x;
        hit->y = players[best].position.y;
        hit->z = players[best].position.z;
        hit->player = static_cast<uint8_t>(best);
        hit->parts = best_parts;
        hit->distance = best_distance;
    }
}

void camera_hit_fromplayer(Hit* hit, int id, float range) {
    const Player* p = &players[id & (PLAYERS_MAX - 1)];
    const Vec3f d = (id == game_conn.local_player_id) ? camera_direction() : p->orientation;
    camera_hit(hit, id, p->eye.x, p->eye.y + player_eye_height(p), p->eye.z, d.x, d.y, d.z, range);
}
