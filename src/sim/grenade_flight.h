#pragma once
// A grenade's flight through the voxel store in the wire frame (z down): gravity
// and bounces. The client's grenades and the practice server's fuse both fly with it.

#include "base/vec3.h"
#include "world/map.h"

// The grenades' solid test at a whole wire-frame block: x and y wrap once, above the
// map is empty, layer 63 reads as 62, below the map is solid.
bool grenade_solid(MapView map, int x, int y, int z);
// One step of dt seconds; velocity in blocks per 1/32 s, wire frame. Returns 0 for
// no contact, 1 for a quiet bounce, 2 for a bounce loud enough for a sound.
int grenade_flight_step(MapView map, Vec3f* position, Vec3f* velocity, float dt);
