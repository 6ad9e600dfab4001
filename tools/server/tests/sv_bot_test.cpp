#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "sv_bot.h"
#include "sv_bot_local.h"
#include "sv_fixture.h"
#include "sv_game.h"
#include "world/map.h"

namespace {

// A game on a copy of a map, stepped in simulated time faster than real time.
struct World {
    std::unique_ptr<SvGame> g = std::make_unique<SvGame>();
    double now = 100;
    explicit World(const SvMap& map, int mode = 0, int skill = 1, uint32_t seed = 1) {
        g->map = map;
        SvOptions o;
        o.mode = mode;
        o.bot_skill = skill;
        o.seed = seed;
        o.respawn_delay = 2;
        sv_game_init(g.get(), o);
    }
    // Runs until done() or the simulated seconds are up; true when done.
    template <typename F>
    bool run(double seconds, F done) {
        for (double end = now + seconds; now < end;) {
            now += SV_BOT_STEP;
            sv_game_tick(g.get(), now);
            g->out.clear();
            if (done())
                return true;
        }
        return false;
    }
};

TEST(SvBot, TwoBotsOfOppositeTeamsFindAndKillEachOther) {
    World w(sv_test_flat_map());
    int a = sv_game_add_bot(w.g.get(), w.now), b = sv_game_add_bot(w.g.get(), w.now);
    ASSERT_EQ(w.g->players[(size_t)a].team + w.g->players[(size_t)b].team, 1);
    bool killed = w.run(120, [&] { return w.g->players[(size_t)a].kills + w.g->players[(size_t)b].kills > 0; });
    EXPECT_TRUE(killed) << w.g->players[(size_t)a].position.x << " " << w.g->players[(size_t)b].position.x;
}

} // namespace
