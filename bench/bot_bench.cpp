// The bots of the practice server: one server tick (one bot step) with 31 bots fighting
// on a generated map, and one path plan from one team base to the other.
#include <benchmark/benchmark.h>

#include "sv_bot.h"
#include "sv_bot_local.h"
#include "sv_game.h"
#include "sv_log.h"

namespace {

SvGame* bot_game() {
    static SvGame* g = [] {
        sv_log_to(nullptr);
        SvGame* game = new SvGame;
        sv_map_generate(&game->map, 1);
        game->map.name = "bench";
        SvOptions o;
        o.bot_skill = 2;
        sv_game_init(game, o);
        for (int i = 0; i < 31; i++)
            sv_game_add_bot(game, 0);
        // Into the game: the bots spread out and meet.
        for (double t = SV_BOT_STEP; t < 40; t += SV_BOT_STEP) {
            sv_game_tick(game, t);
            game->out.clear();
        }
        return game;
    }();
    return g;
}

void BM_BotTick31(benchmark::State& state) {
    SvGame* g = bot_game();
    double now = g->last_tick;
    for (auto _ : state) {
        now += SV_BOT_STEP;
        sv_game_tick(g, now);
        g->out.clear();
    }
    SvNav* nav = &sv_bots(g)->nav;
    state.counters["plans"] = static_cast<double>(nav->plans);
    state.counters["failed"] = static_cast<double>(nav->failed);
    state.counters["expanded"] = static_cast<double>(nav->expanded_total);
}
BENCHMARK(BM_BotTick31)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_BotPlanAcrossTheMap(benchmark::State& state) {
    SvGame* g = bot_game();
    SvNav* nav = &sv_bots(g)->nav;
    int feet = sv_nav_feet_near(nav, 40, 256, 0);
    size_t length = 0;
    for (auto _ : state) {
        auto path = sv_nav_plan(nav, 40, 256, feet, 470, 256, false, 50);
        length = path.size();
        benchmark::DoNotOptimize(path.data());
    }
    state.counters["waypoints"] = static_cast<double>(length);
    state.counters["expanded"] = static_cast<double>(nav->expanded);
}
BENCHMARK(BM_BotPlanAcrossTheMap)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
