/*
 * Replaces or resets the map's state; both paths drop the damage marks and pending physics work,
 * which describe old voxels.
 */
#include "render/world.h"

#include "render/chunk.h"
#include "render/map_collapsing.h"
#include "render/particle.h"
#include "world/map.h"
#include "world/map_physics.h"
#include "world/map_vxl.h"

bool world_load_vxl(std::span<const uint8_t> data) {
    // Returning before any clearing leaves the old map's marks and work intact.
    if (!map_vxl_load(data, map_colors))
        return false;
    map_damaged_voxels = {};
    map_physics_work = {}; // searches of the old map's removals mean nothing here
    chunk_rebuild_all();
    return true;
}

void world_reset_map() {
    map_collapsing_reset();
    particles = {};
    map_damaged_voxels = {};
    map_physics_work = {};
}
