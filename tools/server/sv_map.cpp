#include "sv_map.h"

#include <cstdio>
#include <libdeflate.h>
#include <unordered_set>

#include "base/fatal.h"
#include "mapgen.h"
#include "sv_log.h"
#include "world/map.h"
#include "world/map_vxl.h"

static size_t wire_index(int x, int y, int z) {
    return map_index(x, 63 - z, y); // wire (x, y, z) is map (x, 63 - z, y)
}

void sv_map_clear(SvMap* map) {
    map->colors.assign(static_cast<size_t>(map_size_x) * map_size_y * map_size_z, MAP_EMPTY);
    map->dirty = true;
    map->reload = true;
}

bool sv_map_inside(int x, int y, int z) {
    return x >= 0 && y >= 0 && z >= 0 && x < map_size_x && y < map_size_z && z < map_size_y;
}

MapView sv_map_view(const SvMap* map) { return MapView{map->colors.data()}; }

bool sv_map_usable(const SvMap* map) {
    return map->colors.size() == static_cast<size_t>(map_size_x) * map_size_y * map_size_z;
}

uint32_t sv_map_get(const SvMap* map, int x, int y, int z) {
    return sv_map_inside(x, y, z) ? map->colors[wire_index(x, y, z)] : MAP_EMPTY;
}

void sv_map_set(SvMap* map, int x, int y, int z, uint32_t color) {
    if (!sv_map_inside(x, y, z))
        return;
    map->colors[wire_index(x, y, z)] = color;
    map->dirty = true;
    if (map->reload)
        return;
    if (map->changes.size() >= SV_MAP_CHANGES_MAX) {
        map->changes.clear();
        map->reload = true;
        return;
    }
    map->changes.push_back(static_cast<uint32_t>(x + map_size_x * y));
}

int sv_map_top(const SvMap* map, int x, int y) {
    for (int z = 0; z < map_size_y; z++)
        if (sv_map_get(map, x, y, z) != MAP_EMPTY)
            return z;
    return map_size_y;
}

namespace {

constexpr int GROUND_Z = 62;             // wire z from which a voxel counts as ground
constexpr size_t SEARCH_LIMIT = 1 << 16; // a piece this big is taken as grounded

struct Voxel {
    int x, y, z;
};

// Depth-first from a solid voxel, downwards first: true when it reaches the ground
// (or the search grows too big). piece receives every voxel looked at.
bool grounded(const SvMap* map, Voxel start, std::vector<Voxel>* piece) {
    std::unordered_set<size_t> seen = {wire_index(start.x, start.y, start.z)};
    std::vector<Voxel> stack = {start};
    piece->clear();
    while (!stack.empty()) {
        Voxel v = stack.back();
        stack.pop_back();
        piece->push_back(v);
        if (v.z >= GROUND_Z || piece->size() >= SEARCH_LIMIT)
            return true;
        // Pushed last, popped first: below, then the sides, then above.
        const Voxel next[6] = {{v.x, v.y, v.z - 1}, {v.x + 1, v.y, v.z}, {v.x - 1, v.y, v.z},
                               {v.x, v.y + 1, v.z}, {v.x, v.y - 1, v.z}, {v.x, v.y, v.z + 1}};
        for (const Voxel& n : next)
            if (sv_map_get(map, n.x, n.y, n.z) != MAP_EMPTY && seen.insert(wire_index(n.x, n.y, n.z)).second)
                stack.push_back(n);
    }
    return false;
}

} // namespace

int sv_map_drop_floating(SvMap* map, int x, int y, int z) {
    int removed = 0;
    std::vector<Voxel> piece;
    const Voxel next[6] = {{x + 1, y, z}, {x - 1, y, z}, {x, y + 1, z}, {x, y - 1, z}, {x, y, z + 1}, {x, y, z - 1}};
    for (const Voxel& n : next) {
        if (sv_map_get(map, n.x, n.y, n.z) == MAP_EMPTY || grounded(map, n, &piece))
            continue;
        for (const Voxel& v : piece)
            sv_map_set(map, v.x, v.y, v.z, MAP_EMPTY);
        removed += static_cast<int>(piece.size());
    }
    return removed;
}

bool sv_map_load_vxl(SvMap* map, std::span<const uint8_t> vxl) {
    std::vector<uint32_t> decoded(static_cast<size_t>(map_size_x) * map_size_y * map_size_z, MAP_EMPTY);
    if (!map_vxl_decode(vxl, decoded.data()))
        return false;
    map->colors = std::move(decoded);
    map->dirty = true;
    map->reload = true;
    return true;
}

void sv_map_generate(SvMap* map, uint32_t seed) {
    map->colors = mapgen_generate(seed);
    map->dirty = true;
    map->reload = true;
}

void sv_map_stream(SvMap* map) {
    if (!map->dirty && !map->zlib.empty())
        return;
    std::vector<uint8_t> vxl;
    if (!mapgen_vxl_encode(map->colors.data(), vxl)) {
        // Only a column dug through to its bottom can fail; the last stream stays in use.
        sv_log("map: cannot encode the changed map; clients get the previous one");
        return;
    }
    map->crc = libdeflate_crc32(0, vxl.data(), vxl.size());
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    CHECK_ALLOCATION(c);
    map->zlib.resize(libdeflate_zlib_compress_bound(c, vxl.size()));
    size_t n = libdeflate_zlib_compress(c, vxl.data(), vxl.size(), map->zlib.data(), map->zlib.size());
    libdeflate_free_compressor(c);
    map->zlib.resize(n);
    map->dirty = false;
}
