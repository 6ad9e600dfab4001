// Block physics: ground search, detach into falling groups, their flight and mesh.
#include "world/map_physics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/event.h"

std::array<FallingGroup, MAP_FALLING_GROUPS> map_falling_groups{};
MapPhysicsWork map_physics_work;

namespace {

constexpr size_t MAP_VOXELS = static_cast<size_t>(map_size_x) * map_size_y * map_size_z;
constexpr size_t NODE_CHUNK = 4096; // the node list grows by this many entries

// Expansion order: below, above, +x, -x, +z, -z.
constexpr int expand_dir[6][3] = {{0, -1, 0}, {0, 1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};

// The search reads the view without locks: on the client's store it runs on the main
// thread, the only writer, so its own reads race with nothing (the workers only read).
inline bool solid_at(MapView map, int x, int y, int z) { return map.colors[map_index(x, y, z)] != MAP_EMPTY; }

void reserve_nodes(std::vector<MapPhysicsNode>& nodes) {
    if (nodes.size() == nodes.capacity())
        nodes.reserve(nodes.capacity() + NODE_CHUNK);
}

// The index of a search: one bit per map voxel for "listed" and for "expanded"
// (2 MiB each, allocated by the first search, cleared entry by entry after each),
// and per height the list indices of unexpanded entries in list order. An entry
// leaves its bucket lazily, when it is found expanded at the front.
struct SearchIndex {
    std::vector<uint64_t> listed, expanded;
    std::array<std::vector<int32_t>, map_size_y> bucket;
    std::array<size_t, map_size_y> head{};
    uint64_t nonempty = 0; // bit h: bucket h may hold unexpanded entries
};
SearchIndex search_index;

inline bool bit_test(const std::vector<uint64_t>& b, size_t i) { return (b[i >> 6] >> (i & 63)) & 1; }
inline void bit_set(std::vector<uint64_t>& b, size_t i) { b[i >> 6] |= uint64_t{1} << (i & 63); }
inline void bit_clear(std::vector<uint64_t>& b, size_t i) { b[i >> 6] &= ~(uint64_t{1} << (i & 63)); }

inline bool expanded_at(const SearchIndex& s, const MapPhysicsNode& n) {
    return bit_test(s.expanded, map_index(n.x, n.y, n.z));
}

// List index of the first unexpanded entry at height h, or -1.
int32_t bucket_front(SearchIndex& s, const std::vector<MapPhysicsNode>& nodes, int h) {
    std::vector<int32_t>& b = s.bucket[h];
    size_t& head = s.head[h];
    while (head < b.size() && expanded_at(s, nodes[b[head]]))
        head++;
    if (head == b.size()) {
        s.nonempty &= ~(uint64_t{1} << h);
        return -1;
    }
    return b[head];
}

// The smallest list index among the fronts of the buckets in mask, or -1.
int32_t first_in(SearchIndex& s, const std::vector<MapPhysicsNode>& nodes, uint64_t mask) {
    int32_t best = -1;
    mask &= s.nonempty;
    while (mask) {
        int h = __builtin_ctzll(mask);
        mask &= mask - 1;
        int32_t f = bucket_front(s, nodes, h);
        if (f >= 0 && (best < 0 || f < best))
            best = f;
    }
    return best;
}

void index_reset(SearchIndex& s, const std::vector<MapPhysicsNode>& nodes) {
    for (const MapPhysicsNode& n : nodes) {
        size_t i = map_index(n.x, n.y, n.z);
        bit_clear(s.listed, i);
        bit_clear(s.expanded, i);
    }
    for (int h = 0; h < map_size_y; h++) {
        s.bucket[h].clear();
        s.head[h] = 0;
    }
    s.nonempty = 0;
}

// Where a search can end before the ground rule: the start lies in the bottom
// layer (the ground itself), or the piece is already larger than any group.
inline bool starts_on_ground(int y) { return y == 0; }

// The node list between searches; handed over to the group a detach fills.
std::vector<MapPhysicsNode> physics_nodes;

// One channel times a single-precision factor, the product taken exactly (so that
// 100 x 0.7f gives 69, not the 70 that rounding the product to float would give).
inline uint8_t shade(uint32_t c, int shift, float f) {
    return static_cast<uint8_t>(static_cast<double>((c >> shift) & 0xFF) * static_cast<double>(f));
}

void play(MapPhysicsSound sound, float x, float y, float z) {
    Event e{};
    e.kind = EventKind::BLOCK_FELL;
    e.fell = {sound, x, y, z};
    event_push(e);
}

// Empties a floating piece from the map, into a falling group where the map has them;
// returns the voxels emptied.
int detach(const MapEdit& map, std::vector<MapPhysicsNode>& nodes) {
    if (!map.groups) {
        for (const MapPhysicsNode& n : nodes)
            map.set(map.owner, n.x, n.y, n.z, MAP_EMPTY);
        return static_cast<int>(nodes.size());
    }
    FallingGroup* g = nullptr;
    for (FallingGroup& slot : map_falling_groups)
        if (!slot.used) {
            g = &slot;
            break;
        }
    if (!g)
        return 0; // every slot busy: the piece hangs on, unchanged
    std::vector<uint32_t> colors(nodes.size());
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    for (size_t i = 0; i < nodes.size(); i++) {
        const MapPhysicsNode& n = nodes[i];
        colors[i] = map_view_get(map.view, n.x, n.y, n.z);
        map.set(map.owner, n.x, n.y, n.z, MAP_EMPTY);
        sx += static_cast<float>(n.x) + 0.5f;
        sy += static_cast<float>(n.y) + 0.5f;
        sz += static_cast<float>(n.z) + 0.5f;
    }
    const float inv = 1.0f / static_cast<float>(nodes.size());
    const float c[3] = {sx * inv, sy * inv, sz * inv};
    play(MAP_PHYSICS_SOUND_DEBRIS, c[0], c[1], c[2]);
    g->count = static_cast<int32_t>(nodes.size());
    g->voxels = std::move(nodes);
    g->colors = std::move(colors);
    for (int a = 0; a < 3; a++) {
        g->velocity[a] = 0.0f;
        g->position[a] = c[a];
        g->pivot[a] = c[a];
    }
    g->angle_x = 0.0f;
    g->angle_y = 0.0f;
    g->used = 1;
    g->spin = static_cast<uint8_t>(rand() & 3);
    g->has_mesh = 0;
    nodes = {};
    return g->count;
}

inline void memo_set(MapPhysicsWork& w, size_t i) {
    if (!bit_test(w.held, i)) {
        bit_set(w.held, i);
        w.held_list.push_back(static_cast<uint32_t>(i));
    }
}

// The end of a run: the map may change before the next one.
void memo_forget(MapPhysicsWork& w) {
    for (uint32_t i : w.held_list)
        bit_clear(w.held, i);
    w.held_list.clear();
}

MapPhysicsResult search_indexed(MapView map, int x, int y, int z, std::vector<MapPhysicsNode>& out,
                                MapPhysicsWork* memo);

} // namespace

MapPhysicsResult map_physics_search(MapView map, int x, int y, int z, std::vector<MapPhysicsNode>& out) {
    return search_indexed(map, x, y, z, out, nullptr);
}

namespace {

// The search; with a memo, meeting a voxel that an earlier search of the run found
// held up ends it as held up too (the two are joined), and a piece found held up
// (grounded, or too large to fall) is remembered for the rest of the run.
MapPhysicsResult search_indexed(MapView map, int x, int y, int z, std::vector<MapPhysicsNode>& out,
                                MapPhysicsWork* memo) {
    out.clear();
    if (!map_inside(x, y, z) || !solid_at(map, x, y, z) || starts_on_ground(y))
        return MAP_PHYSICS_GROUNDED;
    if (memo && memo->held.empty())
        memo->held.assign(MAP_VOXELS / 64, 0);
    if (memo && bit_test(memo->held, map_index(x, y, z)))
        return MAP_PHYSICS_GROUNDED;
    SearchIndex& s = search_index;
    if (s.listed.empty()) {
        s.listed.assign(MAP_VOXELS / 64, 0);
        s.expanded.assign(MAP_VOXELS / 64, 0);
    }
    reserve_nodes(out);
    out.push_back({x, y, z, 1});
    bit_set(s.listed, map_index(x, y, z));
    bit_set(s.expanded, map_index(x, y, z));
    int cx = x, cy = y, cz = z;
    MapPhysicsResult result = MAP_PHYSICS_GROUNDED;
    for (;;) {
        bool grounded = false;
        for (int k = 0; k < 6; k++) {
            const int nx = cx + expand_dir[k][0], ny = cy + expand_dir[k][1], nz = cz + expand_dir[k][2];
            if (!map_inside(nx, ny, nz) || !solid_at(map, nx, ny, nz))
                continue;
            const size_t i = map_index(nx, ny, nz);
            if (bit_test(s.listed, i))
                continue;
            if ((k == 0 && cy <= 2) || (memo && bit_test(memo->held, i))) {
                if (memo)
                    memo_set(*memo, i); // what the piece stands on
                grounded = true;
                break;
            }
            bit_set(s.listed, i);
            reserve_nodes(out);
            out.push_back({nx, ny, nz, 0});
            s.bucket[ny].push_back(static_cast<int32_t>(out.size() - 1));
            s.nonempty |= uint64_t{1} << ny;
        }
        if (grounded || static_cast<int32_t>(out.size()) > MAP_PHYSICS_MAX_GROUP)
            break;
        // Next: the entry directly below, else the first lower, level, higher one.
        if (cy > 0) {
            const size_t below = map_index(cx, cy - 1, cz);
            if (bit_test(s.listed, below) && !bit_test(s.expanded, below)) {
                // Its entry leaves the bucket when found at the front.
                bit_set(s.expanded, below);
                cy--;
                continue;
            }
        }
        const uint64_t lower = (uint64_t{1} << cy) - 1;
        int32_t next = first_in(s, out, lower);
        if (next < 0)
            next = first_in(s, out, uint64_t{1} << cy);
        if (next < 0)
            next = first_in(s, out, ~(lower | (uint64_t{1} << cy)));
        if (next < 0) {
            // Every entry has been expanded; the flags are set here, not on the way.
            for (MapPhysicsNode& n : out)
                n.expanded = 1;
            result = MAP_PHYSICS_FLOATING;
            break;
        }
        const MapPhysicsNode& n = out[next];
        bit_set(s.expanded, map_index(n.x, n.y, n.z));
        cx = n.x;
        cy = n.y;
        cz = n.z;
    }
    index_reset(s, out);
    if (memo && result == MAP_PHYSICS_GROUNDED)
        for (const MapPhysicsNode& n : out)
            memo_set(*memo, map_index(n.x, n.y, n.z));
    return result;
}

// One search of a run, charged to the frame's budget, and the detach it calls for.
int run_one(const MapEdit& map, int x, int y, int z) {
    MapPhysicsWork& w = *map.work;
    const MapPhysicsResult r = search_indexed(map.view, x, y, z, physics_nodes, &w);
    const int64_t n = std::max<int64_t>(1, static_cast<int64_t>(physics_nodes.size()));
    w.budget -= n;
    w.listed += n;
    if (r != MAP_PHYSICS_FLOATING)
        return 0;
    w.budget -= n * (map.groups ? MAP_PHYSICS_DETACH_COST : 1);
    w.listed += n;
    return detach(map, physics_nodes);
}

// Searches the waiting entries, oldest first, while the budget lasts: one run.
int run_pending(const MapEdit& map) {
    MapPhysicsWork& w = *map.work;
    int removed = 0;
    while (w.next < w.pending.size() && w.budget > 0) {
        const uint32_t i = w.pending[w.next++];
        bit_clear(w.queued, i);
        const int x = static_cast<int>(i % map_size_x), z = static_cast<int>(i / map_size_x % map_size_z);
        const int y = static_cast<int>(i / (static_cast<uint32_t>(map_size_x) * map_size_z));
        // Read just before its own search: an earlier search may have detached it.
        if (map_view_get(map.view, x, y, z) == MAP_EMPTY)
            continue;
        removed += run_one(map, x, y, z);
    }
    if (w.next == w.pending.size()) {
        w.pending.clear();
        w.next = 0;
    }
    memo_forget(w);
    return removed;
}

} // namespace

// The reference's comparisons carry no fuzzing coverage: it is the yardstick, and its
// quadratic scans would otherwise take nearly all of a fuzz run's time.
#if defined(__clang__)
__attribute__((no_sanitize("coverage")))
#endif
MapPhysicsResult
map_physics_search_linear(MapView map, int x, int y, int z, std::vector<MapPhysicsNode>& out) {
    out.clear();
    if (!map_inside(x, y, z) || !solid_at(map, x, y, z) || starts_on_ground(y))
        return MAP_PHYSICS_GROUNDED;
    reserve_nodes(out);
    out.push_back({x, y, z, 1});
    int cx = x, cy = y, cz = z;
    for (;;) {
        for (int k = 0; k < 6; k++) {
            const int nx = cx + expand_dir[k][0], ny = cy + expand_dir[k][1], nz = cz + expand_dir[k][2];
            if (!map_inside(nx, ny, nz) || !solid_at(map, nx, ny, nz))
                continue;
            bool listed = false;
            for (const MapPhysicsNode& n : out)
                if (n.x == nx && n.y == ny && n.z == nz) {
                    listed = true;
                    break;
                }
            if (listed)
                continue;
            if (k == 0 && cy <= 2)
                return MAP_PHYSICS_GROUNDED;
            reserve_nodes(out);
            out.push_back({nx, ny, nz, 0});
        }
        if (static_cast<int32_t>(out.size()) > MAP_PHYSICS_MAX_GROUP)
            return MAP_PHYSICS_GROUNDED;
        int32_t lower = -1, level = -1, higher = -1, next = -1;
        for (size_t j = 0; j < out.size(); j++) {
            const MapPhysicsNode& n = out[j];
            if (n.expanded)
                continue;
            if (n.x == cx && n.z == cz && n.y == cy - 1) {
                next = static_cast<int32_t>(j);
                break;
            }
            if (n.y < cy && lower < 0)
                lower = static_cast<int32_t>(j);
            else if (n.y == cy && level < 0)
                level = static_cast<int32_t>(j);
            else if (n.y > cy && higher < 0)
                higher = static_cast<int32_t>(j);
        }
        if (next < 0)
            next = lower >= 0 ? lower : level >= 0 ? level : higher;
        if (next < 0)
            return MAP_PHYSICS_FLOATING;
        out[next].expanded = 1;
        cx = out[next].x;
        cy = out[next].y;
        cz = out[next].z;
    }
}

MapEdit map_store_edit() {
    return MapEdit{map_store_view(), [](void*, int x, int y, int z, uint32_t color) { map_set(x, y, z, color); },
                   nullptr, &map_physics_work, true};
}

int map_update_physics(const MapEdit& map, int x, int y, int z) {
    constexpr int order[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, 1, 0}};
    MapPhysicsWork& w = *map.work;
    if (w.queued.empty())
        w.queued.assign(MAP_VOXELS / 64, 0);
    for (const auto& d : order) {
        const int nx = x + d[0], ny = y + d[1], nz = z + d[2];
        if (!map_inside(nx, ny, nz))
            continue;
        const size_t i = map_index(nx, ny, nz);
        if (bit_test(w.queued, i))
            continue; // it waits already, and is read when its turn comes
        bit_set(w.queued, i);
        w.pending.push_back(static_cast<uint32_t>(i));
    }
    return run_pending(map);
}

