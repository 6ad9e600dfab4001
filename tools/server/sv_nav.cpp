#include "sv_nav.h"

#include <algorithm>
#include <cmath>

#include "world/map.h"

namespace {

constexpr int N = SV_NAV_SIZE;
constexpr int SLOTS = 2 * SV_NAV_LEVELS; // real places, then places a dig makes
constexpr int SEARCH_LIMIT = 16000;      // expanded nodes before a plan settles for the way nearest the goal
constexpr float HEURISTIC_WEIGHT = 2.0f; // greedier than optimal: plans stay fast, paths stay sane
constexpr float COST_STEP_UP = 0.5f, COST_JUMP = 2.5f, COST_DROP = 0.15f, COST_WATER = 1.0f;
constexpr float COST_DIG = 5.0f;                            // per voxel dug
constexpr float COST_BRIDGE = 10.0f, COST_BRIDGE_BLOCK = 2; // a bridge, and each block of it

int column(int x, int y) { return x + N * y; }
bool inside(int x, int y) { return x >= 0 && y >= 0 && x < N && y < N; }

// Mask of wire voxels a ... b (clipped to the map's 64 layers).
uint64_t range(int a, int b) {
    a = std::max(a, 0);
    b = std::min(b, 63);
    if (a > b)
        return 0;
    uint64_t hi = b == 63 ? ~0ull : (1ull << (b + 1)) - 1;
    return hi & ~((1ull << a) - 1);
}

// The clip rule on one column's mask: layer 63 reads as 62, below the map is solid.
bool clip(uint64_t m, int z) {
    if (z < 0)
        return false;
    if (z >= 64)
        return true;
    if (z == 63)
        z = 62;
    return (m >> z) & 1;
}

// Clear under the clip rule for every wire z in a ... b.
bool clear(uint64_t m, int a, int b) {
    if (b >= 64)
        return false;
    if (b == 63 && ((m >> 62) & 1))
        return false;
    return (m & range(a, std::min(b, 62))) == 0;
}

void rebuild_column(SvNav* nav, int c) {
    uint64_t m = nav->solid[static_cast<size_t>(c)];
    int n = 0;
    for (int f = 1; f <= 64 && n < SV_NAV_LEVELS; f++)
        if (clip(m, f) && clear(m, f - 3, f - 1))
            nav->feet[static_cast<size_t>(c) * SV_NAV_LEVELS + n++] = static_cast<int8_t>(f);
    nav->count[static_cast<size_t>(c)] = static_cast<uint8_t>(n);
}

void rebuild_all(SvNav* nav, const SvMap* map) {
    nav->solid.assign(static_cast<size_t>(N) * N, 0);
    nav->count.assign(static_cast<size_t>(N) * N, 0);
    nav->feet.assign(static_cast<size_t>(N) * N * SV_NAV_LEVELS, -1);
    nav->changed.assign(static_cast<size_t>(N) * N, 0);
    if (map->colors.size() != static_cast<size_t>(map_size_x) * map_size_y * map_size_z)
        return;
    // Layer by layer: the map's own order, so the 64 MiB are read once in sequence.
    for (int layer = 0; layer < map_size_y; layer++) {
        const uint64_t bit = 1ull << (63 - layer);
        const uint32_t* row = map->colors.data() + map_index(0, layer, 0);
        for (int y = 0; y < N; y++, row += N)
            for (int x = 0; x < N; x++)
                if (row[x] != MAP_EMPTY)
                    nav->solid[static_cast<size_t>(column(x, y))] |= bit;
    }
    for (int c = 0; c < N * N; c++)
        rebuild_column(nav, c);
}

const int DX[8] = {1, -1, 0, 0, 1, 1, -1, -1}, DY[8] = {0, 0, 1, -1, 1, -1, 1, -1};

// Cost of walking, stepping, jumping or dropping from feet f in column (x, y) to the
// place at feet nf in the neighbour along direction k; < 0 when the body cannot.
float walk_cost(const SvNav* nav, int x, int y, int f, int k, int nf, SvNavMove* move) {
    const int nx = x + DX[k], ny = y + DY[k];
    const uint64_t here = nav->solid[static_cast<size_t>(column(x, y))],
                   there = nav->solid[static_cast<size_t>(column(nx, ny))];
    const bool diagonal = k >= 4;
    float cost = diagonal ? 1.41421356f : 1.0f;
    if (diagonal) {
        // No corner cutting: both sides must be open at the body's height.
        uint64_t a = nav->solid[static_cast<size_t>(column(nx, y))], b = nav->solid[static_cast<size_t>(column(x, ny))];
        if (!clear(a, f - 3, f - 1) || !clear(b, f - 3, f - 1) || !clip(a, f) || !clip(b, f))
            return -1;
    }
    *move = SvNavMove::WALK;
    if (nf >= f && nf <= f + SV_NAV_MAX_DROP) {
        if (!clear(there, f - 3, nf - 1) || (diagonal && nf != f))
            return -1;
        cost += COST_DROP * static_cast<float>(nf - f);
    } else if (nf == f - 1 && !diagonal) {
        if (!clear(here, f - 4, f - 4))
            return -1;
        cost += COST_STEP_UP;
    } else if (nf == f - 2 && !diagonal) {
        if (!clear(here, f - 5, f - 4))
            return -1;
        cost += COST_JUMP;
        *move = SvNavMove::JUMP;
    } else {
        return -1;
    }
    if (nf >= 62)
        cost += COST_WATER;
    return cost;
}

// The field's search runs backwards from the goal over the same moves (no digs or
// bridges), in bucket order of the cost counted in FIELD_UNITs: every move costs less
// than FIELD_BUCKETS of them, so a ring of buckets holds all that is waiting.
constexpr float FIELD_UNIT = 0.05f;
constexpr int FIELD_BUCKETS = 256;

void field_start(SvNav* nav, int gx, int gy, int cell) {
    SvNavFieldBuild& b = nav->build;
    b.cell = cell;
    b.dist.assign(static_cast<size_t>(N) * N * SV_NAV_LEVELS, INT32_MAX);
    b.buckets.assign(FIELD_BUCKETS, {});
    b.at = 0;
    b.pos = 0;
    b.waiting = 0;
    const int gc = column(gx, gy);
    for (int i = 0; i < nav->count[static_cast<size_t>(gc)]; i++) {
        b.dist[static_cast<size_t>(gc) * SV_NAV_LEVELS + i] = 0;
        b.buckets[0].push_back(gc * SV_NAV_LEVELS + i);
        b.waiting++;
    }
}

// Takes the finished field into the kept ones, in place of the one used longest ago.
void field_finish(SvNav* nav) {
    SvNavFieldBuild& b = nav->build;
    SvNavField* slot = nullptr;
    if (nav->fields.size() < SV_NAV_FIELDS) {
        slot = &nav->fields.emplace_back();
    } else {
        slot = &nav->fields[0];
        for (SvNavField& f : nav->fields)
            if (f.used < slot->used)
                slot = &f;
    }
    slot->cell = b.cell;
    slot->used = ++nav->field_clock;
    slot->cost.resize(b.dist.size());
    for (size_t i = 0; i < b.dist.size(); i++)
        slot->cost[i] = b.dist[i] == INT32_MAX ? INFINITY : static_cast<float>(b.dist[i]) * FIELD_UNIT;
    b.cell = -1;
    b.dist = {};
    b.buckets = {};
    nav->fields_built++;
}

const SvNavField* field_find(SvNav* nav, int cell) {
    for (SvNavField& f : nav->fields)
        if (f.cell == cell) {
            f.used = ++nav->field_clock;
            return &f;
        }
    return nullptr;
}

// One field serves the goals of an 8 x 8 cell (goals wander about a post): as an
// estimate a few blocks off is as good.
int field_cell(int gx, int gy) { return (gx >> 3) + (N >> 3) * (gy >> 3); }

} // namespace

