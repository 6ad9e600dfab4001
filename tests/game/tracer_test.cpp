/*
 * Follows tracers from the moment they are added to the pool in game_map until they meet a wall or
 * grow too old. Tests add a tracer with a velocity, step it with a frame length and the current
 * time, and look at its slot, the number still alive and the recorded sounds. A velocity of 8
 * means 4 units in a frame of 1/64 s, and the start lies a quarter of the velocity ahead of the
 * given point; the positions expected below follow from these two.
 */
#include "game/tracer.h"

#include "effects_fixture.h"
#include "game/game_map.h"
#include "sim/aabb.h"

namespace {

// A power of two, so that summing frames has no rounding error and a time of exactly 0.5 can be
// reached.
constexpr float FRAME = 1.0f / 64.0f;

class TracerTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        // The pool is global, so it is emptied for each test; several tests rely on their first
        // tracer landing in slot 0.
        tracer_init();
    }
    // Runs frames from t0 until the pool is empty or the time is up; returns the last time.
    float run(float t0, float seconds) {
        // Time moves on before each update, so the first one runs at t0 + FRAME. With no tracer
        // alive it returns t0 unchanged.
        float t = t0;
        while (t < t0 + seconds && tracer_count() > 0)
            tracer_update(FRAME, t += FRAME);
        return t;
    }
};

TEST_F(TracerTest, AddStartsAQuarterAheadWithTheShootersMotion) {
    Player p{};
    p.velocity = {0.5f, 0.0f, 0.0f};
    // The direction is scaled by 8 and the shooter's velocity is added as it is: (0, 0, 1) with
    // 0.5 along x gives (0.5, 0, 8).
    const Vec3f v = tracer_pvelocity({0.0f, 0.0f, 1.0f}, &p);
    EXPECT_FLOAT_EQ(v.x, 0.5f);
    EXPECT_FLOAT_EQ(v.z, 8.0f);
    // A quarter of the velocity goes on top of the position: 10 + 0.125 and 30 + 2.
    tracer_add(2, 10.0f, 20.0f, 30.0f, v.x, v.y, v.z, 1.0f);
    const Tracer& t = game_map.tracers[0];
    EXPECT_EQ(t.alive, 1);
    EXPECT_EQ(t.type, 2);
    EXPECT_FLOAT_EQ(t.x, 10.125f);
    EXPECT_FLOAT_EQ(t.z, 32.0f);
    EXPECT_EQ(t.created, 1.0f);
}

TEST_F(TracerTest, StopsAtAWallWithOneImpactSound) {
    solid_box(107, 20, 95, 107, 40, 105); // 5 units ahead of the tracer's start
    tracer_add(0, 100.0f, 30.5f, 100.5f, 8.0f, 0.0f, 0.0f, 0.0f);
    // Starts 2 units ahead at 102 and moves 4 per frame: the second frame's step reaches x = 107.
    tracer_update(FRAME, FRAME);
    EXPECT_EQ(tracer_count(), 1);
    EXPECT_FLOAT_EQ(game_map.tracers[0].x, 106.0f);
    // The step from 106 to 110 would cross the wall. The tracer ends without taking it, so the
    // sound comes from 106.
    tracer_update(FRAME, 2 * FRAME);
    EXPECT_EQ(tracer_count(), 0);
    ASSERT_EQ(recorded_sounds.size(), 1u);
    EXPECT_EQ(recorded_sounds[0].sound, EFFECTS_IMPACT);
    EXPECT_EQ(recorded_sounds[0].kind, EFFECTS_WORLD);
    EXPECT_FLOAT_EQ(recorded_sounds[0].x, 106.0f) << "where it stopped";
    run(2 * FRAME, 1.0f);
    EXPECT_EQ(recorded_sounds.size(), 1u);
}

TEST_F(TracerTest, ALongFrameStillMeetsTheWall) {
    solid_box(120, 20, 95, 120, 40, 105);
    tracer_add(1, 100.0f, 30.5f, 100.5f, 8.0f, 0.0f, 0.0f, 0.0f);
    // From 102 the step would end at 127.6, beyond the wall at 120. The whole way has to be
    // tested, not just its end.
    tracer_update(0.1f, 0.1f); // 25.6 units in one step
    EXPECT_EQ(tracer_count(), 0);
    EXPECT_EQ(sounds_of(EFFECTS_IMPACT), 1);
}

TEST_F(TracerTest, NothingMetIsDiscardedAfterHalfASecond) {
    tracer_add(1, 100.0f, 50.5f, 100.5f, 0.0f, 0.0f, 8.0f, 0.0f);
    float t = 0.0f;
    while (t + FRAME <= 0.5f)
        tracer_update(FRAME, t += FRAME);
    // The last update ran at exactly 0.5 and the tracer is still there: the limit must be passed,
    // not just reached.
    EXPECT_EQ(tracer_count(), 1);
    tracer_update(FRAME, 0.5f + FRAME);
    EXPECT_EQ(tracer_count(), 0);
    EXPECT_TRUE(recorded_sounds.empty());
}

// Stands in for the figure: a 1 x 3 x 1 box around the position.
int box_parts(Player* p, int, const Ray* ray, int) {
    AABB box = {p->position.x - 0.5f, p->position.y - 2.0f, p->position.z - 0.5f,
                p->position.x + 0.5f, p->position.y + 1.0f, p->position.z + 0.5f};
    return aabb_intersection_ray(&box, ray) ? CAMERA_PART_TORSO : 0;
}

TEST_F(TracerTest, PassesThroughPlayersAndTheWaterLayers) {
    player_render_fn = box_parts;
    players[4].connected = players[4].alive = 1;
    players[4].position = {104.5f, 30.0f, 100.5f};
    tracer_add(0, 100.0f, 30.5f, 100.5f, 8.0f, 0.0f, 0.0f, 0.0f);
    // The first frame goes from 102 to 106, straight through the figure at 104 to 105. Stopping
    // after 0.2 s keeps the tracer below its half second of life.
    run(0.0f, 0.2f);
    EXPECT_GT(game_map.tracers[0].x, 110.0f);
    EXPECT_EQ(game_map.tracers[0].alive, 1);
    // Through the two bottom layers down to the map's floor without a sound.
    solid_box(90, 0, 90, 110, 1, 110);
    tracer_init();
    // It starts 2 units lower, at height 2 on top of the solid layers, so its first step already
    // goes through them.
    tracer_add(0, 100.5f, 4.0f, 100.5f, 0.0f, -8.0f, 0.0f, 0.0f);
    run(0.0f, 1.0f);
    EXPECT_TRUE(recorded_sounds.empty());
}

TEST_F(TracerTest, AFullPoolDropsNewTracers) {
    for (int i = 0; i < TRACER_SLOTS + 5; i++)
        tracer_add(1, 10.0f, 50.0f, 10.0f, 8.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(tracer_count(), TRACER_SLOTS);
    // With the rest of the pool full, this is the one free slot, and type 2 tells the new tracer
    // from the old ones of type 1.
    game_map.tracers[700].alive = 0;
    tracer_add(2, 1.0f, 50.0f, 1.0f, 8.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(game_map.tracers[700].alive, 1);
    EXPECT_EQ(game_map.tracers[700].type, 2) << "the first free slot is reused";
}

} // namespace
