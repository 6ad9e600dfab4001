// The asset step of every build: how long each part of the set takes to render in memory.
#include <benchmark/benchmark.h>

#include "assetgen.h"

namespace {

template <void (*Make)(AssetList&)>
void BM_assetgen(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        AssetList out;
        Make(out);
        bytes = 0;
        for (const AssetFile& f : out)
            bytes += f.bytes.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = double(bytes);
}

BENCHMARK(BM_assetgen<assetgen_models>)->Name("assetgen_models")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_assetgen<assetgen_images>)->Name("assetgen_images")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_assetgen<assetgen_sounds>)->Name("assetgen_sounds")->Unit(benchmark::kMillisecond);

} // namespace