void sv_nav_sync(SvNav* nav, SvMap* map) {
    for (uint32_t c : nav->changed_list)
        nav->changed[c] = 0;
    nav->changed_list.clear();
    if (map->reload || nav->solid.empty()) {
        rebuild_all(nav, map);
        nav->fields.clear();
        nav->build = {};
        map->reload = false;
        map->changes.clear();
        nav->epoch++;
        return;
    }
    if (map->changes.empty())
        return;
    for (uint32_t c : map->changes) {
        if (c >= static_cast<uint32_t>(N * N) || nav->changed[c])
            continue;
        nav->changed[c] = 1;
        nav->changed_list.push_back(c);
        int x = static_cast<int>(c % N), y = static_cast<int>(c / N);
        uint64_t m = 0;
        for (int z = 0; z < 64; z++)
            if (sv_map_get(map, x, y, z) != MAP_EMPTY)
                m |= 1ull << z;
        nav->solid[c] = m;
        rebuild_column(nav, static_cast<int>(c));
    }
    map->changes.clear();
    nav->epoch++;
}

bool sv_nav_solid(const SvNav* nav, int x, int y, int z) {
    if (!inside(x, y))
        return true;
    return clip(nav->solid[static_cast<size_t>(column(x, y))], z);
}

int sv_nav_feet_near(const SvNav* nav, int x, int y, float z) {
    if (!inside(x, y))
        return -1;
    int c = column(x, y), best = -1;
    float bd = 1e9f;
    for (int i = 0; i < nav->count[static_cast<size_t>(c)]; i++) {
        int f = nav->feet[static_cast<size_t>(c) * SV_NAV_LEVELS + i];
        float d = std::fabs(static_cast<float>(f) - z);
        if (d < bd) {
            bd = d;
            best = f;
        }
    }
    return best;
}

