// Meshing all 1024 chunks of a generated map on one thread, naive and greedy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "mapgen.h"
#include "render/chunk_mesh.h"
#include "world/map.h"

namespace {

// Fills the shared voxel store on the first call only, so both meshers and all their repetitions
// work on the same terrain and generation stays outside the timed loop.
void bench_map() {
    static bool ready = false;
    if (ready)
        return;
    map_init();
    map_locks_init();
    const std::vector<uint32_t> map = mapgen_generate(1);
    std::copy(map.begin(), map.end(), map_colors);
    ready = true;
}

template <bool Greedy>
void BM_mesh_all_chunks(benchmark::State& state) {
    bench_map();
    ChunkMesh mesh; // one worker's record, reused as the workers do
    int64_t quads = 0;
    for (auto _ : state) {
        // Restarted on each pass, so the counter reports the quads of one map, not a sum over
        // iterations.
        quads = 0;
        for (int chunk = 0; chunk < 1024; chunk++) {
            // Row-major chunk index to the chunk's corner in blocks: chunk 37 is column 5, row 1,
            // so x0 = 80 and z0 = 16.
            mesh.x0 = (chunk % 32) * 16;
            mesh.z0 = (chunk / 32) * 16;
            if (Greedy)
                chunk_generate_greedy(mesh);
            else
                chunk_generate_naive(mesh);
            // Four vertices make one quad.
            quads += mesh.vertex_count / 4;
            benchmark::DoNotOptimize(mesh.positions.data());
        }
    }
    state.counters["quads_per_map"] = static_cast<double>(quads);
}
BENCHMARK(BM_mesh_all_chunks<false>)
    ->Name("BM_mesh_naive")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_mesh_all_chunks<true>)
    ->Name("BM_mesh_greedy")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
