// The movement physics of one player, in the wire frame: clipping against the
// voxel store, walking, jumping, crouching, falling and wading. Needs no GL, so
// the practice server moves its bots with it too.
#include "sim/player.h"

#include <cmath>
#include <cstring>

#include "base/clock.h"
#include "proto/packets.h"
#include "sim/aabb.h"
#include "world/map.h"

namespace {

// Body extents in the wire frame (z down), measured from the position.
constexpr float BODY_OFFSET_STANDING = 0.9f; // position to the middle of the body
constexpr float BODY_OFFSET_CROUCHING = 0.45f;
constexpr float BODY_SPAN_STANDING = 1.35f; // first height tested by the clip move
constexpr float BODY_SPAN_CROUCHING = 0.9f;
constexpr float CLIMB_GLIDE = 0.25f; // seconds the view takes to follow a climb

constexpr float STEP_INTERVAL_WALK = 0.5f;
constexpr float STEP_INTERVAL_SPRINT = 0.3846154f;

bool crouching(const Player* p) { return (p->keys & PLAYER_KEY_CROUCH) != 0; }
bool sprinting(const Player* p) { return (p->keys & PLAYER_KEY_SPRINT) != 0; }

// Truncates toward zero; values that no voxel index can hold become -1 (outside).
int voxel_index(float v) {
    if (!(v > -1.0f && v < 1048576.0f))
        return -1;
    return static_cast<int>(v);
}

// Two points at the same height on one side of the body, for the clip move.
bool pair_free(MapView map, float x1, float y1, float x2, float y2, float z) {
    return !player_clip_test(map, x1, y1, z) && !player_clip_test(map, x2, y2, z);
}

// The four corners of the body at height z (wire frame), all empty.
bool corners_free(MapView map, float px, float py, float z) {
    const float w = PLAYER_HALF_WIDTH;
    return pair_free(map, px - w, py - w, px - w, py + w, z) && pair_free(map, px + w, py - w, px + w, py + w, z);
}

// Tests the heights from top down to bottom (0.9 apart) on one side of the body.
bool side_free(MapView map, float x1, float y1, float x2, float y2, float nz, float top, float bottom) {
    for (float z = top; z >= bottom; z -= 0.9f) {
        if (!pair_free(map, x1, y1, x2, y2, nz + z))
            return false;
    }
    return true;
}

// Collision of one step against the voxels; p, v and o in the wire frame.
// Returns true when the step climbed a block.
bool clip_move(MapView map, Player* p, Vec3f* pos, Vec3f* vel, Vec3f o, float dt, float now) {
    const float s = 32.0f * dt;
    const float w = PLAYER_HALF_WIDTH;
    const bool crouch = crouching(p);
    const bool can_climb = !crouch && o.z < 0.5f && !sprinting(p);
    const float offset = crouch ? BODY_OFFSET_CROUCHING : BODY_OFFSET_STANDING;
    float m = crouch ? BODY_SPAN_CROUCHING : BODY_SPAN_STANDING;

    float nx = pos->x + vel->x * s;
    float ny = pos->y + vel->y * s;
    float nz = pos->z + offset;
    bool climb = false;

    float fx = vel->x < 0.0f ? -w : w;
    if (side_free(map, nx + fx, pos->y - w, nx + fx, pos->y + w, nz, m, -1.36f)) {
        pos->x = nx;
    } else if (can_climb && side_free(map, nx + fx, pos->y - w, nx + fx, pos->y + w, nz, 0.35f, -2.36f)) {
        pos->x = nx;
        climb = true;
    } else {
        vel->x = 0.0f;
    }

    float fy = vel->y < 0.0f ? -w : w;
    if (side_free(map, pos->x - w, ny + fy, pos->x + w, ny + fy, nz, m, -1.36f)) {
        pos->y = ny;
    } else if (can_climb && !climb && side_free(map, pos->x - w, ny + fy, pos->x + w, ny + fy, nz, 0.35f, -2.36f)) {
        pos->y = ny;
        climb = true;
    } else if (!climb) {
        vel->y = 0.0f;
    }

    if (climb) {
        vel->x *= 0.5f;
        vel->y *= 0.5f;
        p->climb_time = now;
        nz -= 1.0f;
        m = -1.35f;
    } else {
        if (vel->z < 0.0f)
            m = -m;
        nz += vel->z * s;
    }

    p->airborne = 1;
    if (!corners_free(map, pos->x, pos->y, nz + m)) {
        if (vel->z >= 0.0f) {
            p->wade = pos->z > 61.0f;
            p->airborne = 0;
        }
        vel->z = 0.0f;
    } else {
        pos->z = nz - offset;
    }
    return climb;
}

// A dead body: falls in the client frame and bounces off whatever it meets.
void move_body(MapView map, Player* p, float dt) {
    p->velocity.y -= dt;
    const float s = 32.0f * dt;
    Vec3f t = {p->position.x + p->velocity.x * s, p->position.y + p->velocity.y * s, p->position.z + p->velocity.z * s};
    if (map_view_get(map, voxel_index(t.x), voxel_index(t.y), voxel_index(t.z)) == MAP_EMPTY) {
        p->position = t;
    } else {
        p->velocity.x *= 0.36f;
        p->velocity.y *= -0.36f;
        p->velocity.z *= 0.36f;
    }
}

} // namespace

