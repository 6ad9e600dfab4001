#include "game/grenade.h"

#include <cmath>
#include <vector>

#include "game/effects.h"
#include "game/game_map.h"
#include "map_fixture.h"
#include "render/particle.h"

namespace {

constexpr float DT = 1.0f / 60.0f;

struct Played {
    uint8_t sound;
    float x, y, z;
    float vx, vy, vz;
};
// What the grenades appended to the event queue, taken when a test looks at the
// sounds or packets; debris becomes particles as the frame makes it.
struct Taken {
    std::vector<Played> played;
    std::vector<PacketGrenade> sent;
};
Taken taken_store;
Taken& taken() {
    for (const Event& e : event_take()) {
        PacketGrenade g;
        if (e.kind == EventKind::SOUND)
            taken_store.played.push_back(
                {e.sound.sound, e.sound.x, e.sound.y, e.sound.z, e.sound.vx, e.sound.vy, e.sound.vz});
        else if (e.kind == EventKind::SEND && e.send.id == PacketGrenade::id && packet_decode(event_payload(e.send), g))
            taken_store.sent.push_back(g);
        else if (e.kind == EventKind::DEBRIS)
            particle_debris(e.debris.color, e.debris.x, e.debris.y, e.debris.z, e.debris.count);
    }
    return taken_store;
}
#define played (taken().played)
#define sent (taken().sent)

class GrenadeTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        particle_init();
        game_map_reset();
        event_take(); // what earlier tests left
        taken_store = {};
    }

    // Builds a live grenade with a full 3 s fuse, in client coordinates and outside the grenades
    // table.
    static Grenade at(float x, float y, float z, float vx = 0, float vy = 0, float vz = 0) {
        Grenade g{};
        g.active = 1;
        g.fuse = 3.0f;
        g.position = {x, y, z};
        g.velocity = {vx, vy, vz};
        return g;
    }
};

TEST_F(GrenadeTest, DroppedOnFlatGroundBouncesWithAThirdOfItsSpeedUntilQuiet) {
    solid_box(90, 0, 90, 110, 9, 110); // ground top at client height 10
    Grenade g = at(100.5f, 14.0f, 100.5f);
    int bounces = 0, loud = 0, quiet = 0;
    for (int i = 0; i < 600; i++) {
        // The frame's gravity (wire vz += dt) comes before the contact.
        const float falling = g.velocity.y - DT;
        const int r = grenade_move(&g, DT);
        if (r) {
            bounces++;
            // The rebound keeps 0.36 of the speed and reverses it: falling at -0.5 comes back up
            // at 0.18.
            EXPECT_NEAR(g.velocity.y, -0.36f * falling, 1e-5f);
            const bool fast = std::fabs(falling) > 0.1f;
            // The return value is 2 for a contact loud enough to be heard, 1 for a quiet one at a
            // speed of up to 0.1, and 0 for no contact.
            EXPECT_EQ(r, fast ? 2 : 1);
            (fast ? loud : quiet)++;
        }
        EXPECT_GE(g.position.y, 9.0f); // wire cell 53 is client voxel 10: it rests in (9, 10]
    }
    // Without these counts the checks inside the loop would also pass for a grenade that never
    // touched the ground.
    EXPECT_GE(loud, 2);
    EXPECT_GE(quiet, 1);
}

TEST_F(GrenadeTest, ThrownAtAWallTurnsBackAndKeepsSliding) {
    solid_box(120, 0, 90, 120, 40, 130); // wall across x = 120
    Grenade g = at(118.5f, 30.0f, 100.5f, 0.6f, 0.0f, 0.3f);
    int r = 0;
    // Stops at the first contact, so the velocity is read before a later step can change it.
    for (int i = 0; i < 30 && r == 0; i++)
        r = grenade_move(&g, DT);
    ASSERT_EQ(r, 2);
    // Only the axis that met the wall changes sign. Both lose the same share: 0.6 becomes -0.216
    // and 0.3 becomes 0.108.
    EXPECT_NEAR(g.velocity.x, -0.36f * 0.6f, 1e-5f);
    EXPECT_NEAR(g.velocity.z, 0.36f * 0.3f, 1e-5f);
    EXPECT_LT(g.position.x, 120.0f);
}

