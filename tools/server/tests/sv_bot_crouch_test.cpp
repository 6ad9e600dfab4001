// Bots crouch as players do: the body's crouch drop and stand-up, kneeling to shoot at
// range, ducking behind a low wall, and the clients told through the key bits.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "sim/player.h"
#include "sv_bot.h"
#include "sv_bot_body.h"
#include "sv_bot_local.h"
#include "sv_fixture.h"
#include "sv_game.h"
#include "world/map.h"

namespace {

constexpr int GROUND = SV_TEST_GROUND;

// Standing on the ground the position is 2.25 above the feet, crouched 1.35.
constexpr float STAND_Z = GROUND - 2.25f, CROUCH_Z = GROUND - 1.35f;

SvBotBody settled(const SvMap& map, float x, float y) {
    SvBotBody b;
    sv_bot_body_place(&b, {x, y, STAND_Z - 0.5f});
    for (int i = 0; i < 60; i++)
        sv_bot_body_step(&b, &map, static_cast<float>(SV_BOT_STEP), 10.0f + i * static_cast<float>(SV_BOT_STEP));
    return b;
}

void step(SvBotBody* b, const SvMap& map, int steps) {
    for (int i = 0; i < steps; i++) {
        sv_bot_body_crouch(b, &map);
        sv_bot_body_step(b, &map, static_cast<float>(SV_BOT_STEP), 20.0f + i * static_cast<float>(SV_BOT_STEP));
    }
}

// The crouch key on the body follows the clients' rules: on the ground the body drops
// and the feet stay put; it stands only where there is room above; in the air it
// pulls the legs up instead.
TEST(SvBotBody, CrouchDropsTheBodyAndStandsOnlyWithRoom) {
    SvMap map = sv_test_flat_map();
    SvBotBody b = settled(map, 100.5f, 100.5f);
    ASSERT_FALSE(b.airborne);
    ASSERT_NEAR(b.position.z, STAND_Z, 0.05f);
    b.crouch = true;
    step(&b, map, 30);
    EXPECT_TRUE(b.keys & PLAYER_KEY_CROUCH);
    EXPECT_NEAR(b.position.z, CROUCH_Z, 0.05f);
    EXPECT_EQ(sv_bot_body_feet(b), GROUND);

    // A roof just over the crouched head keeps it down.
    for (int y = 98; y <= 103; y++)
        for (int x = 98; x <= 103; x++)
            sv_map_set(&map, x, y, GROUND - 3, SV_TEST_GRASS);
    b.crouch = false;
    step(&b, map, 30);
    EXPECT_TRUE(b.keys & PLAYER_KEY_CROUCH);
    EXPECT_NEAR(b.position.z, CROUCH_Z, 0.05f);
    for (int y = 98; y <= 103; y++)
        for (int x = 98; x <= 103; x++)
            sv_map_set(&map, x, y, GROUND - 3, MAP_EMPTY);
    step(&b, map, 30);
    EXPECT_FALSE(b.keys & PLAYER_KEY_CROUCH);
    EXPECT_NEAR(b.position.z, STAND_Z, 0.05f);
    EXPECT_EQ(sv_bot_body_feet(b), GROUND);

    // In the air: no drop, the legs come up.
    SvBotBody air = settled(map, 200.5f, 200.5f);
    air.jump = true;
    step(&air, map, 6);
    ASSERT_TRUE(air.airborne);
    float z = air.position.z;
    air.crouch = true;
    sv_bot_body_crouch(&air, &map);
    EXPECT_EQ(air.position.z, z);
    EXPECT_TRUE(air.keys & PLAYER_KEY_CROUCH);
}

// A game on the flat map with an enemy that does nothing, stepped in simulated time;
// the key bits sent to the enemy are collected.
struct Range {
    std::unique_ptr<SvGame> g = std::make_unique<SvGame>();
    double now = 100;
    int bot = -1, enemy = -1;
    std::vector<uint8_t> keys_seen; // InputData of the bot, as the enemy got them
    explicit Range(uint32_t seed, const SvMap& map = sv_test_flat_map()) {
        g->map = map;
        SvOptions o;
        o.seed = seed;
        o.bot_skill = 2;
        o.respawn_delay = 2;
        sv_game_init(g.get(), o);
        bot = sv_game_add_bot(g.get(), now);
        enemy = sv_game_free_slot(g.get());
        sv_game_connect(g.get(), enemy, 3, now);
        PacketExistingPlayer j = {};
        j.team = static_cast<uint8_t>(1 - g->players[static_cast<size_t>(bot)].team);
        j.player_name = "Target";
        std::array<uint8_t, 64> buf;
        int n = packet_build(j, buf);
        sv_game_receive(g.get(), enemy, std::span<const uint8_t>(buf.data(), static_cast<size_t>(n)), now);
    }
    SvPlayer& player(int slot) { return g->players[static_cast<size_t>(slot)]; }
    SvBot& b() { return sv_bots(g.get())->bots[static_cast<size_t>(bot)]; }
    template <typename F>
    bool run(double seconds, F done) {
        for (double end = now + seconds; now < end;) {
            now += SV_BOT_STEP;
            sv_game_tick(g.get(), now);
            for (const SvOut& o : g->out)
                if (o.to < 0 && o.except != enemy && o.bytes.size() == 3 && o.bytes[0] == PacketInputData::id &&
                    o.bytes[1] == bot)
                    keys_seen.push_back(o.bytes[2]);
            g->out.clear();
            player(enemy).health = 100; // a target that lasts
            if (done())
                return true;
        }
        return false;
    }
};

// Holding ground against an enemy at range, a rifle bot kneels to shoot (and its
// clients are told), with its feet on the ground; it stands up when the fight is over.
TEST(SvBotCrouch, ARifleBotKneelsToShootAtRangeAndStandsUpAfter) {
    Range r(3); // the first bot of seed 3 carries the rifle
    ASSERT_EQ(r.player(r.bot).weapon, 0);
    r.run(0.5, [] { return false; });
    PacketVec3 at = r.player(r.bot).position;
    r.player(r.enemy).position = {at.x + 30, at.y, STAND_Z};
    r.b().yaw = 0; // facing the enemy
    int shots = 0, shots_crouched = 0;
    int ammo = r.player(r.bot).ammo;
    bool knelt = r.run(20, [&] {
        const SvPlayer& p = r.player(r.bot);
        if (p.ammo < ammo) {
            shots++;
            shots_crouched += (p.keys & PLAYER_KEY_CROUCH) != 0;
        }
        ammo = p.ammo;
        return shots_crouched >= 2;
    });
    ASSERT_TRUE(knelt) << shots << " shots";
    const SvPlayer& p = r.player(r.bot);
    EXPECT_NEAR(p.position.z, CROUCH_Z, 0.1f);
    EXPECT_EQ(sv_bot_body_feet(r.b().body), GROUND);
    bool told = false;
    for (uint8_t k : r.keys_seen)
        told = told || (k & PLAYER_KEY_CROUCH);
    EXPECT_TRUE(told) << "the clients never saw the crouch bit";

    // The enemy goes: the bot gets up and walks on.
    sv_game_disconnect(r.g.get(), r.enemy, r.now);
    bool up = r.run(5, [&] { return !(r.player(r.bot).keys & PLAYER_KEY_CROUCH); });
    EXPECT_TRUE(up);
    PacketVec3 from = r.player(r.bot).position;
    r.run(2, [] { return false; });
    EXPECT_EQ(sv_bot_body_feet(r.b().body), GROUND);
    EXPECT_GT(std::hypot(r.player(r.bot).position.x - from.x, r.player(r.bot).position.y - from.y), 1);
    EXPECT_FALSE(r.keys_seen.back() & PLAYER_KEY_CROUCH);
}

// A hurt bot behind a low wall ducks: crouched, the enemy's view of its head is cut.
TEST(SvBotCrouch, AHurtBotDucksBehindALowWall) {
    SvMap map = sv_test_flat_map();
    Range probe(3);
    probe.run(0.5, [] { return false; });
    const PacketVec3 at = probe.player(probe.bot).position;
    const int wall = static_cast<int>(at.x) + 2;
    for (int y = 0; y < 512; y++)
        for (int z = GROUND - 2; z < GROUND; z++)
            sv_map_set(&map, wall, y, z, SV_TEST_GRASS);
    Range r(3, map);
    r.run(0.5, [] { return false; });
    ASSERT_NEAR(r.player(r.bot).position.x, at.x, 0.5f); // same spawn as the probe
    r.player(r.enemy).position = {at.x + 30, at.y, STAND_Z};
    r.b().yaw = 0;
    bool fighting = r.run(3, [&] { return r.b().target == r.enemy && r.b().target_seen == r.now; });
    ASSERT_TRUE(fighting);
    r.player(r.bot).health = 30;
    bool ducked = r.run(8, [&] {
        const SvBot& b = r.b();
        return b.cover_until >= r.now && b.cover_low && (r.player(r.bot).keys & PLAYER_KEY_CROUCH);
    });
    ASSERT_TRUE(ducked) << r.b().cover_until - r.now << " low " << r.b().cover_low << " target " << r.b().target
                        << " health " << r.player(r.bot).health << " at " << r.player(r.bot).position.x;
    const SvPlayer& p = r.player(r.bot);
    EXPECT_LT(p.position.x, wall) << "not behind the wall";
    float eye[3], head[3];
    sv_bot_camera(r.player(r.enemy), eye);
    const Vec3f c = packet_position_to_client(p.position);
    head[0] = c.x, head[1] = c.y + 1.15f, head[2] = c.z;
    EXPECT_TRUE(sv_nav_ray(&sv_bots(r.g.get())->nav, eye, head, nullptr)) << "the enemy still sees its head";
}

} // namespace