bool sv_nav_ray(const SvNav* nav, const float from[3], const float to[3], float* hit) {
    float d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(len > 1e-6f))
        return false;
    int cell[3], step[3];
    float next[3], delta[3];
    for (int k = 0; k < 3; k++) {
        d[k] /= len;
        cell[k] = static_cast<int>(std::floor(from[k]));
        step[k] = d[k] > 0 ? 1 : -1;
        float boundary = d[k] > 0 ? static_cast<float>(cell[k]) + 1 - from[k] : from[k] - static_cast<float>(cell[k]);
        delta[k] = d[k] != 0 ? std::fabs(1 / d[k]) : 1e30f;
        next[k] = d[k] != 0 ? boundary * delta[k] : 1e30f;
    }
    float t = 0;
    for (int steps = 0; steps < 1024 && t <= len; steps++) {
        // Client frame: x, layer (y up), z; the layer is wire z 63 - layer.
        int x = cell[0], layer = cell[1], y = cell[2];
        if (!inside(x, y))
            return false; // left the map: nothing more to meet
        if (layer >= 0 && layer < 64 && ((nav->solid[static_cast<size_t>(column(x, y))] >> (63 - layer)) & 1)) {
            if (hit)
                *hit = t;
            return true;
        }
        if (layer < 0)
            return false; // below the bottom: only the bottom layer could stop it, and it did not
        int k = next[0] < next[1] ? (next[0] < next[2] ? 0 : 2) : (next[1] < next[2] ? 1 : 2);
        t = next[k];
        next[k] += delta[k];
        cell[k] += step[k];
    }
    return false;
}

