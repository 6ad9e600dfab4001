#pragma once
// The bots' view of the world: one 64-bit mask of solid voxels per column (bit z set
// for a solid wire voxel z, read with the movement clip rules), the places a body can
// stand, a voxel ray for lines of sight, and an A* path planner over standing places
// with steps, jumps, drops, wading, digging through walls and block bridges over gaps.
// Kept current from the map's change list (sv_nav_sync).

#include <cstdint>
#include <vector>

#include "sv_map.h"

constexpr int SV_NAV_SIZE = 512;     // columns per side
constexpr int SV_NAV_LEVELS = 4;     // standing places kept per column, highest first
constexpr int SV_NAV_MAX_DROP = 12;  // blocks a planned path may fall
constexpr int SV_NAV_MAX_BRIDGE = 6; // blocks of the longest planned bridge
constexpr size_t SV_NAV_FIELDS = 8;  // walking-cost fields kept (one per 8 x 8 cell of goals)

// What the body does to get from the previous waypoint to this one.
enum class SvNavMove : uint8_t { WALK, JUMP, DIG, BRIDGE };

struct SvNavPoint {
    int16_t x, y; // column
    int8_t feet;  // wire z of the voxel the feet stand on (64: in the bottom water)
    SvNavMove move;
};

// The walking cost from every standing place to one goal column, as the planner's
// estimate for long ways (built when a plan's search ran out, kept until the map reloads;
// blocks changed since then make it an estimate, never a wrong way).
struct SvNavField {
    int cell = -1;           // (x / 8) + 64 * (y / 8) of the goals it serves
    uint64_t used = 0;       // last use, for giving the oldest one up
    std::vector<float> cost; // per column * SV_NAV_LEVELS + level; infinite: no walk leads there
};

// A field being built, a budget of places at a time.
struct SvNavFieldBuild {
    int cell = -1; // of the goal; -1: none under way
    std::vector<int32_t> dist;
    std::vector<std::vector<int32_t>> buckets;
    int32_t at = 0;   // the bucket being read, in cost units
    size_t pos = 0;   // the next entry of it
    long waiting = 0; // entries in the buckets
};

struct SvNav {
    std::vector<uint64_t> solid;  // per column x + 512 * y, bit z: wire voxel z is solid
    std::vector<uint8_t> count;   // standing places of a column
    std::vector<int8_t> feet;     // SV_NAV_LEVELS per column, highest (smallest z) first
    std::vector<uint8_t> changed; // per column: changed by the last sync
    std::vector<uint32_t> changed_list;
    uint32_t epoch = 0; // counts syncs that changed something
    // Search scratch, per node column * SV_NAV_LEVELS + level.
    std::vector<float> cost;
    std::vector<int32_t> parent;
    std::vector<uint32_t> seen;
    std::vector<uint8_t> via; // SvNavMove that reached the node
    uint32_t search = 0;
    int expanded = 0;     // nodes expanded by the last plan
    bool partial = false; // the last plan ends short of its goal
    bool limited = false; // the last plan stopped at the search bound
    long plans = 0, failed = 0, expanded_total = 0;
    std::vector<SvNavField> fields;
    SvNavFieldBuild build;
    uint64_t field_clock = 0;
    long fields_built = 0;
};

// Applies the map's change list (or rebuilds everything after a reload) and empties it.
void sv_nav_sync(SvNav* nav, SvMap* map);
// Solid under the movement clip rules at wire voxel (x, y, z): outside horizontally and
// below the map solid, above it empty, layer 63 read as 62.
bool sv_nav_solid(const SvNav* nav, int x, int y, int z);
// Feet level of the standing place of column (x, y) nearest to wire z; -1 when none.
int sv_nav_feet_near(const SvNav* nav, int x, int y, float z);
// First solid voxel on the segment between two points of the client frame (y up); false
// when the way is clear. hit (may be null) receives the distance along the segment.
bool sv_nav_ray(const SvNav* nav, const float from[3], const float to[3], float* hit);
// Plans from (x0, y0, feet0) to the standing place nearest (x1, y1); digging and bridges
// only when allowed (blocks: how many the bridge may use). Returns the waypoints after
// the start; when the goal is out of reach (or too far for the search bound) the way to
// the place nearest it (partial set), empty when none is nearer than the start.
std::vector<SvNavPoint> sv_nav_plan(SvNav* nav, int x0, int y0, int feet0, int x1, int y1, bool dig, int blocks);
// Builds some of a walking-cost field a plan asked for: at most budget places.
void sv_nav_work(SvNav* nav, int budget);
