/*
 * Holds the voxel array in map layout and serves it in wire coordinates, where z points down.
 * Single writes go through sv_map_set, including those of block physics, so they mark the stream
 * stale and reach the change list. Replacing the whole map sets reload instead and discards
 * waiting physics searches. sv_map_stream encodes only on demand, so many edits cost one encoding.
 */
#include "sv_map.h"

#include <cstdio>
#include <libdeflate.h>

#include "base/fatal.h"
#include "mapgen.h"
#include "sv_log.h"
#include "world/map.h"
#include "world/map_vxl.h"

// Does no range check, so callers test sv_map_inside first. Wire (10, 20, 63) on the bottom layer
// is map (10, 0, 20).
static size_t wire_index(int x, int y, int z) {
    return map_index(x, 63 - z, y); // wire (x, y, z) is map (x, 63 - z, y)
}

void sv_map_clear(SvMap* map) {
    map->colors.assign(static_cast<size_t>(map_size_x) * map_size_y * map_size_z, MAP_EMPTY);
    map->dirty = true;
    map->reload = true;
    map->physics = {};
}

bool sv_map_inside(int x, int y, int z) {
    // The limits of y and z look swapped because wire z is the map's height and wire y its depth.
    return x >= 0 && y >= 0 && z >= 0 && x < map_size_x && y < map_size_z && z < map_size_y;
}

MapView sv_map_view(const SvMap* map) { return MapView{map->colors.data()}; }

bool sv_map_usable(const SvMap* map) {
    return map->colors.size() == static_cast<size_t>(map_size_x) * map_size_y * map_size_z;
}

uint32_t sv_map_get(const SvMap* map, int x, int y, int z) {
    // Only the coordinates are tested, so colors must already hold the whole map.
    return sv_map_inside(x, y, z) ? map->colors[wire_index(x, y, z)] : MAP_EMPTY;
}

void sv_map_set(SvMap* map, int x, int y, int z, uint32_t color) {
    if (!sv_map_inside(x, y, z))
        return;
    map->colors[wire_index(x, y, z)] = color;
    map->dirty = true;
    // A pending reload makes the reader take the whole map, so single columns need no listing.
    if (map->reload)
        return;
    if (map->changes.size() >= SV_MAP_CHANGES_MAX) {
        map->changes.clear();
        map->reload = true;
        return;
    }
    // One entry per write, so a column can appear repeatedly. Column (3, 2) is stored as 3 + 512 *
    // 2 = 1027.
    map->changes.push_back(static_cast<uint32_t>(x + map_size_x * y));
}

int sv_map_top(const SvMap* map, int x, int y) {
    for (int z = 0; z < map_size_y; z++)
        if (sv_map_get(map, x, y, z) != MAP_EMPTY)
            return z;
    return map_size_y;
}

namespace {

// Block physics works in the map frame: map (x, y, z) is wire (x, z, 63 - y).
MapEdit edit_of(SvMap* map) {
    // The view points into colors, so the edit is built anew for each call and must not outlive a
    // replacement of the array. The callback captures nothing and gets its map through owner; map
    // (5, 10, 7) is written at wire (5, 7, 53).
    return MapEdit{sv_map_view(map),
                   [](void* owner, int x, int y, int z, uint32_t color) {
                       sv_map_set(static_cast<SvMap*>(owner), x, z, map_size_y - 1 - y, color);
                   },
                   map, &map->physics, false};
}

} // namespace

int sv_map_drop_floating(SvMap* map, int x, int y, int z) {
    if (!sv_map_usable(map) || !sv_map_inside(x, y, z))
        return 0;
    return map_update_physics(edit_of(map), x, map_size_y - 1 - z, y);
}

int sv_map_physics_tick(SvMap* map) { return sv_map_usable(map) ? map_physics_frame(edit_of(map)) : 0; }

bool sv_map_load_vxl(SvMap* map, std::span<const uint8_t> vxl) {
    // Decoding goes to a separate array so that a malformed stream leaves the current map intact.
    std::vector<uint32_t> decoded(static_cast<size_t>(map_size_x) * map_size_y * map_size_z, MAP_EMPTY);
    if (!map_vxl_decode(vxl, decoded.data()))
        return false;
    map->colors = std::move(decoded);
    map->dirty = true;
    map->reload = true;
    map->physics = {};
    return true;
}

void sv_map_generate(SvMap* map, uint32_t seed) {
    map->colors = mapgen_generate(seed);
    map->dirty = true;
    map->reload = true;
    map->physics = {};
}

void sv_map_stream(SvMap* map) {
    if (!map->dirty && !map->zlib.empty())
        return;
    std::vector<uint8_t> vxl;
    if (!mapgen_vxl_encode(map->colors.data(), vxl)) {
        // Only a column dug through to its bottom can fail; the last stream stays in use.
        sv_log("map: cannot encode the changed map; clients get the previous one");
        // dirty stays set, so the next call tries again, while zlib and crc still belong to the
        // same older encoding.
        return;
    }
    map->crc = libdeflate_crc32(0, vxl.data(), vxl.size());
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    CHECK_ALLOCATION(c);
    // The bound covers the worst case, so compression cannot run out of room; the buffer is cut to
    // the real size afterwards.
    map->zlib.resize(libdeflate_zlib_compress_bound(c, vxl.size()));
    size_t n = libdeflate_zlib_compress(c, vxl.data(), vxl.size(), map->zlib.data(), map->zlib.size());
    libdeflate_free_compressor(c);
    map->zlib.resize(n);
    map->dirty = false;
}
