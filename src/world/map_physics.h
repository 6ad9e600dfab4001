#pragma once
// Block physics: the search that tells whether the piece next to a removed voxel
// still reaches the ground, the detach of a floating piece into one of the 32
// falling groups, and the pure parts of their flight and mesh. No GL here: the
// drawing is map_collapsing_render (render/map_collapsing.h).

#include <array>
#include <cstdint>
#include <vector>

#include "world/map.h"

inline constexpr int MAP_FALLING_GROUPS = 32;
// A search that lists more voxels than this stops and calls the piece held up: no
// falling group is ever larger, and no search walks the whole mass joined to the
// ground. So a piece of more voxels never falls, even when nothing holds it: it stays
// where it is, on the client and the practice server alike, until removals cut it
// into pieces small enough to be found.
inline constexpr int32_t MAP_PHYSICS_MAX_GROUP = 32768; // a 32 x 32 x 32 cube
// Voxels the searches (and detaches) of one frame may list before the searches still
// to do wait for the next frame; a search once begun ends, so a frame does at most
// this plus one search and one detach. About 4 ms of searching on the machines we test on.
inline constexpr int64_t MAP_PHYSICS_FRAME_BUDGET = 8 * int64_t{MAP_PHYSICS_MAX_GROUP};
// What a voxel detached into a falling group costs of the budget: emptying it, and in
// the group's first frame its share of the mesh, about 16 times the search's cost per
// voxel (7 ms for a 32 x 32 x 32 group). A map without groups pays 1.
inline constexpr int64_t MAP_PHYSICS_DETACH_COST = 16;

// One entry of a search's node list (map coordinates).
struct MapPhysicsNode {
    int32_t x, y, z;
    uint8_t expanded; // 1 once the search has looked at the neighbours
};

// One falling piece: a rigid body of coloured cubes that falls, turns and bounces.
struct FallingGroup {
    std::vector<MapPhysicsNode> voxels; // in search order
    std::vector<uint32_t> colors;       // 0x00BBGGRR, same order as voxels
    int32_t count;
    float velocity[3];      // voxels per 1/32 s
    float position[3];      // the point moved and tested against the map, and turned about
    float pivot[3];         // centroid at detach; mesh coordinates are relative to it
    float angle_x, angle_y; // degrees
    uint8_t used;
    uint8_t spin;     // bit 0: sense of the turn about x, bit 1 about y (1 = increasing)
    uint8_t has_mesh; // the drawing side built the mesh
};
extern std::array<FallingGroup, MAP_FALLING_GROUPS> map_falling_groups;

// Sounds this module asks for, as EventKind::BLOCK_FELL events (fell.bounce).
enum MapPhysicsSound : uint8_t { MAP_PHYSICS_SOUND_DEBRIS, MAP_PHYSICS_SOUND_BOUNCE };

// Block physics' bookkeeping for one map: the searches waiting for a frame's budget,
// and while one run of searches lasts (the map changes only by its own detaches), the
// voxels found held up, so that a later search of the run that meets one stops there.
struct MapPhysicsWork {
    std::vector<uint32_t> pending; // map_index of neighbours of emptied voxels still to search, oldest first
    size_t next = 0;               // first pending entry not yet searched
    std::vector<uint64_t> queued;  // one bit per map voxel: in pending (each voxel waits once)
    int64_t budget = MAP_PHYSICS_FRAME_BUDGET; // what this frame's searches may still list
    std::vector<uint64_t> held;                // one bit per map voxel, this run
    std::vector<uint32_t> held_list;           // the set bits, to clear them after the run
    int64_t listed = 0; // voxels listed by searches and detaches since the map began, for measuring
};
// The client's (its map lifetime: a fresh value with each map).
extern MapPhysicsWork map_physics_work;

// A map that block physics may change: its voxels, how its owner writes one (map
// frame, so that the owner's bookkeeping follows: chunks, change lists), its work,
// and whether a floating piece becomes a falling group (the client) or is only
// emptied (the practice server, which draws nothing).
struct MapEdit {
    MapView view;
    void (*set)(void* owner, int x, int y, int z, uint32_t color);
    void* owner;
    MapPhysicsWork* work;
    bool groups;
};
// The client's store: read as map_store_view, written through map_set, map_physics_work.
MapEdit map_store_edit();

// After a voxel of map was emptied: a search from each solid face neighbour, in the
// order +x, -x, +z, -z, below, above, at once while the frame's budget lasts, else
// in map_physics_frame. Returns the voxels emptied. One thread at a time (the
// client's: the main one).
int map_update_physics(const MapEdit& map, int x, int y, int z);
// Once a frame (the server: a tick): a fresh budget, then the waiting searches within
// it, oldest first. Returns the voxels emptied.
int map_physics_frame(const MapEdit& map);
// One search from the solid voxel (x, y, z); a piece that does not reach the ground
// is emptied from map into the first free falling group (left hanging if none is free).
void map_update_physics_sub(const MapEdit& map, int x, int y, int z);

// Result of a search, without touching the map.
enum MapPhysicsResult : uint8_t { MAP_PHYSICS_GROUNDED, MAP_PHYSICS_FLOATING };
// The indexed search (what map_update_physics_sub runs). On FLOATING, out holds the
// piece in visiting order. One thread at a time: the index is the module's own.
MapPhysicsResult map_physics_search(MapView map, int x, int y, int z, std::vector<MapPhysicsNode>& out);
// The same search with plain linear scans, quadratic in the piece's size; kept to
// check the index against and to measure it by.
MapPhysicsResult map_physics_search_linear(MapView map, int x, int y, int z, std::vector<MapPhysicsNode>& out);

// What one frame of motion did.
enum MapFallingStep : uint8_t {
    MAP_FALLING_MOVED = 0,
    MAP_FALLING_BOUNCED = 1,
    MAP_FALLING_LOST = 2, // fell below the map, where nothing can stop it: free the slot
};
// One frame of a group's motion: falls, bounces off the one voxel of map holding the
// candidate point, turns.
MapFallingStep map_falling_step(MapView map, FallingGroup* g, float dt);
// Whether the group has come to rest after a bounce frame (it bursts then).
bool map_falling_at_rest(const FallingGroup* g);
// Faces of a group with no group voxel beside them, as quads: 3 floats and 4 bytes
// (R, G, B, 204) per vertex, relative to the pivot. Arrays hold count x 24 vertices.
// Returns the number of vertices written.
int map_falling_mesh(const FallingGroup* g, float* positions, uint8_t* colors);
// Frees the group's arrays and its slot.
void map_falling_free(FallingGroup* g);
