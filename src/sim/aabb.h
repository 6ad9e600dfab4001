#pragma once
// Axis-aligned boxes and rays in the client frame (y up, block units): the
// camera probes, debris bouncing and the ray test of the body parts.

#include "world/map.h"

struct AABB {
    float min_x, min_y, min_z;
    float max_x, max_y, max_z;
};

// Origin then direction; the direction need not be normalised and may have zeros.
struct Ray {
    float origin_x, origin_y, origin_z;
    float direction_x, direction_y, direction_z;
};

// max = min + size on each axis.
void aabb_set_size(AABB* box, float x, float y, float z);
// Moves the box, keeping its extents, so that its centre is (x, y, z).
void aabb_set_center(AABB* box, float x, float y, float z);
// True when the ray, for parameters t >= 0, passes through the inside of the box.
bool aabb_intersection_ray(const AABB* box, const Ray* ray);
// True when a solid map voxel at height min_height or above overlaps the box
// (touching faces count); voxels outside the map are never solid here.
bool aabb_intersection_terrain(MapView map, const AABB* box, int min_height);
