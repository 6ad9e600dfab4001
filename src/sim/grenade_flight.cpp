/*
 * Advances a grenade by one step and bounces it off solid blocks, keeping no state between calls.
 * grenade_flight_step applies gravity, tries the whole move and asks grenade_solid about the block
 * at its end point. A free block accepts the move; a solid one turns and damps the velocity.
 */
#include "sim/grenade_flight.h"

#include <cmath>

#include "world/map.h"

namespace {

constexpr float GRENADE_BOUNCE = 0.36f; // every component after a bounce
constexpr float GRENADE_LOUD = 0.1f;    // a bounce faster than this is heard

// Whole block of a coordinate; values far outside the map stay far outside.
int cell(float v) {
    // NaN also lands here, as the comparison is negated; the limits keep the cast to int defined.
    if (!(v > -1e6f))
        return -1000000;
    if (!(v < 1e6f))
        return 1000000;
    return static_cast<int>(std::floor(v));
}

} // namespace

bool grenade_solid(MapView map, int x, int y, int z) {
    if (x < 0)
        x += map_size_x;
    else if (x >= map_size_x)
        x -= map_size_x;
    if (y < 0)
        y += map_size_z;
    else if (y >= map_size_z)
        y -= map_size_z;
    if (z < 0)
        return false;
    if (z == 63)
        z = 62;
    else if (z > 63)
        return true;
    // Wire z counts down from the top, so layer 62 is height 1.
    return map_view_get(map, x, 63 - z, y) != MAP_EMPTY;
}

int grenade_flight_step(MapView map, Vec3f* position, Vec3f* velocity, float dt) {
    float pos[3] = {position->x, position->y, position->z};
    float vel[3] = {velocity->x, velocity->y, velocity->z};
    const float old[3] = {pos[0], pos[1], pos[2]};
    vel[2] += dt;
    const float s = 32.0f * dt;
    for (int a = 0; a < 3; a++)
        pos[a] += vel[a] * s;
    const int nx = cell(pos[0]), ny = cell(pos[1]), nz = cell(pos[2]);
    int result = 0;
    if (grenade_solid(map, nx, ny, nz)) {
        // Loudness is judged on the speed before damping, gravity included.
        result =
            (std::fabs(vel[0]) > GRENADE_LOUD || std::fabs(vel[1]) > GRENADE_LOUD || std::fabs(vel[2]) > GRENADE_LOUD)
                ? 2
                : 1;
        // Turn back along the axis the step crossed into the block.
        const int ox = cell(old[0]), oy = cell(old[1]), oz = cell(old[2]);
        // An axis turns if it alone changed block, or if undoing its change reaches a free block;
        // z is tried first, then x, then y.
        if (nz != oz && ((nx == ox && ny == oy) || !grenade_solid(map, nx, ny, oz)))
            vel[2] = -vel[2];
        else if (nx != ox && ((ny == oy && nz == oz) || !grenade_solid(map, ox, ny, nz)))
            vel[0] = -vel[0];
        else if (ny != oy && ((nx == ox && nz == oz) || !grenade_solid(map, nx, oy, nz)))
            vel[1] = -vel[1];
        // The blocked move is dropped entirely: a fall at 0.5 restarts from the old position at
        // -0.18.
        for (int a = 0; a < 3; a++) {
            pos[a] = old[a];
            vel[a] *= GRENADE_BOUNCE;
        }
    }
    *position = {pos[0], pos[1], pos[2]};
    *velocity = {vel[0], vel[1], vel[2]};
    return result;
}