Vec3f player_smooth_orientation(Vec3f smooth, Vec3f target, float dt) {
    const float a = std::pow(0.7f, 60.0f * dt);
    const float b = std::pow(0.3f, 60.0f * dt);
    Vec3f r = {a * smooth.x + b * target.x, a * smooth.y + b * target.y, a * smooth.z + b * target.z};
    // A long frame can leave almost nothing of either: keep a usable direction.
    if (!(r.x * r.x + r.y * r.y + r.z * r.z > 1e-12f))
        return target;
    return r;
}

void player_reset(Player* p) {
    p->velocity = {0.0f, 0.0f, 0.0f};
    p->connected = 0;
    p->alive = 0;
    p->tool = PLAYER_TOOL_GUN;
    p->block_red = 111;
    p->block_green = 111;
    p->block_blue = 111;
    p->jump = 0;
    p->airborne = 0;
    p->wade = 0;
    p->keys = 0;
    p->fire = 0;
}

void player_set_name(Player* p, std::string_view name) {
    size_t n = 0;
    while (n < name.size() && n < PLAYER_NAME_SIZE - 1 && name[n] != '\0')
        n++;
    std::memcpy(p->name, name.data(), n);
    p->name[n] = '\0';
}

float player_eye_height(const Player* p) { return crouching(p) ? PLAYER_EYE_CROUCHING : PLAYER_EYE_STANDING; }

bool player_clip_test(MapView map, float x, float y, float z) {
    if (!(x >= 0.0f && x < map_size_x && y >= 0.0f && y < map_size_z))
        return true;
    if (z < 0.0f)
        return false;
    if (!(z < map_size_y))
        return true;
    int k = static_cast<int>(z);
    if (k == map_size_y - 1)
        k = map_size_y - 2; // the bottom layer is water: feet sink into it
    return map_view_get(map, static_cast<int>(x), map_size_y - 1 - k, static_cast<int>(y)) != MAP_EMPTY;
}