int map_physics_frame(const MapEdit& map) {
    map.work->budget = MAP_PHYSICS_FRAME_BUDGET;
    return run_pending(map);
}

void map_update_physics_sub(const MapEdit& map, int x, int y, int z) {
    if (map_physics_search(map.view, x, y, z, physics_nodes) == MAP_PHYSICS_FLOATING)
        detach(map, physics_nodes);
}

MapFallingStep map_falling_step(MapView map, FallingGroup* g, float dt) {
    g->velocity[1] -= dt;
    const float step = dt * 32.0f;
    float c[3];
    for (int a = 0; a < 3; a++)
        c[a] = g->position[a] + g->velocity[a] * step;
    // Compared before truncating: -0.5 truncates to 0 and is inside, and a point
    // far out must not be converted at all.
    const bool inside =
        c[0] > -1.0f && c[0] < map_size_x && c[1] > -1.0f && c[1] < map_size_y && c[2] > -1.0f && c[2] < map_size_z;
    MapFallingStep result = MAP_FALLING_MOVED;
    if (inside &&
        map_view_get(map, static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2])) != MAP_EMPTY) {
        g->velocity[0] *= 0.7f;
        g->velocity[1] *= -0.7f;
        g->velocity[2] *= 0.7f;
        g->spin = static_cast<uint8_t>((g->spin + 1) & 3);
        play(MAP_PHYSICS_SOUND_BOUNCE, g->position[0], g->position[1], g->position[2]);
        result = MAP_FALLING_BOUNCED;
    } else {
        for (int a = 0; a < 3; a++)
            g->position[a] = c[a];
        // Below the bottom layer every later candidate is outside too: the group
        // would fall for ever and hold its slot.
        if (g->position[1] <= -1.0f)
            result = MAP_FALLING_LOST;
    }
    const float turn = dt * 75.0f;
    g->angle_x += (g->spin & 1) ? turn : -turn;
    g->angle_y += (g->spin & 2) ? turn : -turn;
    return result;
}

