#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "mapgen.h"
#include "sv_bot.h"
#include "sv_bot_local.h"
#include "sv_fixture.h"
#include "sv_game.h"
#include "world/map.h"

namespace {

constexpr int GROUND = SV_TEST_GROUND;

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
        o.spawn_protection = 0; // shots right after a spawn count here
        sv_game_init(g.get(), o);
    }
    SvPlayer& player(int slot) { return g->players[static_cast<size_t>(slot)]; }
    // A joined player that does nothing.
    int idle(uint8_t team) {
        int slot = sv_game_free_slot(g.get());
        sv_game_connect(g.get(), slot, 3, now);
        PacketExistingPlayer j = {};
        j.team = team;
        j.player_name = "Idle";
        std::array<uint8_t, 64> buf;
        int n = packet_build(j, buf);
        sv_game_receive(g.get(), slot, std::span<const uint8_t>(buf.data(), static_cast<size_t>(n)), now);
        return slot;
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

const SvMap& generated_map(uint32_t seed) {
    static std::map<uint32_t, std::unique_ptr<SvMap>> maps;
    auto& m = maps[seed];
    if (!m) {
        m = std::make_unique<SvMap>();
        sv_map_generate(m.get(), seed);
    }
    return *m;
}

TEST(SvBot, TwoBotsOfOppositeTeamsFindAndKillEachOther) {
    for (uint32_t seed : {1u, 7u}) {
        World w(seed == 1 ? sv_test_flat_map() : generated_map(seed), 0, 1, seed);
        int a = sv_game_add_bot(w.g.get(), w.now), b = sv_game_add_bot(w.g.get(), w.now);
        ASSERT_EQ(w.player(a).team + w.player(b).team, 1);
        bool killed = w.run(400, [&] { return w.player(a).kills + w.player(b).kills > 0; });
        EXPECT_TRUE(killed) << "seed " << seed << " " << w.player(a).position.x << "," << w.player(a).position.y << " "
                            << w.player(b).position.x << "," << w.player(b).position.y;
    }
}

TEST(SvBot, ABotTeamCapturesTheIntelAgainstIdleOpponents) {
    World w(sv_test_flat_map());
    w.idle(1);
    w.idle(1);
    int a = sv_game_add_bot(w.g.get(), w.now), b = sv_game_add_bot(w.g.get(), w.now);
    ASSERT_EQ(w.player(a).team, 0);
    ASSERT_EQ(w.player(b).team, 0);
    bool captured = w.run(200, [&] { return w.g->state.ctf.score[0] > 0; });
    EXPECT_TRUE(captured);
}

TEST(SvBot, TerritoryBotsTakeContestedPosts) {
    World w(sv_test_flat_map(), 1);
    for (int i = 0; i < 4; i++)
        sv_game_add_bot(w.g.get(), w.now);
    const PacketTcState& tc = w.g->state.tc;
    auto owned = [&](int team) {
        int n = 0;
        for (int i = 0; i < tc.territory_count; i++)
            n += tc.territory[i].team == team;
        return n;
    };
    // Both teams start with three of eight; bots go and take the neutral ones.
    bool taken = w.run(120, [&] { return owned(0) + owned(1) > 6; });
    EXPECT_TRUE(taken) << owned(0) << " " << owned(1);
}

// A bot whose way east is shut by a wall across the whole map digs through it; with a
// gap in the wall it may go round; over a deep trench it builds a bridge; up a cliff
// it digs a ramp.
TEST(SvBot, AWalledOffBotDigsThroughGoesAroundOrBridges) {
    enum Case { WALL, WALL_WITH_GAP, TRENCH, CLIFF };
    for (Case c : {WALL, WALL_WITH_GAP, TRENCH, CLIFF}) {
        SvMap map = sv_test_flat_map();
        for (int y = 0; y < 512; y++)
            for (int x = 200; x < (c == CLIFF ? 512 : 204); x++) {
                if (c == TRENCH) {
                    for (int z = GROUND; z < 62; z++)
                        sv_map_set(&map, x, y, z, MAP_EMPTY);
                } else if (!(c == WALL_WITH_GAP && y > 300 && y < 306)) {
                    for (int z = GROUND - (c == CLIFF ? 6 : 8); z < GROUND; z++)
                        sv_map_set(&map, x, y, z, SV_TEST_GRASS);
                }
            }
        World w(map);
        int a = sv_game_add_bot(w.g.get(), w.now);
        ASSERT_EQ(w.player(a).team, 0);
        bool through = w.run(150, [&] { return w.player(a).position.x > 206; });
        EXPECT_TRUE(through) << "case " << c << " at " << w.player(a).position.x << "," << w.player(a).position.y;
        if (c == TRENCH) {
            EXPECT_NE(sv_map_get(&w.g->map, 201, static_cast<int>(w.player(a).position.y), GROUND), MAP_EMPTY)
                << "no bridge where the bot crossed";
        }
    }
}

// Bots on generated terrains neither leave the map nor stay inside blocks.
TEST(SvBot, BotsStayInTheMapAndOutOfBlocks) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        World w(generated_map(seed), seed % 2, static_cast<int>(seed) % 4, seed);
        for (int i = 0; i < 8; i++)
            sv_game_add_bot(w.g.get(), w.now);
        SvNav& nav = sv_bots(w.g.get())->nav;
        std::array<double, SV_SLOTS> inside_since;
        inside_since.fill(-1);
        double worst = 0;
        bool left = false;
        w.run(90, [&] {
            for (int s = 0; s < 8; s++) {
                const SvPlayer& p = w.player(s);
                if (!p.alive)
                    continue;
                left = left || p.position.x < 0 || p.position.y < 0 || p.position.x > 512 || p.position.y > 512 ||
                       p.position.z > 64;
                // The middle of the body inside a solid voxel.
                bool in = sv_nav_solid(&nav, static_cast<int>(p.position.x), static_cast<int>(p.position.y),
                                       static_cast<int>(p.position.z + 1.2f));
                if (!in)
                    inside_since[static_cast<size_t>(s)] = -1;
                else if (inside_since[static_cast<size_t>(s)] < 0)
                    inside_since[static_cast<size_t>(s)] = w.now;
                else
                    worst = std::max(worst, w.now - inside_since[static_cast<size_t>(s)]);
            }
            return false;
        });
        EXPECT_FALSE(left) << "seed " << seed;
        EXPECT_LT(worst, 3.0) << "seed " << seed;
    }
}

