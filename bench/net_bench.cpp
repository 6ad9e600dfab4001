// The network's hot paths: inflating a whole generated map at the end of a
// transfer (one pass into a reservation of the cap's size), and one frame's
// world update for 32 players through the real dispatcher.
#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_world.h"
#include "game/players.h"
#include "net/network.h"
#include "net/network_map.h"
#include "proto/packets.h"

namespace {

const std::vector<uint8_t>& bench_stream() { return bench_generated_zlib(); }

// The whole stream in one pass (the CRC-32 is taken later, when the cache file is written).
void BM_network_map_inflate(benchmark::State& state) {
    const std::vector<uint8_t>& stream = bench_stream();
    size_t size = 0;
    for (auto _ : state) {
        uint8_t* vxl = nullptr;
        NetworkMapInflate r = network_map_inflate(stream, NETWORK_MAP_INFLATED_MAX, &vxl, &size);
        benchmark::DoNotOptimize(r);
        free(vxl);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    state.counters["stream_bytes"] = static_cast<double>(stream.size());
    state.counters["map_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_network_map_inflate)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The transfer's way: the stream collected in 8 KiB pieces, then the one pass.
void BM_network_map_inflate_pieces(benchmark::State& state) {
    const std::vector<uint8_t>& stream = bench_stream();
    size_t size = 0;
    for (auto _ : state) {
        NetworkMapStream s;
        for (size_t at = 0; at < stream.size(); at += 8192) {
            const size_t n = std::min<size_t>(8192, stream.size() - at);
            if (s.size + n > s.capacity) {
                s.capacity += NETWORK_MAP_STEP;
                s.bytes = static_cast<uint8_t*>(realloc(s.bytes, s.capacity));
            }
            memcpy(s.bytes + s.size, stream.data() + at, n);
            s.size += n;
        }
        uint8_t* vxl = nullptr;
        benchmark::DoNotOptimize(
            network_map_inflate(std::span<const uint8_t>(s.bytes, s.size), NETWORK_MAP_INFLATED_MAX, &vxl, &size));
        free(vxl);
        network_map_stream_free(s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_network_map_inflate_pieces)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Floor: one libdeflate pass with the output size known and the buffer ready.
void BM_network_map_inflate_floor(benchmark::State& state) {
    const std::vector<uint8_t>& stream = bench_stream();
    std::vector<uint8_t> out(NETWORK_MAP_INFLATED_MAX);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    size_t size = 0;
    for (auto _ : state) {
        libdeflate_result r =
            libdeflate_zlib_decompress(d, stream.data(), stream.size(), out.data(), out.size(), &size);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    libdeflate_free_decompressor(d);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_network_map_inflate_floor)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_network_world_update(benchmark::State& state) {
    players_init();
    game_conn.local_player_id = 40;
    for (int i = 0; i < 32; i++) {
        players[size_t(i)].connected = 1;
        players[size_t(i)].alive = 1;
    }
    static PacketWorldUpdate update;
    update.keyed = false;
    update.count = 32;
    for (int i = 0; i < 32; i++)
        update.entries[size_t(i)] = {uint8_t(i), {float(i), 100.0f, 40.0f}, {1.0f, 0.0f, 0.0f}};
    std::vector<uint8_t> packet(1 + 32 * PACKET_WORLD_UPDATE_FIXED);
    packet_build(update, packet);
    for (auto _ : state) {
        network_dispatch(packet);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 32);
}
BENCHMARK(BM_network_world_update);

} // namespace