bool map_falling_at_rest(const FallingGroup* g) { return std::fabs(g->velocity[1]) < 0.1f; }

int map_falling_mesh(const FallingGroup* g, float* positions, uint8_t* colors) {
    struct Face {
        int dx, dy, dz; // neighbour looked up
        float f;        // shade
        int corner[4][3];
    };
    static constexpr Face faces[6] = {
        {0, -1, 0, 0.5f, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}},
        {0, 1, 0, 1.0f, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}},
        {0, 0, -1, 0.7f, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}},
        {0, 0, 1, 0.6f, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}},
        {-1, 0, 0, 0.9f, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}},
        {1, 0, 0, 0.8f, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}},
    };
    // The group's own voxels, sorted, hide faces; map voxels hide nothing.
    std::vector<int64_t> members;
    members.reserve(static_cast<size_t>(g->count));
    auto key = [](int64_t x, int64_t y, int64_t z) { return (y * 4096 + z) * 4096 + x; };
    for (int32_t i = 0; i < g->count; i++)
        members.push_back(key(g->voxels[i].x, g->voxels[i].y, g->voxels[i].z));
    std::sort(members.begin(), members.end());
    int n = 0;
    for (int32_t i = 0; i < g->count; i++) {
        const MapPhysicsNode& v = g->voxels[i];
        const uint32_t c = g->colors[i];
        for (const Face& f : faces) {
            if (std::binary_search(members.begin(), members.end(), key(v.x + f.dx, v.y + f.dy, v.z + f.dz)))
                continue;
            const uint8_t r = shade(c, 0, f.f);
            const uint8_t gr = shade(c, 8, f.f);
            const uint8_t b = shade(c, 16, f.f);
            for (const auto& k : f.corner) {
                positions[n * 3 + 0] = static_cast<float>(v.x) - g->pivot[0] + static_cast<float>(k[0]);
                positions[n * 3 + 1] = static_cast<float>(v.y) - g->pivot[1] + static_cast<float>(k[1]);
                positions[n * 3 + 2] = static_cast<float>(v.z) - g->pivot[2] + static_cast<float>(k[2]);
                colors[n * 4 + 0] = r;
                colors[n * 4 + 1] = gr;
                colors[n * 4 + 2] = b;
                colors[n * 4 + 3] = 204;
                n++;
            }
        }
    }
    return n;
}

void map_falling_free(FallingGroup* g) {
    g->voxels = {};
    g->colors = {};
    g->count = 0;
    g->used = 0;
    g->has_mesh = 0;
}