// On the practice map (the generated one of the default seed) a bot alone gets from its
// spawn to the enemy intel, across the river valley and round the cliffs at its banks,
// in about the time a player who knows the way needs, from either side.
TEST(SvBot, ABotCrossesThePracticeMapFromEitherSide) {
    for (int team : {0, 1}) {
        World w(generated_map(1));
        int idle = team == 1 ? w.idle(0) : -1; // the first bot joins the smaller team
        int bot = sv_game_add_bot(w.g.get(), w.now);
        if (idle >= 0)
            sv_game_disconnect(w.g.get(), idle, w.now);
        ASSERT_EQ(w.player(bot).team, team);
        const PacketVec3 intel = w.g->state.ctf.intel[1 - team].position;
        const double start = w.now;
        bool there = w.run(80, [&] {
            const SvPlayer& p = w.player(bot);
            return std::hypot(p.position.x - intel.x, p.position.y - intel.y) < 3 ||
                   (w.g->state.ctf.intel_flags & (1 << (1 - team)));
        });
        EXPECT_TRUE(there) << "team " << team << " at " << w.player(bot).position.x << "," << w.player(bot).position.y
                           << " after " << w.now - start << " s";
    }
}

TEST(SvBot, TheSameSeedPlaysTheSameGame) {
    auto play = [](uint32_t seed) {
        World w(sv_test_flat_map(), 0, 2, seed);
        for (int i = 0; i < 4; i++)
            sv_game_add_bot(w.g.get(), w.now);
        w.run(40, [] { return false; });
        std::vector<float> trace;
        for (int s = 0; s < 4; s++)
            trace.insert(trace.end(),
                         {w.player(s).position.x, w.player(s).position.y, static_cast<float>(w.player(s).kills)});
        return trace;
    };
    EXPECT_EQ(play(5), play(5));
    EXPECT_NE(play(5), play(6));
}

TEST(SvBot, NamesAreDistinctAndTeamsEven) {
    World w(sv_test_flat_map());
    w.g->options.max_players = 64;
    std::set<std::string> names;
    int teams[2] = {0, 0};
    for (int i = 0; i < 64; i++) {
        int s = sv_game_add_bot(w.g.get(), w.now);
        ASSERT_GE(s, 0);
        names.insert(w.player(s).name);
        teams[w.player(s).team]++;
        EXPECT_EQ(w.player(s).name.find_first_of("0123456789"), std::string::npos) << w.player(s).name;
    }
    EXPECT_EQ(names.size(), 64u);
    EXPECT_EQ(teams[0], 32);
    EXPECT_EQ(teams[1], 32);
}

