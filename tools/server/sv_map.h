#pragma once
// The server's copy of the world: a voxel array in the client's map layout, the
// wire-frame accessors the game rules use, and the zlib stream sent to clients.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "world/map.h"
#include "world/map_physics.h"

struct SvMap {
    std::vector<uint32_t> colors; // map_index layout, MAP_EMPTY for air
    std::string name;             // sent in PacketMapStart
    // The stream of the last encoding; rebuilt after the map changed.
    bool dirty = true;
    std::vector<uint8_t> zlib;
    uint32_t crc = 0; // CRC-32 of the uncompressed VXL bytes
    // Columns (x + 512 * y) written since a reader last emptied the list, for the bots'
    // path planner; past SV_MAP_CHANGES_MAX the list stops and `reload` says so.
    std::vector<uint32_t> changes;
    bool reload = true; // the whole map changed (or too much of it to list)
    // The searches for pieces cut off from the ground that wait for a tick's budget;
    // a fresh value with each new map.
    MapPhysicsWork physics;
};

constexpr size_t SV_MAP_CHANGES_MAX = 1 << 16;

// The map as the shared physics (movement, grenade flight) reads it. Only while the
// colours are the whole map (sv_map_usable) and unchanged in size.
MapView sv_map_view(const SvMap* map);
// Whether colors holds the whole map (a failed load may leave it empty).
bool sv_map_usable(const SvMap* map);
// All air (colors sized for the whole map).
void sv_map_clear(SvMap* map);
// Decodes a VXL stream; false (map unchanged) when it is malformed.
bool sv_map_load_vxl(SvMap* map, std::span<const uint8_t> vxl);
// Fills the map with the deterministic generator.
void sv_map_generate(SvMap* map, uint32_t seed);
// Voxel at wire (x, y, z) (z down); MAP_EMPTY outside.
uint32_t sv_map_get(const SvMap* map, int x, int y, int z);
// Writes a voxel at wire (x, y, z); outside: ignored. Marks the stream stale.
void sv_map_set(SvMap* map, int x, int y, int z, uint32_t color);
// True when the wire block lies inside the map.
bool sv_map_inside(int x, int y, int z);
// Wire z of the highest solid voxel of column (x, y); 64 for an empty column.
int sv_map_top(const SvMap* map, int x, int y);
// After the voxel at wire (x, y, z) was cleared: removes every piece next to it that no
// longer reaches the ground, by the clients' own block physics (a piece too large to
// fall stays), at once while the tick's budget lasts, else in sv_map_physics_tick.
// Returns the number of voxels removed now.
int sv_map_drop_floating(SvMap* map, int x, int y, int z);
// Once a tick: the searches that waited, within a fresh budget. Returns the voxels removed.
int sv_map_physics_tick(SvMap* map);
// Makes map->zlib and map->crc current (VXL encode, then zlib at level 6).
void sv_map_stream(SvMap* map);
