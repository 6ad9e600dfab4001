// VXL decoding of a full generated map, beside one sequential pass over the voxel
// array (the floor a decode cannot beat). Both run on the already-touched store.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "mapgen.h"
#include "world/map.h"
#include "world/map_vxl.h"

namespace {

const std::vector<uint8_t>& bench_vxl() {
    static const std::vector<uint8_t> vxl = [] {
        std::vector<uint8_t> out;
        mapgen_vxl_encode(mapgen_generate(1).data(), out);
        return out;
    }();
    return vxl;
}

void bench_ready() {
    map_init();
    map_locks_init();
}

void BM_map_vxl_load(benchmark::State& state) {
    bench_ready();
    const std::vector<uint8_t>& vxl = bench_vxl();
    for (auto _ : state) {
        const bool ok = map_vxl_load(vxl, map_colors);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(vxl.size()));
    state.counters["stream_bytes"] = static_cast<double>(vxl.size());
}
BENCHMARK(BM_map_vxl_load)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Writes every voxel once in memory order.
void BM_map_sequential_pass(benchmark::State& state) {
    bench_ready();
    const size_t n = static_cast<size_t>(map_size_x) * map_size_y * map_size_z;
    uint32_t v = 0;
    for (auto _ : state) {
        uint32_t* p = map_colors;
        for (size_t i = 0; i < n; i++)
            p[i] = v + static_cast<uint32_t>(i);
        v++;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n * 4));
}
BENCHMARK(BM_map_sequential_pass)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Copies the whole store onto itself from a second array: the bandwidth floor of a
// pass that reads one stream and writes the store.
void BM_map_store_memcpy(benchmark::State& state) {
    bench_ready();
    const size_t bytes = static_cast<size_t>(map_size_x) * map_size_y * map_size_z * 4;
    static std::vector<uint32_t> source(bytes / 4, 0x00112233u);
    for (auto _ : state) {
        memcpy(map_colors, source.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_map_store_memcpy)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
