#pragma once
// The voxel store: one dense array of colours for the whole 512 x 64 x 512 world,
// one read-write lock per column, the sunlight and voxel-line queries, the
// overview image and the short-lived damage marks.

#include <pthread.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

// Map frame: x, z horizontal, y up (0 = bottom). Never changed at run time.
inline constexpr int32_t map_size_x = 512;
inline constexpr int32_t map_size_y = 64;
inline constexpr int32_t map_size_z = 512;

// An empty voxel; a solid one is 0x00BBGGRR (bytes R, G, B, 0 in memory).
inline constexpr uint32_t MAP_EMPTY = 0xFFFFFFFFu;
inline constexpr int MAP_DAMAGE_SLOTS = 8;
inline constexpr float MAP_DAMAGE_LIFETIME = 10.0f; // seconds a mark lives after its last hit

// Entry of (x, y, z) is x + map_size_x * (z + map_size_z * y): layers bottom to top,
// each row-major in z, so one column's voxels lie 1 MiB apart.
extern uint32_t* map_colors;
// A column's read-write lock in 4 bytes instead of a pthread lock's 56 (there are
// 262,144): the number of readers, or -1 while the main thread writes. It is held
// for one column's reads or one write, so a waiter spins (and then yields).
struct MapColumnLock {
    std::atomic<int32_t> state{0};
};
void map_column_read_lock(MapColumnLock* lock);
void map_column_read_unlock(MapColumnLock* lock);
void map_column_write_lock(MapColumnLock* lock);
void map_column_write_unlock(MapColumnLock* lock);

// Column (x, z) has lock x + map_size_x * z. The main thread is the only writer.
// The lock order is written once, in render/chunk.h.
extern MapColumnLock* map_locks;
// The whole store at once: every reader off the main thread holds it shared for one
// batch of reads (a chunk's copy, an overview refresh), before any column lock, and
// a whole-map load holds it exclusively in place of the 262,144 column write locks.
// Writers go first, so a load waits only for the batches under way.
extern pthread_rwlock_t map_store_gate;
// Holds map_store_gate shared for its lifetime.
struct MapStoreRead {
    MapStoreRead() { pthread_rwlock_rdlock(&map_store_gate); }
    ~MapStoreRead() { pthread_rwlock_unlock(&map_store_gate); }
    MapStoreRead(const MapStoreRead&) = delete;
    MapStoreRead& operator=(const MapStoreRead&) = delete;
};
// Overview image, R G B A per column (x, z) at x + map_size_x * z; starts opaque white.
// Written by the chunk workers under chunk_minimap_lock.
extern uint8_t* map_minimap;

// Implicit voxels of a VXL map, 0xRRGGBB, index 0 at the top of the map.
extern const std::array<uint32_t, 9> map_dirt_colors;

struct Point {
    int32_t x, y, z;
};

struct MapDamagedVoxel {
    int32_t x, y, z; // map frame
    int8_t damage;   // 0 ... 100
    float time;      // window_time of the last hit
};
extern std::array<MapDamagedVoxel, MAP_DAMAGE_SLOTS> map_damaged_voxels;

// Allocates map_colors (all empty) and map_minimap (all white) once, at start-up; fatal on failure.
void map_init();
// Allocates and initialises map_locks once (idempotent); called by chunk_init before any map access.
void map_locks_init();

inline MapColumnLock* map_column_lock(int x, int z) { return &map_locks[x + map_size_x * z]; }
inline size_t map_index(int x, int y, int z) {
    return static_cast<size_t>(x) + static_cast<size_t>(map_size_x) * (z + static_cast<size_t>(map_size_z) * y);
}
inline bool map_inside(int x, int y, int z) {
    return x >= 0 && y >= 0 && z >= 0 && x < map_size_x && y < map_size_y && z < map_size_z;
}

// The voxels that block physics, movement, boxes and grenade flight work on: a whole
// map's colours in map_index layout, either the client's store (map_store_view) or the
// practice server's own copy.
struct MapView {
    const uint32_t* colors; // map_size_x * map_size_y * map_size_z entries
};
// Colour of a voxel of the view; MAP_EMPTY outside the map. Takes no lock.
inline uint32_t map_view_get(MapView map, int x, int y, int z) {
    return map_inside(x, y, z) ? map.colors[map_index(x, y, z)] : MAP_EMPTY;
}

// The client's store as a view, read without the column locks: only for the main
// thread, the store's only writer, whose reads race with nothing.
MapView map_store_view();

// Colour of a voxel; MAP_EMPTY outside the map (no wrap-around). Takes the column's read lock.
uint32_t map_get(int x, int y, int z);
// Writes under the column's write lock, then marks the chunks that show the voxel.
// Outside the map: ignored. Main thread only.
void map_set(int x, int y, int z, uint32_t color);
// Called by map_set after each write, with the voxel's position; the chunk
// system installs it so that the store needs to know nothing of meshes.
extern void (*map_set_hook)(int x, int y, int z);
// Sunlight factor in 37/127 ... 1.0 from the nine voxels on the diagonal rising towards -z.
float map_sunblock(int x, int y, int z);
// Face-connected voxel walk in the wire frame (z down); stores up to 64 points into points
// (may be null: only counts) and returns how many (1 ... 64).
int map_cube_line(int x1, int y1, int z1, int x2, int y2, int z2, Point* points);

// Records a hit on a voxel and returns its damage after it (caller compares with 100).
int map_damage(int x, int y, int z, int amount);
// The same with an explicit clock (window_time seconds).
int map_damage_at(int x, int y, int z, int amount, float now);
// Draws the damage marks with the world's view matrix in force. Needs the GL context.
// Draws the live damage marks (the drawing side, render/damage_draw.cpp).
void map_damage_render();