std::vector<SvNavPoint> sv_nav_plan(SvNav* nav, int x0, int y0, int feet0, int x1, int y1, bool dig, int blocks) {
    std::vector<SvNavPoint> path;
    nav->expanded = 0;
    nav->limited = false;
    if (!inside(x0, y0) || !inside(x1, y1) || nav->solid.empty())
        return path;
    const size_t nodes = static_cast<size_t>(N) * N * SLOTS;
    if (nav->cost.size() != nodes) {
        nav->cost.assign(nodes, 0);
        nav->parent.assign(nodes, -1);
        nav->seen.assign(nodes, 0);
        nav->via.assign(nodes, 0);
    }
    // Node feet live beside the node: real places read the column, dug ones their slot.
    static thread_local std::vector<int8_t> node_feet;
    if (node_feet.size() != nodes)
        node_feet.assign(nodes, -1);

    // The goal: the nearest column with a standing place within 4 of the one asked for.
    int gx = -1, gy = -1;
    for (int r = 0; r <= 4 && gx < 0; r++)
        for (int dy = -r; dy <= r && gx < 0; dy++)
            for (int dx = -r; dx <= r; dx++)
                if (std::max(std::abs(dx), std::abs(dy)) == r && inside(x1 + dx, y1 + dy) &&
                    nav->count[static_cast<size_t>(column(x1 + dx, y1 + dy))] > 0) {
                    gx = x1 + dx;
                    gy = y1 + dy;
                    break;
                }
    if (gx < 0)
        return path;

    // The start: the place in the start column nearest the body's feet; a body that
    // stands nowhere (inside blocks, in the air) starts from its own column anyway.
    int c0 = column(x0, y0);
    int start_slot = -1, best = 1000;
    for (int i = 0; i < nav->count[static_cast<size_t>(c0)]; i++) {
        int d = std::abs(nav->feet[static_cast<size_t>(c0) * SV_NAV_LEVELS + i] - feet0);
        if (d < best) {
            best = d;
            start_slot = i;
        }
    }
    if (start_slot < 0 || best > 3) {
        start_slot = SV_NAV_LEVELS + (feet0 & 3);
    } else {
        feet0 = nav->feet[static_cast<size_t>(c0) * SV_NAV_LEVELS + start_slot];
    }

    // One A* search towards the goal column. Without a field the estimate is the grid
    // distance, made greedy; with one it is the walking cost the field holds, which
    // leads round cliffs and out of basins the grid distance would search to the end.
    using Entry = std::pair<float, int32_t>;
    static thread_local std::vector<Entry> heap;
    int32_t nearest = -1;
    auto search = [&](const std::vector<float>* field) {
        if (++nav->search == 0) {
            std::fill(nav->seen.begin(), nav->seen.end(), 0);
            nav->search = 1;
        }
        const uint32_t sid = nav->search;
        auto h = [&](int32_t node) {
            const int c = node / SLOTS, slot = node % SLOTS;
            if (field && slot < SV_NAV_LEVELS && std::isfinite((*field)[static_cast<size_t>(c) * SV_NAV_LEVELS + slot]))
                return (*field)[static_cast<size_t>(c) * SV_NAV_LEVELS + slot];
            int dx = std::abs(c % N - gx), dy = std::abs(c / N - gy);
            return HEURISTIC_WEIGHT *
                   (static_cast<float>(std::max(dx, dy)) + 0.41421356f * static_cast<float>(std::min(dx, dy)));
        };
        heap.clear();
        auto push = [&](int32_t node, float g, int32_t from, SvNavMove move, int feet) {
            if (nav->seen[static_cast<size_t>(node)] == sid && nav->cost[static_cast<size_t>(node)] <= g)
                return;
            nav->seen[static_cast<size_t>(node)] = sid;
            nav->cost[static_cast<size_t>(node)] = g;
            nav->parent[static_cast<size_t>(node)] = from;
            nav->via[static_cast<size_t>(node)] = static_cast<uint8_t>(move);
            node_feet[static_cast<size_t>(node)] = static_cast<int8_t>(feet);
            heap.push_back({g + h(node), node});
            std::push_heap(heap.begin(), heap.end(), std::greater<>());
        };
        push(c0 * SLOTS + start_slot, 0, -1, SvNavMove::WALK, feet0);
        nav->expanded = 0;
        nav->limited = false;
        nearest = -1;
        float nearest_h = h(c0 * SLOTS + start_slot);
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), std::greater<>());
            Entry e = heap.back();
            heap.pop_back();
            int32_t node = e.second;
            int c = node / SLOTS;
            int x = c % N, y = c / N;
            float g = nav->cost[static_cast<size_t>(node)];
            const float hn = h(node);
            if (e.first > g + hn + 1e-3f)
                continue; // a stale entry: the node was reached cheaper since
            if (x == gx && y == gy)
                return node;
            if (hn < nearest_h) {
                nearest_h = hn;
                nearest = node;
            }
            if (++nav->expanded > SEARCH_LIMIT) {
                nav->limited = true;
                break;
            }
            const int f = node_feet[static_cast<size_t>(node)];
            const uint64_t here = nav->solid[static_cast<size_t>(c)];
            for (int k = 0; k < 8; k++) {
                int nx = x + DX[k], ny = y + DY[k];
                if (!inside(nx, ny))
                    continue;
                int nc = column(nx, ny);
                const uint64_t there = nav->solid[static_cast<size_t>(nc)];
                bool diagonal = k >= 4;
                float base = diagonal ? 1.41421356f : 1.0f;
                bool reached = false;
                for (int i = 0; i < nav->count[static_cast<size_t>(nc)]; i++) {
                    int nf = nav->feet[static_cast<size_t>(nc) * SV_NAV_LEVELS + i];
                    SvNavMove move;
                    float cost = walk_cost(nav, x, y, f, k, nf, &move);
                    if (cost < 0)
                        continue;
                    reached = true;
                    push(nc * SLOTS + i, g + cost, node, move, nf);
                }
                if (reached || diagonal)
                    continue;
                // Walls dig; only voxels above the two bottom layers can be taken away.
                if (dig && f <= 62 && f - 3 >= 0 && clip(there, f) && !clear(there, f - 3, f - 1)) {
                    int voxels = __builtin_popcountll(there & range(f - 3, f - 1));
                    push(nc * SLOTS + SV_NAV_LEVELS + (f & 3), g + base + COST_DIG * static_cast<float>(voxels), node,
                         SvNavMove::DIG, f);
                }
                // A cliff digs into a ramp: one block up per column, with room to take the next.
                if (dig && f - 1 <= 62 && f - 5 >= 0 && clip(there, f - 1) && !clear(there, f - 5, f - 2) &&
                    clear(here, f - 4, f - 4)) {
                    int voxels = __builtin_popcountll(there & range(f - 5, f - 2));
                    push(nc * SLOTS + SV_NAV_LEVELS + ((f - 1) & 3),
                         g + base + COST_STEP_UP + COST_DIG * static_cast<float>(voxels), node, SvNavMove::DIG, f - 1);
                }
                // A gap: a line of blocks at the feet's level to the next place at that level.
                if (blocks > 0 && f <= 61 && clear(there, f - 3, f) && !clip(there, f + 1)) {
                    for (int len = 1; len <= SV_NAV_MAX_BRIDGE && len <= blocks; len++) {
                        int bx = x + DX[k] * (len + 1), by = y + DY[k] * (len + 1);
                        if (!inside(bx, by))
                            break;
                        int bc = column(bx, by);
                        uint64_t m = nav->solid[static_cast<size_t>(bc)];
                        int slot = -1;
                        for (int i = 0; i < nav->count[static_cast<size_t>(bc)]; i++)
                            if (nav->feet[static_cast<size_t>(bc) * SV_NAV_LEVELS + i] == f)
                                slot = i;
                        if (slot >= 0) {
                            push(bc * SLOTS + slot,
                                 g + static_cast<float>(len + 1) + COST_BRIDGE +
                                     COST_BRIDGE_BLOCK * static_cast<float>(len),
                                 node, SvNavMove::BRIDGE, f);
                            break;
                        }
                        if (!clear(m, f - 3, f))
                            break;
                    }
                }
            }
        }
        return static_cast<int32_t>(-1);
    };
    int32_t goal = search(nullptr);
    // The grid distance ran out before the goal: a long way round, or none. The goal's
    // walking field knows which; without one yet, one is built over the next steps
    // (sv_nav_work) and this plan makes do with the way nearest the goal.
    if (goal < 0 && nav->limited) {
        const int cell = field_cell(gx, gy);
        if (const SvNavField* f = field_find(nav, cell)) {
            const int expanded = nav->expanded;
            goal = search(&f->cost);
            nav->expanded += expanded;
        } else if (nav->build.cell < 0) {
            field_start(nav, gx, gy, cell);
        }
    }
    nav->plans++;
    nav->expanded_total += nav->expanded;
    nav->partial = goal < 0;
    if (goal < 0) {
        // No way found in time (or none at all): the way to the place nearest the goal.
        nav->failed++;
        goal = nearest;
        if (goal < 0)
            return path;
    }
    for (int32_t n = goal; n >= 0 && nav->parent[static_cast<size_t>(n)] >= 0;
         n = nav->parent[static_cast<size_t>(n)]) {
        int c = n / SLOTS;
        path.push_back({static_cast<int16_t>(c % N), static_cast<int16_t>(c / N), node_feet[static_cast<size_t>(n)],
                        static_cast<SvNavMove>(nav->via[static_cast<size_t>(n)])});
    }
    std::reverse(path.begin(), path.end());
    return path;
}

