#include "render/world.h"

#include "render/chunk.h"
#include "world/map.h"
#include "world/map_vxl.h"

bool world_load_vxl(std::span<const uint8_t> data) {
    if (!map_vxl_load(data, map_colors))
        return false;
    map_damaged_voxels = {};
    chunk_rebuild_all();
    return true;
}