TEST_F(GrenadeTest, LeavingTheMapSidewaysMeetsTheOtherSide) {
    Grenade free_flight = at(511.9f, 40.0f, 300.5f, 0.5f, 0.0f, 0.0f);
    EXPECT_EQ(grenade_move(&free_flight, DT), 0); // no wall at the edge
    EXPECT_GT(free_flight.position.x, 512.0f);
    solid_box(0, 30, 290, 1, 50, 310); // what lies across the edge stops it
    Grenade g = at(511.9f, 40.0f, 300.5f, 0.5f, 0.0f, 0.0f);
    EXPECT_EQ(grenade_move(&g, DT), 2);
    EXPECT_LT(g.velocity.x, 0.0f);
    EXPECT_TRUE(grenade_solid(map_store_view(), 512, 300, 63 - 40));   // wraps to 0
    EXPECT_TRUE(grenade_solid(map_store_view(), -511, 300, 63 - 40));  // wraps to 1
    EXPECT_FALSE(grenade_solid(map_store_view(), -1, 300, 63 - 40));   // wraps to 511, empty
    EXPECT_FALSE(grenade_solid(map_store_view(), -513, 300, 63 - 40)); // wrapped once only: still outside
}

TEST_F(GrenadeTest, SolidTestAtTheTopAndBottom) {
    solid(5, 1, 5);
    EXPECT_FALSE(grenade_solid(map_store_view(), 5, 5, -1)); // above the map
    EXPECT_TRUE(grenade_solid(map_store_view(), 5, 5, 62));  // client height 1
    EXPECT_TRUE(grenade_solid(map_store_view(), 5, 5, 63));  // layer 63 reads as 62
    EXPECT_TRUE(grenade_solid(map_store_view(), 5, 5, 64));  // below the map
    EXPECT_FALSE(grenade_solid(map_store_view(), 6, 5, 62));
    Grenade g = at(50.5f, 70.0f, 50.5f, 0.2f, 0.5f, 0.0f); // above the top: nothing to hit
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(grenade_move(&g, DT), 0);
}