TEST(SvBot, AJoiningHumanTakesABotsPlaceAndTeamsRebalance) {
    World w(sv_test_flat_map());
    w.g->options.max_players = 4;
    for (int i = 0; i < 4; i++)
        sv_game_add_bot(w.g.get(), w.now);
    ASSERT_EQ(sv_game_free_slot(w.g.get()), -1);
    int slot = sv_bots_make_room(w.g.get(), w.now);
    ASSERT_GE(slot, 0);
    EXPECT_FALSE(w.player(slot).connected);
    EXPECT_EQ(sv_game_free_slot(w.g.get()), slot);
    // Three bots left; two humans join the same team: a bot moves over to even it out.
    w.idle(0);
    int bots_in_0 = 0;
    for (int s = 0; s < 4; s++)
        bots_in_0 += w.player(s).bot && w.player(s).team == 0;
    w.run(8, [] { return false; });
    int sizes[2] = {0, 0};
    for (int s = 0; s < 4; s++)
        if (w.player(s).connected && w.player(s).joined)
            sizes[w.player(s).team]++;
    EXPECT_LE(std::abs(sizes[0] - sizes[1]), 1) << bots_in_0;
    EXPECT_EQ(sv_bots_make_room(w.g.get(), w.now) >= 0, true);
    // No bot left: no room to make.
    for (int s = 0; s < 4; s++)
        if (w.player(s).bot)
            sv_game_disconnect(w.g.get(), s, w.now);
    EXPECT_EQ(sv_bots_make_room(w.g.get(), w.now), -1);
}

// A player's hit goes through the same rules for a bot: it dies, comes back and plays on.
TEST(SvBot, ABotShotByAPlayerDiesAndRespawns) {
    World w(sv_test_flat_map());
    int human = w.idle(1);
    int bot = sv_game_add_bot(w.g.get(), w.now);
    ASSERT_EQ(w.player(bot).team, 0);
    w.run(1, [] { return false; });
    SvPlayer& h = w.player(human);
    h.position = {w.player(bot).position.x + 20, w.player(bot).position.y, w.player(bot).position.z};
    std::array<uint8_t, 16> buf;
    int n = packet_build(PacketHit{static_cast<uint8_t>(bot), 1}, buf);
    sv_game_receive(w.g.get(), human, std::span<const uint8_t>(buf.data(), static_cast<size_t>(n)), w.now);
    EXPECT_FALSE(w.player(bot).alive);
    EXPECT_EQ(h.kills, 1u);
    PacketVec3 dead = w.player(bot).position;
    ASSERT_TRUE(w.run(5, [&] { return w.player(bot).alive; }));
    PacketVec3 back = w.player(bot).position;
    w.run(2, [] { return false; });
    EXPECT_GT(std::hypot(w.player(bot).position.x - back.x, w.player(bot).position.y - back.y), 4) << dead.x;
}

// Held bots are practice targets: an enemy close by draws neither a shot nor a step, a
// put moves one, and one shot dead comes back at its spawn and holds again.
TEST(SvBot, HeldBotsStandStillHoldFireAndComeBack) {
    World w(sv_test_flat_map(), 0, 3);
    w.g->options.bots_hold = true;
    int bot = sv_game_add_bot(w.g.get(), w.now);
    int human = w.idle(1);
    w.run(0.5, [] { return false; });
    SvPlayer& b = w.player(bot);
    SvPlayer& h = w.player(human);
    auto still_since = [&](PacketVec3 at) {
        PacketVec3 start = b.position;
        int ammo = b.ammo;
        bool acted = w.run(4, [&] {
            return h.health < 100 || b.ammo != ammo || b.fire != 0 || b.keys != 0 ||
                   std::hypot(b.position.x - start.x, b.position.y - start.y) > 0.01f;
        });
        EXPECT_FALSE(acted) << "health " << h.health << " ammo " << b.ammo << " keys " << static_cast<int>(b.keys);
        EXPECT_NEAR(std::hypot(b.position.x - at.x, b.position.y - at.y), 0, 0.01f);
    };
    h.position = {b.position.x + 6, b.position.y, b.position.z}; // heard whichever way it looks
    still_since(b.position);

    PacketVec3 to = {h.position.x - 4, h.position.y + 2, b.position.z};
    sv_game_put(w.g.get(), bot, to);
    w.run(0.2, [] { return false; });
    still_since(to);

    std::array<uint8_t, 16> buf;
    int n = packet_build(PacketHit{static_cast<uint8_t>(bot), 1}, buf);
    sv_game_receive(w.g.get(), human, std::span<const uint8_t>(buf.data(), static_cast<size_t>(n)), w.now);
    EXPECT_FALSE(b.alive);
    ASSERT_TRUE(w.run(5, [&] { return b.alive; }));
    still_since(b.position);
}