void sv_nav_work(SvNav* nav, int budget) {
    SvNavFieldBuild& b = nav->build;
    if (b.cell < 0 || nav->solid.empty())
        return;
    while (budget > 0 && b.waiting > 0) {
        // Nothing joins the bucket being read: every move costs at least a unit.
        std::vector<int32_t>& bucket = b.buckets[static_cast<size_t>(b.at % FIELD_BUCKETS)];
        for (; b.pos < bucket.size() && budget > 0; budget--) {
            const int32_t n = bucket[b.pos++];
            b.waiting--;
            if (b.dist[static_cast<size_t>(n)] != b.at)
                continue; // reached cheaper since it was put here
            const int c = n / SV_NAV_LEVELS, x = c % N, y = c / N;
            const int nf = nav->feet[static_cast<size_t>(n)];
            for (int k = 0; k < 8; k++) {
                const int px = x - DX[k], py = y - DY[k];
                if (!inside(px, py))
                    continue;
                const int pc = column(px, py);
                for (int j = 0; j < nav->count[static_cast<size_t>(pc)]; j++) {
                    SvNavMove move;
                    const float cost =
                        walk_cost(nav, px, py, nav->feet[static_cast<size_t>(pc) * SV_NAV_LEVELS + j], k, nf, &move);
                    if (cost < 0)
                        continue;
                    const size_t p = static_cast<size_t>(pc) * SV_NAV_LEVELS + j;
                    const int32_t d = b.at + std::max(1, static_cast<int>(std::lround(cost / FIELD_UNIT)));
                    if (d < b.dist[p]) {
                        b.dist[p] = d;
                        b.buckets[static_cast<size_t>(d % FIELD_BUCKETS)].push_back(static_cast<int32_t>(p));
                        b.waiting++;
                    }
                }
            }
        }
        if (b.pos < bucket.size())
            return; // out of budget inside this bucket: the rest next time
        bucket.clear();
        b.pos = 0;
        b.at++;
    }
    if (b.waiting == 0)
        field_finish(nav);
}
