#include "game/tracer.h"

#include <algorithm>
#include <cmath>

#include "game/camera.h"
#include "game/effects.h"
#include "game/game_map.h"

namespace {

constexpr float TRACER_HEAD_START = 0.25f; // of the vector, so the streak leaves the muzzle
constexpr float RAY_WALK = 128.0f;         // camera_raycast walks this many direction lengths
constexpr int LOWEST_HIT_HEIGHT = 2;       // the water layers stop no shot, nor its tracer

// Whether a block lies on the segment from (x, y, z) along the unit vector u for length blocks.
bool segment_hits_block(const Tracer& t, float ux, float uy, float uz, float length) {
    const float k = length / RAY_WALK;
    const BlockHit* b = camera_raycast(CAMERA_RAY_SOLID, t.x, t.y, t.z, ux * k, uy * k, uz * k);
    return b && b->y >= LOWEST_HIT_HEIGHT;
}

} // namespace

void tracer_init() {
    game_map.tracers = {};
    game_map.tracer_first_free = 0;
}

Vec3f tracer_pvelocity(Vec3f d, const Player* p) {
    return {d.x * 8.0f + p->velocity.x, d.y * 8.0f + p->velocity.y, d.z * 8.0f + p->velocity.z};
}

void tracer_add(uint8_t type, float x, float y, float z, float dx, float dy, float dz, float now) {
    // From the hint first; a slot freed from outside (the pool is public) is found by the wrap.
    for (int n = 0; n < TRACER_SLOTS; n++) {
        const int i = (game_map.tracer_first_free + n) % TRACER_SLOTS;
        Tracer& t = game_map.tracers[i];
        if (t.alive)
            continue;
        game_map.tracer_first_free = i + 1;
        t.x = x + dx * TRACER_HEAD_START;
        t.y = y + dy * TRACER_HEAD_START;
        t.z = z + dz * TRACER_HEAD_START;
        t.dx = dx;
        t.dy = dy;
        t.dz = dz;
        t.type = type;
        t.created = now;
        t.alive = 1;
        return;
    }
}

void tracer_update(float dt, float now) {
    const float step = TRACER_SPEED * dt;
    for (int i = 0; i < TRACER_SLOTS; i++) {
        Tracer& t = game_map.tracers[i];
        if (!t.alive)
            continue;
        if (now - t.created > TRACER_LIFETIME) {
            t.alive = 0;
            game_map.tracer_first_free = std::min(game_map.tracer_first_free, i);
            continue;
        }
        const float length = std::sqrt(t.dx * t.dx + t.dy * t.dy + t.dz * t.dz);
        // Players do not stop a tracer, so only the blocks on this frame's path count.
        if (length > 0.0f && step > 0.0f &&
            segment_hits_block(t, t.dx / length, t.dy / length, t.dz / length, step * length)) {
            effects_sound(EFFECTS_IMPACT, EFFECTS_WORLD, t.x, t.y, t.z);
            t.alive = 0;
            game_map.tracer_first_free = std::min(game_map.tracer_first_free, i);
            continue;
        }
        t.x += t.dx * step;
        t.y += t.dy * step;
        t.z += t.dz * step;
    }
}

int tracer_count() {
    int n = 0;
    for (const Tracer& t : game_map.tracers)
        n += t.alive;
    return n;
}
