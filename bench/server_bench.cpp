// The local game server's hot paths: a connecting client's map stream after the
// map changed (VXL encode and zlib), and the handling of one block action.
#include <benchmark/benchmark.h>

#include "sv_game.h"
#include "sv_log.h"

namespace {

SvGame* bench_game() {
    static SvGame* g = [] {
        SvGame* game = new SvGame;
        sv_map_generate(&game->map, 1);
        game->map.name = "bench";
        sv_game_init(game, SvOptions{});
        return game;
    }();
    return g;
}

void BM_ServerMapStream(benchmark::State& state) {
    SvGame* g = bench_game();
    for (auto _ : state) {
        g->map.dirty = true;
        sv_map_stream(&g->map);
        benchmark::DoNotOptimize(g->map.zlib.data());
    }
    state.counters["zlib_bytes"] = static_cast<double>(g->map.zlib.size());
}
BENCHMARK(BM_ServerMapStream)->Unit(benchmark::kMillisecond);

// Build then dig the same block: two actions per iteration, each printed and broadcast.
void BM_ServerBlockAction(benchmark::State& state) {
    SvGame* g = bench_game();
    sv_log_to(nullptr); // one line per packet would swamp the figures
    sv_game_connect(g, 0, 3, 0);
    uint8_t join[] = {PACKET_ID_EXISTING_PLAYER, 0, 0, 0, 2, 0, 0, 0, 0, 1, 2, 3, 'b', 0};
    sv_game_receive(g, 0, join, 0);
    SvPlayer& p = g->players[0];
    int top = sv_map_top(&g->map, 60, 256);
    p.position = {60.5f, 256.5f, top - 2.4f};
    auto action = [&](uint8_t tool, uint8_t kind) {
        p.tool = tool;
        std::array<uint8_t, 32> buf;
        int n = packet_build(PacketBlockAction{0, kind, {61, 256, top - 1}}, buf);
        sv_game_receive(g, 0, std::span<const uint8_t>(buf.data(), static_cast<size_t>(n)), 1);
    };
    for (auto _ : state) {
        action(1, PACKET_BLOCK_BUILD);
        action(0, PACKET_BLOCK_DESTROY);
        g->out.clear();
    }
    sv_game_disconnect(g, 0, 2);
}
BENCHMARK(BM_ServerBlockAction);

} // namespace
