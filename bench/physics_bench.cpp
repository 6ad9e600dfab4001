// Block physics on a generated map of real density: a removal beside grounded
// terrain, the detach of a 10,000-voxel piece (indexed search beside the plain
// linear scans), the worst removal we could build: one inside a floating mass
// larger than any group, where each of the six searches walks to its bound, and a
// hostile server's barrage of 300 grenade block actions into such a mass in one
// frame, through the real packet reader (the worst frame it makes is the figure).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "bench_world.h"
#include "net/network.h"
#include "proto/packets.h"
#include "world/map_physics.h"

namespace {

constexpr uint32_t STONE = 0x00646464u;

void load_real_map() {
    bench_load_generated_map();
    for (FallingGroup& g : map_falling_groups)
        map_falling_free(&g);
    map_physics_work = {};
}

// Each benchmark iteration is a frame: a fresh physics budget.
void next_frame() { map_physics_frame(map_store_edit()); }

bool solid(int x, int y, int z) { return map_inside(x, y, z) && map_colors[map_index(x, y, z)] != MAP_EMPTY; }

void fill(int x0, int y0, int z0, int x1, int y1, int z1, uint32_t c) {
    for (int y = y0; y <= y1; y++)
        for (int z = z0; z <= z1; z++)
            for (int x = x0; x <= x1; x++)
                map_colors[map_index(x, y, z)] = c;
}

int groups_used() {
    int n = 0;
    for (const FallingGroup& g : map_falling_groups)
        n += g.used;
    return n;
}

// Solid voxels at height 3 or more with an empty side: the removals a shot or a
// spade makes on a hillside. Only those whose removal detaches nothing are kept.
std::vector<Point> hillside_removals() {
    std::vector<Point> out;
    for (int z = 8; z < map_size_z - 8 && out.size() < 512; z += 13)
        for (int x = 8; x < map_size_x - 8 && out.size() < 512; x += 11)
            for (int y = map_size_y - 1; y >= 3; y--)
                if (solid(x, y, z) && (!solid(x + 1, y, z) || !solid(x - 1, y, z))) {
                    const uint32_t c = map_colors[map_index(x, y, z)];
                    map_colors[map_index(x, y, z)] = MAP_EMPTY;
                    next_frame();
                    map_update_physics(map_store_edit(), x, y, z);
                    map_colors[map_index(x, y, z)] = c;
                    if (groups_used() == 0)
                        out.push_back({x, y, z});
                    else
                        load_real_map();
                    break;
                }
    return out;
}

void BM_physics_grounded_removal(benchmark::State& state) {
    load_real_map();
    const std::vector<Point> removals = hillside_removals();
    size_t i = 0;
    for (auto _ : state) {
        const Point p = removals[i++ % removals.size()];
        const uint32_t c = map_colors[map_index(p.x, p.y, p.z)];
        map_colors[map_index(p.x, p.y, p.z)] = MAP_EMPTY;
        next_frame();
        map_update_physics(map_store_edit(), p.x, p.y, p.z);
        map_colors[map_index(p.x, p.y, p.z)] = c;
    }
    state.counters["removals"] = static_cast<double>(removals.size());
}
BENCHMARK(BM_physics_grounded_removal)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// A 100 x 100 slab at height 40 in a hole carved into the map, held by one post:
// removing the post's top voxel frees 10,000 voxels.
constexpr int SLAB_X = 200, SLAB_Z = 200, SLAB_Y = 40, POST_X = 250, POST_Z = 250;
void build_slab_site() {
    load_real_map();
    fill(SLAB_X - 10, 3, SLAB_Z - 10, SLAB_X + 109, map_size_y - 1, SLAB_Z + 109, MAP_EMPTY);
    fill(POST_X, 3, POST_Z, POST_X, SLAB_Y - 1, POST_Z, STONE);
}
void rebuild_slab() {
    for (FallingGroup& g : map_falling_groups)
        map_falling_free(&g);
    fill(SLAB_X, SLAB_Y, SLAB_Z, SLAB_X + 99, SLAB_Y, SLAB_Z + 99, STONE);
    map_colors[map_index(POST_X, SLAB_Y - 1, POST_Z)] = MAP_EMPTY; // the post's top, removed
}

void BM_physics_detach_10k(benchmark::State& state) {
    build_slab_site();
    for (auto _ : state) {
        state.PauseTiming();
        rebuild_slab();
        next_frame();
        state.ResumeTiming();
        map_update_physics(map_store_edit(), POST_X, SLAB_Y - 1, POST_Z);
    }
    state.counters["voxels"] = map_falling_groups[0].count;
}
BENCHMARK(BM_physics_detach_10k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_physics_search_10k(benchmark::State& state) {
    build_slab_site();
    rebuild_slab();
    std::vector<MapPhysicsNode> nodes;
    for (auto _ : state)
        benchmark::DoNotOptimize(map_physics_search(map_store_view(), POST_X, SLAB_Y, POST_Z, nodes));
    state.counters["voxels"] = static_cast<double>(nodes.size());
}
BENCHMARK(BM_physics_search_10k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_physics_search_10k_linear(benchmark::State& state) {
    build_slab_site();
    rebuild_slab();
    std::vector<MapPhysicsNode> nodes;
    for (auto _ : state)
        benchmark::DoNotOptimize(map_physics_search_linear(map_store_view(), POST_X, SLAB_Y, POST_Z, nodes));
    state.counters["voxels"] = static_cast<double>(nodes.size());
}
BENCHMARK(BM_physics_search_10k_linear)->Unit(benchmark::kMillisecond)->Iterations(3);

// The worst removal: the centre of a floating 100 x 100 x 8 block (80,000 voxels,
// more than a group may hold). All six neighbours are solid and each search walks
// to its bound before calling the mass grounded; nothing changes.
void BM_physics_worst_removal(benchmark::State& state) {
    build_slab_site();
    rebuild_slab();
    fill(SLAB_X, SLAB_Y, SLAB_Z, SLAB_X + 99, SLAB_Y + 7, SLAB_Z + 99, STONE);
    const int x = SLAB_X + 50, y = SLAB_Y + 4, z = SLAB_Z + 50;
    for (auto _ : state) {
        map_colors[map_index(x, y, z)] = MAP_EMPTY;
        next_frame();
        map_update_physics(map_store_edit(), x, y, z);
        map_colors[map_index(x, y, z)] = STONE;
    }
    state.counters["groups"] = groups_used();
}
BENCHMARK(BM_physics_worst_removal)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// 300 grenade block actions in one frame into a floating 100 x 100 x 8 block
// (80,000 voxels, more than a group may hold), each at a fresh place of it, read by
// the packet reader; then frames until no search waits. The time is the whole
// barrage; worst_frame_ms the longest frame, frames how many it took.
void BM_physics_grenade_barrage(benchmark::State& state) {
    build_slab_site();
    double worst = 0.0, frames = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        fill(SLAB_X, SLAB_Y, SLAB_Z, SLAB_X + 99, SLAB_Y + 7, SLAB_Z + 99, STONE);
        map_colors[map_index(POST_X, SLAB_Y - 1, POST_Z)] = MAP_EMPTY;
        for (FallingGroup& g : map_falling_groups)
            map_falling_free(&g);
        map_physics_work = {};
        std::vector<std::vector<uint8_t>> packets;
        for (int i = 0; i < 300; i++) {
            // Wire frame: x, then the map's z as y, then 63 - height as z.
            const PacketBlockAction a{
                0, PACKET_BLOCK_GRENADE, {SLAB_X + 5 + 5 * (i % 18), SLAB_Z + 5 + 5 * (i / 18), 63 - (SLAB_Y + 4)}};
            std::vector<uint8_t> p(64);
            p.resize(static_cast<size_t>(packet_build(a, p)));
            packets.push_back(std::move(p));
        }
        state.ResumeTiming();
        double longest = 0.0;
        int n = 0;
        do {
            const auto t0 = std::chrono::steady_clock::now();
            next_frame();
            if (n == 0)
                for (const std::vector<uint8_t>& p : packets)
                    network_dispatch(p);
            longest = std::max(
                longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            n++;
        } while (map_physics_work.next < map_physics_work.pending.size());
        worst = std::max(worst, longest);
        frames = n;
    }
    state.counters["worst_frame_ms"] = worst;
    state.counters["frames"] = frames;
}
BENCHMARK(BM_physics_grenade_barrage)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

namespace {

// The mesh of the largest group a detach makes (a 32 x 32 x 32 cube), built in the
// group's first frame.
void BM_physics_falling_mesh_32k(benchmark::State& state) {
    FallingGroup g{};
    for (int y = 0; y < 32; y++)
        for (int z = 0; z < 32; z++)
            for (int x = 0; x < 32; x++) {
                g.voxels.push_back({x, y, z, 1});
                g.colors.push_back(STONE);
            }
    g.count = static_cast<int32_t>(g.voxels.size());
    std::vector<float> positions(static_cast<size_t>(g.count) * 24 * 3);
    std::vector<uint8_t> colors(static_cast<size_t>(g.count) * 24 * 4);
    for (auto _ : state)
        benchmark::DoNotOptimize(map_falling_mesh(&g, positions.data(), colors.data()));
}
BENCHMARK(BM_physics_falling_mesh_32k)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace
