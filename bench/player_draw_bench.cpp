// The figure's body-part ray test, which every shot's hit-scan and every frame's
// crosshair target run per player: one standing player, and a full hit-scan over
// 32 players with the real part placement.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench_world.h"

#include "game/camera.h"
#include "game/player_draw.h"
#include "game/players.h"
#include "render/kv6.h"
#include "sim/aabb.h"
#include "world/map.h"

namespace {

Player bench_player(float x, float z) {
    Player p{};
    p.connected = p.alive = 1;
    p.tool = PLAYER_TOOL_GUN;
    p.position = p.eye = {x, 34.0f, z};
    p.orientation = p.orientation_smooth = {0.6f, 0.0f, 0.8f};
    p.velocity = {0.1f, 0.0f, 0.05f};
    return p;
}

// Rays sweeping across one player at head, chest and leg height.
void BM_FigureRayTest(benchmark::State& state) {
    bench_figure_models();
    Player p = bench_player(256.5f, 256.5f);
    float angle = 0.0f;
    for (auto _ : state) {
        angle += 0.01f;
        const Ray ray = {246.5f, 33.0f + std::fmod(angle, 2.5f), 256.5f, 10.0f, 0.0f, std::sin(angle)};
        benchmark::DoNotOptimize(player_render_at(&p, 1, &ray, 0, 10.0f));
    }
}
BENCHMARK(BM_FigureRayTest);

// One shot's hit-scan with 32 players around, each tested part by part.
void BM_FigureHitScan(benchmark::State& state) {
    bench_figure_models();
    map_init(); // empty: only the players stop the rays
    map_locks_init();
    players_init();
    for (int i = 0; i < 32; i++)
        players[i + 1] = bench_player(256.5f + 20.0f * std::cos(i * 0.2f), 256.5f + 20.0f * std::sin(i * 0.2f));
    player_render_fn = player_render;
    Hit hit;
    float angle = 0.0f;
    for (auto _ : state) {
        angle += 0.011f;
        camera_hit(&hit, 0, 256.5f, 34.5f, 256.5f, std::cos(angle), 0.0f, std::sin(angle), 128.0f);
        benchmark::DoNotOptimize(hit.type);
    }
    player_render_fn = nullptr;
}
BENCHMARK(BM_FigureHitScan);

} // namespace
