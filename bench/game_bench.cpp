// Per-frame cost of the game simulation on a small hand-built terrain: the
// movement step of one player (every slot runs it each frame), the block ray
// under the crosshair, and a full hit-scan over 32 players.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "game/camera.h"
#include "game/players.h"
#include "sim/aabb.h"
#include "world/map.h"

namespace {

// Rolling ground with a few walls; made once for all benchmarks.
void game_bench_world() {
    static bool made = false;
    if (made)
        return;
    made = true;
    map_init();
    map_locks_init();
    for (int x = 0; x < map_size_x; x++) {
        for (int z = 0; z < map_size_z; z++) {
            const int h = 20 + static_cast<int>(4.0 * std::sin(x * 0.05) + 4.0 * std::cos(z * 0.07));
            for (int y = 0; y <= h; y++)
                map_colors[map_index(x, y, z)] = 0x00406080u;
        }
    }
    for (int y = 20; y < 40; y++)
        for (int z = 0; z < map_size_z; z++)
            map_colors[map_index(300, y, z)] = 0x00808080u;
}

// A player walking and strafing in a circle over the terrain, 60 steps a second.
void BM_PlayerMove(benchmark::State& state) {
    game_bench_world();
    Player p{};
    p.alive = p.connected = 1;
    p.keys = PLAYER_KEY_FORWARD | PLAYER_KEY_LEFT;
    p.position = {256.5f, 40.0f, 256.5f};
    float now = 0.0f, angle = 0.0f;
    for (auto _ : state) {
        angle += 0.01f;
        p.orientation = {std::cos(angle), 0.0f, std::sin(angle)};
        now += 1.0f / 60.0f;
        benchmark::DoNotOptimize(player_move_at(map_store_view(), &p, 1.0f / 60.0f, now));
    }
}
BENCHMARK(BM_PlayerMove);

// The crosshair ray: level rays that cross the map until they meet the wall or run out.
void BM_BlockRay(benchmark::State& state) {
    game_bench_world();
    float angle = 0.0f;
    for (auto _ : state) {
        angle += 0.013f;
        const float dx = std::cos(angle), dz = std::sin(angle);
        benchmark::DoNotOptimize(camera_raycast(CAMERA_RAY_SOLID, 256.5f, 35.5f, 256.5f, dx, -0.02f, dz));
    }
}
BENCHMARK(BM_BlockRay);

// A ray along another player's view as the server relays it: not normalised, here
// 100 blocks long and steeply up, so most of its walk lies above the map.
void BM_BlockRayLongUpwards(benchmark::State& state) {
    game_bench_world();
    float angle = 0.0f;
    for (auto _ : state) {
        angle += 0.013f;
        benchmark::DoNotOptimize(
            camera_raycast(CAMERA_RAY_SOLID, 256.5f, 35.5f, 256.5f, std::cos(angle), 100.0f, std::sin(angle)));
    }
}
BENCHMARK(BM_BlockRayLongUpwards);

// One shot's hit-scan with 32 players around; the part test is a single box each.
void BM_HitScan(benchmark::State& state) {
    game_bench_world();
    for (int i = 0; i < 32; i++) {
        Player& p = players[i + 1];
        p.connected = p.alive = 1;
        p.position = {256.5f + 20.0f * std::cos(i * 0.2f), 34.0f, 256.5f + 20.0f * std::sin(i * 0.2f)};
    }
    player_render_fn = [](Player* p, int, const Ray* ray, int) {
        AABB box = {p->position.x - 0.4f, p->position.y - 2.25f, p->position.z - 0.4f,
                    p->position.x + 0.4f, p->position.y + 0.45f, p->position.z + 0.4f};
        return ray && aabb_intersection_ray(&box, ray) ? 1 : 0;
    };
    Hit hit;
    float angle = 0.0f;
    for (auto _ : state) {
        angle += 0.011f;
        camera_hit(&hit, 0, 256.5f, 34.5f, 256.5f, std::cos(angle), 0.0f, std::sin(angle), 128.0f);
        benchmark::DoNotOptimize(hit.type);
    }
    player_render_fn = nullptr;
}
BENCHMARK(BM_HitScan);

} // namespace
