/*
 * Sizes and places boxes, and tests them against a ray or the voxel map. A box is held only as its
 * two corners, so extents are derived when needed. The terrain test first narrows the box to a
 * clamped range of voxels, then compares each candidate exactly, stopping at the first solid one.
 */
#include "sim/aabb.h"

#include <algorithm>
#include <cmath>

#include "world/map.h"

void aabb_set_size(AABB* box, float x, float y, float z) {
    box->max_x = box->min_x + x;
    box->max_y = box->min_y + y;
    box->max_z = box->min_z + z;
}

void aabb_set_center(AABB* box, float x, float y, float z) {
    // The extents must be read before the corners are overwritten.
    float sx = box->max_x - box->min_x;
    float sy = box->max_y - box->min_y;
    float sz = box->max_z - box->min_z;
    box->min_x = x - sx / 2;
    box->min_y = y - sy / 2;
    box->min_z = z - sz / 2;
    box->max_x = box->min_x + sx;
    box->max_y = box->min_y + sy;
    box->max_z = box->min_z + sz;
}

// Intersects the t intervals in which the ray lies between each pair of faces. Origin -1 and
// direction 2 against 0..1 give t 0.5 to 1 on that axis.
bool aabb_intersection_ray(const AABB* box, const Ray* ray) {
    const float mins[3] = {box->min_x, box->min_y, box->min_z};
    const float maxs[3] = {box->max_x, box->max_y, box->max_z};
    const float origin[3] = {ray->origin_x, ray->origin_y, ray->origin_z};
    const float dir[3] = {ray->direction_x, ray->direction_y, ray->direction_z};
    float enter = -INFINITY;
    float exit = INFINITY;
    for (int a = 0; a < 3; a++) {
        float t1, t2;
        if (dir[a] == 0.0f) {
            // Parallel to the slab: inside it for every t, or never.
            if (origin[a] < mins[a] || origin[a] > maxs[a])
                return false;
            continue;
        }
        t1 = (mins[a] - origin[a]) / dir[a];
        t2 = (maxs[a] - origin[a]) / dir[a];
        if (t1 > t2)
            std::swap(t1, t2);
        enter = std::max(enter, t1);
        exit = std::min(exit, t2);
    }
    // The strict comparison rejects a ray that only grazes an edge and a box wholly behind the
    // origin.
    return enter <= exit && std::max(enter, 0.0f) < exit;
}

// Float to a grid index clamped into [lo, hi]; NaN goes to lo.
static int grid_clamp(float v, int lo, int hi) {
    // The negated test also catches NaN, and limiting before the cast keeps it defined.
    if (!(v > lo))
        return lo;
    if (!(v < hi))
        return hi;
    return static_cast<int>(v);
}

bool aabb_intersection_terrain(MapView map, const AABB* box, int min_height) {
    auto range = [](float lo_f, float hi_f, int size, int* lo, int* hi) {
        // Widened by one voxel for touching faces: 3.0 to 5.0 gives 2 up to but excluding 6.
        int fl = grid_clamp(std::floor(lo_f), -2, size + 2);
        int ce = grid_clamp(std::ceil(hi_f), -2, size + 2);
        *lo = fl <= 1 ? 0 : fl - 1;
        *hi = ce <= -1 ? 0 : ce + 1;
        *lo = std::clamp(*lo, 0, size);
        *hi = std::clamp(*hi, 0, size);
    };
    int x0, x1, z0, z1, y0, y1;
    range(box->min_x, box->max_x, map_size_x, &x0, &x1);
    range(box->min_z, box->max_z, map_size_z, &z0, &z1);
    range(box->min_y, box->max_y, map_size_y, &y0, &y1);
    // Replaces the lower bound from range so that min_height also counts.
    y0 = std::clamp(std::max(grid_clamp(std::floor(box->min_y), -2, map_size_y + 2) - 1, min_height), 0, map_size_y);

    for (int i = x0; i < x1; i++) {
        if (!(box->min_x <= i + 1 && i <= box->max_x))
            continue;
        for (int j = z0; j < z1; j++) {
            if (!(box->min_z <= j + 1 && j <= box->max_z))
                continue;
            for (int k = y0; k < y1; k++) {
                if (box->min_y <= k + 1 && k <= box->max_y && map_view_get(map, i, k, j) != MAP_EMPTY)
                    return true;
            }
        }
    }
    return false;
}
