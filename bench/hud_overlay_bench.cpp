// The overlay's per-frame table work: the scoreboard over a full server, and the
// map-marker pass over every player slot.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "game/camera.h"
#include "ui/hud_overlay.h"

namespace {

// Refills one static table and returns a pointer to it, so callers must not free it. The fixed
// seed repeats the same scores and positions on each call, which gives both benchmarks the same
// input.
Player* full_table() {
    static Player table[PLAYERS_MAX];
    srand(7);
    for (int id = 0; id < PLAYERS_MAX; id++) {
        table[id] = {};
        table[id].connected = 1;
        table[id].alive = 1;
        // The remainder of id by 3 picks the side: 0 and 1 are used as the team number itself and
        // 2 becomes a spectator, so id 6 is on team 0 and id 5 watches.
        table[id].team = static_cast<uint8_t>(id % 3 == 2 ? PLAYER_TEAM_SPECTATOR : id % 3);
        table[id].score = rand() % 40;
        table[id].position = {static_cast<float>(rand() % 512), 30.0f, static_cast<float>(rand() % 512)};
    }
    return table;
}

void BM_HudScoreColumns(benchmark::State& state) {
    Player* table = full_table();
    static HudScoreColumns columns;
    for (auto _ : state) {
        hud_overlay_score_columns(table, PLAYERS_MAX, &columns);
        benchmark::DoNotOptimize(columns.count);
    }
    state.SetItemsProcessed(state.iterations() * PLAYERS_MAX);
}
BENCHMARK(BM_HudScoreColumns);

void BM_HudMinimapMarkers(benchmark::State& state) {
    Player* table = full_table();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int id = 0; id < PLAYERS_MAX; id++) {
            const Player& p = table[id];
            // The viewer is slot 0 at the map centre (256, 256). A slot that fails either test
            // skips the point and angle maths.
            if (!hud_overlay_map_candidate(p, id, 0, 0, CAMERA_MODE_FREE, false) ||
                !hud_overlay_minimap_inside(256.0f, 256.0f, p.position.x, p.position.z))
                continue;
            float x, y;
            hud_overlay_minimap_point(256.0f, 256.0f, p.position.x, p.position.z, false, 1920, 1.8f, &x, &y);
            // Adding up the results gives DoNotOptimize one value that depends on every call, so
            // the compiler cannot drop them.
            sum += x + y + hud_overlay_marker_angle(p.orientation.x, p.orientation.z);
        }
        benchmark::DoNotOptimize(sum);
    }
    // Skipped slots count as items too, so the rate is per table slot, not per marker placed.
    state.SetItemsProcessed(state.iterations() * PLAYERS_MAX);
}
BENCHMARK(BM_HudMinimapMarkers);

} // namespace
