#pragma once
// Tracers: the fixed pool of bullet and pellet streaks, each flying along its
// shot for half a second and stopping with an impact sound at the first block.
// Purely visual; hits are decided by the shots. Drawing is in tracer_draw.cpp.

#include <array>
#include <cstdint>

#include "game/players.h"

constexpr int TRACER_SLOTS = 1280;
constexpr float TRACER_LIFETIME = 0.5f; // seconds
constexpr float TRACER_SPEED = 32.0f;   // direction units per second

struct Tracer {
    float x, y, z;    // client frame
    float dx, dy, dz; // moves by direction x 32 per second
    uint8_t type;     // weapon: 0 rifle, 1 SMG, 2 shotgun
    float created;    // window_time
    uint8_t alive;
};

// Empties the pool (game_map's tracers). Once at start-up.
void tracer_init();
// A shot direction as a tracer vector: direction x 8 plus the shooter's velocity.
Vec3f tracer_pvelocity(Vec3f d, const Player* p);
// Takes the first free slot (none free: dropped), starting a quarter of the vector ahead.
void tracer_add(uint8_t type, float x, float y, float z, float dx, float dy, float dz, float now);
// Ages and moves every tracer by one frame of dt seconds; one at a block dies there with the impact sound.
void tracer_update(float dt, float now);
// Number of tracers alive.
int tracer_count();
// Draws every live tracer with its weapon's model; the model matrix current and identity.
void tracer_render();
