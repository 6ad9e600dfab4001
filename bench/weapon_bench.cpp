// The gun's hot paths on a generated map of real density: one shotgun shot
// (8 pellets, 8 hit-scans against 32 players with the real part placement)
// and one frame of 1280 live tracers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_world.h"
#include "game/camera.h"
#include "game/game_map.h"
#include "game/player_draw.h"
#include "game/players.h"
#include "game/tracer.h"
#include "game/weapon.h"
#include "world/map.h"

namespace {

// Height of the first empty voxel above the ground of column (x, z).
float ground(int x, int z) {
    int y = map_size_y - 1;
    while (y > 0 && map_get(x, y - 1, z) == MAP_EMPTY)
        y--;
    return static_cast<float>(y);
}

void weapon_bench_world() {
    static bool made = false;
    if (made)
        return;
    made = true;
    bench_load_generated_map();
    bench_figure_models();
}

Player standing(float x, float z) {
    Player p{};
    p.connected = p.alive = 1;
    p.team = 1;
    p.tool = PLAYER_TOOL_GUN;
    const float y = ground(static_cast<int>(x), static_cast<int>(z)) + 2.25f;
    p.position = p.eye = {x, y, z};
    p.orientation = p.orientation_smooth = {0.6f, 0.0f, 0.8f};
    return p;
}

// The local player turning on the spot and firing the shotgun at the 32 players around him.
void BM_WeaponShootShotgun(benchmark::State& state) {
    weapon_bench_world();
    players_init();
    game_conn.local_player_id = 0;
    players[0] = standing(256.5f, 256.5f);
    players[0].team = 0;
    players[0].weapon = PLAYER_WEAPON_SHOTGUN;
    for (int i = 0; i < 32; i++) {
        const float a = static_cast<float>(i) * 0.196f;
        players[i + 1] = standing(256.5f + 12.0f * std::cos(a), 256.5f + 12.0f * std::sin(a));
    }
    player_render_fn = player_render;
    tracer_init();
    float now = 100.0f, angle = 0.0f;
    int shots = 0;
    for (auto _ : state) {
        angle += 0.05f;
        players[0].orientation = {std::cos(angle), -0.05f, std::sin(angle)};
        weapon_shoot(now += 1.0f);
        // Tracers live half a second in play: keep the pool from filling up.
        if (++shots % 128 == 0) {
            state.PauseTiming();
            tracer_init();
            state.ResumeTiming();
        }
    }
    player_render_fn = nullptr;
    tracer_init();
}
BENCHMARK(BM_WeaponShootShotgun);

// One frame (1/60 s) of a full pool: tracers flying every way from head height over the map.
void BM_TracerUpdate1280(benchmark::State& state) {
    weapon_bench_world();
    players_init();
    tracer_init();
    std::srand(7);
    for (int i = 0; i < TRACER_SLOTS; i++) {
        const float x = 64.0f + static_cast<float>(std::rand() % 384),
                    z = 64.0f + static_cast<float>(std::rand() % 384);
        const float a = static_cast<float>(std::rand() % 6283) * 0.001f;
        const float dy = static_cast<float>(std::rand() % 200 - 100) * 0.002f;
        tracer_add(static_cast<uint8_t>(i % 3), x, ground(static_cast<int>(x), static_cast<int>(z)) + 1.5f, z,
                   8.0f * std::cos(a), 8.0f * dy, 8.0f * std::sin(a), 0.0f);
    }
    const auto pool = game_map.tracers;
    for (auto _ : state) {
        tracer_update(1.0f / 60.0f, 0.1f);
        state.PauseTiming();
        game_map.tracers = pool;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TracerUpdate1280)->Unit(benchmark::kMicrosecond);

} // namespace