// Three enemies close together in front of a bot: a grenade lands among them.
TEST(SvBot, AGroupOfEnemiesDrawsAGrenade) {
    World w(sv_test_flat_map(), 0, 3);
    int bot = sv_game_add_bot(w.g.get(), w.now);
    int enemies[3] = {w.idle(1), w.idle(1), w.idle(1)};
    w.run(0.5, [] { return false; });
    PacketVec3 b = w.player(bot).position;
    for (int i = 0; i < 3; i++)
        w.player(enemies[i]).position = {b.x + 20, b.y - 1.5f + 1.5f * i, b.z};
    auto& bots = sv_bots(w.g.get())->bots;
    bots[static_cast<size_t>(bot)].next_grenade = 0;
    bool thrown = w.run(6, [&] { return !w.g->grenades.empty(); });
    ASSERT_TRUE(thrown);
    // Where it will burst: within a few blocks of the group.
    PacketVec3 at = w.g->grenades[0].position;
    EXPECT_LT(std::hypot(at.x - (b.x + 20), at.y - b.y), 6.0f) << at.x << "," << at.y;
}

// Blocks built across a bot's way make it plan again around or through them.
TEST(SvBot, ChangedBlocksOnThePathAskForANewPlan) {
    World w(sv_test_flat_map());
    int bot = sv_game_add_bot(w.g.get(), w.now);
    w.run(1, [] { return false; });
    SvBot& b = sv_bots(w.g.get())->bots[static_cast<size_t>(bot)];
    ASSERT_GT(b.path.size(), b.next + 20);
    SvNavPoint ahead = b.path[b.next + 15];
    for (int dy = -3; dy <= 3; dy++)
        for (int dx = -3; dx <= 3; dx++)
            for (int z = GROUND - 6; z < GROUND; z++)
                sv_map_set(&w.g->map, ahead.x + dx, ahead.y + dy, z, SV_TEST_GRASS);
    double changed = w.now;
    w.run(SV_BOT_STEP, [] { return false; });
    EXPECT_TRUE(b.want_plan || b.plan_at > changed);
    w.run(1, [] { return false; });
    for (size_t k = b.next; k < b.path.size(); k++)
        EXPECT_TRUE(std::abs(b.path[k].x - ahead.x) > 3 || std::abs(b.path[k].y - ahead.y) > 3 ||
                    b.path[k].move == SvNavMove::DIG || b.path[k].feet < GROUND)
            << "waypoint " << k << " still walks into the new blocks";
}

TEST(SvBot, SkillScalesReactionTurnAndAim) {
    for (int k = 1; k < SV_BOT_SKILLS; k++) {
        EXPECT_LT(sv_bot_skill(k).reaction, sv_bot_skill(k - 1).reaction);
        EXPECT_GT(sv_bot_skill(k).turn_rate, sv_bot_skill(k - 1).turn_rate);
        EXPECT_LT(sv_bot_skill(k).aim_error, sv_bot_skill(k - 1).aim_error);
    }
    EXPECT_EQ(&sv_bot_skill(-5), &sv_bot_skill(0));
    EXPECT_EQ(&sv_bot_skill(9), &sv_bot_skill(3));
}

} // namespace

TEST(SvBot, AnglesWrapTheShorterWayRoundAndNeverHang) {
    const struct {
        float in, out;
    } cases[] = {
        {0.0f, 0.0f},
        {3.0f, 3.0f},
        {SV_BOT_PI + 0.5f, -SV_BOT_PI + 0.5f},
        {-SV_BOT_PI - 0.5f, SV_BOT_PI - 0.5f},
        {7 * SV_BOT_PI + 0.25f, -SV_BOT_PI + 0.25f},
        {1e9f, std::remainder(1e9f, 2 * SV_BOT_PI)},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(sv_bot_wrap(c.in), c.out, 1e-3f) << c.in;
    // Not a number stays one (a loop of subtractions would never end on infinity).
    EXPECT_TRUE(std::isnan(sv_bot_wrap(INFINITY)));
    EXPECT_TRUE(std::isnan(sv_bot_wrap(NAN)));
}