unsigned player_move_at(MapView map, Player* p, float dt, float now) {
    if (!p->alive) {
        move_body(map, p, dt);
        return 0;
    }
    unsigned events = 0;
    Vec3f pos = packet_position_to_wire(p->position);
    Vec3f vel = packet_direction_to_wire(p->velocity);
    Vec3f o = packet_direction_to_wire(p->orientation);
    const uint8_t keys = p->keys;

    if (p->jump) {
        events |= p->wade ? PLAYER_EVENT_WATERJUMP : PLAYER_EVENT_JUMP;
        p->jump = 0;
        vel.z = -0.36f;
    }

    float f = dt;
    if (p->airborne)
        f *= 0.1f;
    else if (keys & PLAYER_KEY_CROUCH)
        f *= 0.3f;
    else if (((p->fire & PLAYER_FIRE_SECONDARY) && p->tool == PLAYER_TOOL_GUN) || (keys & PLAYER_KEY_SNEAK))
        f *= 0.5f;
    else if (keys & PLAYER_KEY_SPRINT)
        f *= 1.3f;

    if ((keys & (PLAYER_KEY_FORWARD | PLAYER_KEY_BACKWARD)) && (keys & (PLAYER_KEY_LEFT | PLAYER_KEY_RIGHT)))
        f *= 0.70710677f;

    // Forward uses the whole view vector (looking up or down walks slower);
    // strafing uses its horizontal unit vector, absent when looking straight up or down.
    if (keys & PLAYER_KEY_FORWARD) {
        vel.x += o.x * f;
        vel.y += o.y * f;
    } else if (keys & PLAYER_KEY_BACKWARD) {
        vel.x -= o.x * f;
        vel.y -= o.y * f;
    }
    const float h = std::sqrt(o.x * o.x + o.y * o.y);
    if (h > 0.0f) {
        if (keys & PLAYER_KEY_LEFT) {
            vel.x += o.y / h * f;
            vel.y -= o.x / h * f;
        } else if (keys & PLAYER_KEY_RIGHT) {
            vel.x -= o.y / h * f;
            vel.y += o.x / h * f;
        }
    }

    vel.z = (vel.z + dt) / (dt + 1.0f);

    float d;
    if (p->wade)
        d = 6.0f * dt + 1.0f;
    else if (!p->airborne)
        d = 4.0f * dt + 1.0f;
    else
        d = dt + 1.0f;
    vel.x /= d;
    vel.y /= d;

    const float vz0 = vel.z;
    if (clip_move(map, p, &pos, &vel, o, dt, now))
        events |= PLAYER_EVENT_CLIMB;

    if (vz0 > 0.24f && vel.z == 0.0f) {
        vel.x *= 0.5f;
        vel.y *= 0.5f;
        if (vz0 > 0.58f)
            events |= PLAYER_EVENT_FALLHURT;
        else
            events |= p->wade ? PLAYER_EVENT_WATERLAND : PLAYER_EVENT_LAND;
    }

    Vec3f eye = pos;
    if (p->climb_time - now > -CLIMB_GLIDE && !crouching(p))
        eye.z += (p->climb_time - now + CLIMB_GLIDE) * 4.0f;

    p->position = packet_position_to_client(pos);
    p->eye = packet_position_to_client(eye);
    p->velocity = packet_direction_to_client(vel);

    if (keys & (PLAYER_KEY_FORWARD | PLAYER_KEY_BACKWARD | PLAYER_KEY_LEFT | PLAYER_KEY_RIGHT)) {
        const float interval = sprinting(p) ? STEP_INTERVAL_SPRINT : STEP_INTERVAL_WALK;
        const float vx = p->velocity.x;
        const float vz = p->velocity.z;
        if (now - p->step_sound_time > interval && vx * vx + vz * vz > 0.015625f && !p->airborne) {
            events |= PLAYER_EVENT_FOOTSTEP;
            p->step_sound_time = now;
        }
        if (now - p->step_time > interval) {
            p->step_time = now;
            p->step_phase ^= 1;
        }
    }
    return events;
}

unsigned player_move(MapView map, Player* p, float dt) {
    return player_move_at(map, p, dt, static_cast<float>(window_time()));
}

bool player_corners_free(MapView map, float px, float py, float z) { return corners_free(map, px, py, z); }

void player_crouch(Player* p) {
    if (!(p->keys & PLAYER_KEY_CROUCH) && !p->airborne) {
        p->position.y -= PLAYER_CROUCH_DROP;
        p->eye.y -= PLAYER_CROUCH_DROP;
    }
    p->keys |= PLAYER_KEY_CROUCH;
}

int player_uncrouch(MapView map, Player* p) {
    const Vec3f pos = packet_position_to_wire(p->position);
    if (p->airborne && corners_free(map, pos.x, pos.y, pos.z + 2.25f))
        return 1; // the legs simply extend downwards
    if (corners_free(map, pos.x, pos.y, pos.z - 1.35f)) {
        p->position.y += PLAYER_CROUCH_DROP;
        p->eye.y += PLAYER_CROUCH_DROP;
        return 1;
    }
    return 0;
}