TEST_F(GrenadeTest, PinAndThrow) {
    Player& p = players[0];
    game_conn.local_player_id = 0;
    p.position = {100.5f, 20.0f, 200.5f};
    p.orientation = {0.6f, 0.0f, 0.8f};
    p.velocity = {0.1f, 0.0f, 0.0f};
    game_conn.local_player_grenades = 3;
    grenade_pin(&p, 10.0f);
    EXPECT_EQ(p.primary_time, 10.0f);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].sound, EFFECTS_PIN);
    grenade_throw(&p, 11.0f); // a second after the pin: 2 s left
    EXPECT_EQ(game_conn.local_player_grenades, 2);
    EXPECT_EQ(p.tool_time, 11.0f);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FLOAT_EQ(sent[0].fuse, 2.0f);
    EXPECT_FLOAT_EQ(sent[0].velocity.x, 0.7f);
    EXPECT_FLOAT_EQ(sent[0].velocity.y, 0.8f); // wire y is client z
    EXPECT_FLOAT_EQ(sent[0].position.z, 43.0f);
    ASSERT_TRUE(game_map.grenades[0].active);
    EXPECT_FLOAT_EQ(game_map.grenades[0].fuse, 2.0f);
    EXPECT_FLOAT_EQ(game_map.grenades[0].velocity.z, 0.8f);
    // A release 3 s or more after the pin drops it at the feet.
    grenade_pin(&p, 20.0f);
    grenade_throw(&p, 23.5f);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].fuse, 0.0f);
    EXPECT_EQ(sent[1].velocity.x, 0.0f);
    // No second throw without a new pin.
    grenade_throw(&p, 24.0f);
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(GrenadeTest, ExplosionSoundAndDebrisOnLandAndInWater) {
    solid(30, 0, 30, 0x00123456);
    game_map.grenades[0] = at(30.5f, 0.5f, 30.5f);
    game_map.grenades[0].created = 5.0f;
    game_map.grenades[0].fuse = 1.0f;
    game_map.grenades[1] = at(60.5f, 20.0f, 60.5f);
    game_map.grenades[1].created = 5.0f;
    game_map.grenades[1].fuse = 2.0f;
    grenade_update_at(DT, 6.5f, 0); // the first goes off, the second flies on
    EXPECT_FALSE(game_map.grenades[0].active);
    EXPECT_TRUE(game_map.grenades[1].active);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].sound, EFFECTS_WATEREXPLODE);
    EXPECT_EQ(particle_count(), 64);
    EXPECT_EQ(particles[0].color, 0x00123456u);
    EXPECT_FLOAT_EQ(particles[0].y, 2.0f);
    const Vec3f v = game_map.grenades[1].velocity;
    grenade_update_at(DT, 7.5f, 0);
    EXPECT_FALSE(game_map.grenades[1].active);
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[1].sound, EFFECTS_EXPLODE);
    // The blast's sound moves on with the grenade.
    EXPECT_FLOAT_EQ(played[1].vy, v.y);
    EXPECT_LT(played[1].vy, 0.0f);
    EXPECT_EQ(particles[64].color, 0x505050u);
}

TEST_F(GrenadeTest, AGrenadeWhereverTheServerPutsItExplodesInWater) {
    // Finite but far outside the map (wire z far down reads as water): the blast reads
    // the bottom block under it, a conversion the sanitizer build checks.
    const PacketVec3 where[] = {{3e9f, 3e9f, 3e9f}, {-3e9f, -3e9f, 3e9f}, {1e38f, -1e38f, 1e38f}};
    for (const PacketVec3& w : where) {
        played.clear();
        game_map.grenades = {};
        grenade_spawn(PacketGrenade{2, 0.0f, w, {0, 0, 0}}, 1.0f);
        grenade_update_at(DT, 1.5f, 0);
        EXPECT_FALSE(game_map.grenades[0].active) << w.x;
        ASSERT_EQ(played.size(), 1u) << w.x;
        EXPECT_EQ(played[0].sound, EFFECTS_WATEREXPLODE) << w.x;
    }
}

TEST_F(GrenadeTest, FullTableReusesTheLastSlotAndBadPacketsAreDropped) {
    for (int i = 0; i < GRENADE_MAX; i++)
        EXPECT_EQ(grenade_new(1.0f), &game_map.grenades[i]);
    EXPECT_EQ(grenade_new(2.0f), &game_map.grenades[GRENADE_MAX - 1]);
    for (Grenade& g : game_map.grenades)
        g = Grenade{};
    PacketGrenade bad{3, NAN, {1, 2, 3}, {0, 0, 0}};
    grenade_spawn(bad, 1.0f);
    bad.fuse = 1.0f;
    bad.velocity.y = INFINITY;
    grenade_spawn(bad, 1.0f);
    EXPECT_FALSE(game_map.grenades[0].active);
    PacketGrenade good{3, 2.5f, {10, 20, 30}, {1, 0, -1}};
    grenade_spawn(good, 4.0f);
    ASSERT_TRUE(game_map.grenades[0].active);
    EXPECT_EQ(game_map.grenades[0].owner, 3);
    EXPECT_FLOAT_EQ(game_map.grenades[0].position.y, 33.0f);
    EXPECT_FLOAT_EQ(game_map.grenades[0].position.z, 20.0f);
    EXPECT_FLOAT_EQ(game_map.grenades[0].velocity.y, 1.0f);
}

} // namespace
