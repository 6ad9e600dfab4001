/*
 * Runs hand-built players through the movement code in fixed 1/60 second steps over a map with one
 * flat floor, and compares positions, speeds and event bits with values worked out from the step
 * formula. standing() lets a player settle, step() advances the shared clock and moves him once,
 * and run() repeats that and gathers the events. Obstacles go into the global map before the steps
 * that should meet them. Tests use the client frame with y up, while the clip test takes the wire
 * frame with z down, where z = 63 - y.
 */
#include "game/local_player.h"
#include "game/players.h"

#include <cmath>
#include <cstring>

#include "map_fixture.h"

namespace {

constexpr float DT = 1.0f / 60.0f;
constexpr int FLOOR = 30; // client height of the test floor

class PlayerTest : public MapTest {
protected:
    float now = 100.0f;

    // The base empties the whole map, so the floor has to be laid after it. Columns outside 200
    // ... 260 stay empty, which the wading and flight tests rely on.
    void SetUp() override {
        MapTest::SetUp();
        solid_box(200, FLOOR, 200, 260, FLOOR, 260);
    }

    // A player at rest on the floor, then given the keys (a crouch is taken before settling).
    Player standing(float x, float z, uint8_t keys = 0) {
        Player p{};
        p.connected = 1;
        p.alive = 1;
        // Only the crouch bit counts while settling; a movement key would already carry the player
        // away from the given x and z.
        p.keys = keys & PLAYER_KEY_CROUCH;
        p.orientation = {1.0f, 0.0f, 0.0f};
        p.position = {x, FLOOR + 3.0f, z};
        // Far in the past compared with the clock's start at 100, so no climb smoothing shifts the
        // eye.
        p.climb_time = -10.0f;
        run(&p, 1.0f);
        p.keys = keys;
        return p;
    }

    unsigned step(Player* p) {
        // The clock moves before the call, so the step sees the time at its end, and times stored
        // in the player stay consistent with later steps.
        now += DT;
        return player_move_at(map_store_view(), p, DT, now);
    }

    // Steps for the given time; returns every event seen.
    unsigned run(Player* p, float seconds) {
        unsigned events = 0;
        // The cast drops any partial step, so a run can be a fraction of a step short of the time
        // asked for but never longer.
        for (int i = 0; i < static_cast<int>(seconds / DT); i++)
            events |= step(p);
        return events;
    }
};

TEST_F(PlayerTest, ClipTestEdgesAndLayers) {
    solid(5, 3, 7); // wire (5, 7, 60)
    // The sides of the map and everything from z 64 down are solid, while above the top (negative
    // z) is open. The block fills z 60 to 61, so 60.2 is inside and 59.9 just over it. NaN counts
    // as solid.
    struct Case {
        float x, y, z;
        bool solid;
    } cases[] = {
        {-0.01f, 5, 5, true},      {512.0f, 5, 5, true},       {5, -0.01f, 5, true}, {5, 512.0f, 5, true},
        {5, 5, -3.0f, false},      {5, 5, 62.5f, false},       {5, 5, 63.5f, false}, {5, 5, 64.0f, true},
        {5.5f, 7.5f, 60.2f, true}, {5.5f, 7.5f, 59.9f, false}, {NAN, 5, 5, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(player_clip_test(map_store_view(), c.x, c.y, c.z), c.solid) << c.x << " " << c.y << " " << c.z;
    solid(5, 1, 5); // wire layer 62: the bottom layer 63 reads as it
    EXPECT_TRUE(player_clip_test(map_store_view(), 5.5f, 5.5f, 63.5f));
}

TEST_F(PlayerTest, StandsOnTheFloor) {
    Player p = standing(230.5f, 230.5f);
    EXPECT_EQ(p.airborne, 0);
    EXPECT_EQ(p.wade, 0);
    // The wire layer of a voxel reaches one block lower than the voxel is drawn:
    // feet (2.25 below the position) rest at the floor voxel's own height.
    EXPECT_NEAR(p.position.y - 2.25f, FLOOR, 0.02f);
    EXPECT_FLOAT_EQ(p.eye.y, p.position.y);
}

TEST_F(PlayerTest, ClimbsOneBlockStep) {
    solid_box(232, FLOOR + 1, 200, 232, FLOOR + 1, 260);
    Player p = standing(230.5f, 230.5f, PLAYER_KEY_FORWARD);
    const float y0 = p.position.y;
    bool climbed = false;
    for (int i = 0; i < 180 && !climbed; i++) {
        // Taken before the step because the expected climb speed is built from it: add DT of
        // acceleration, divide by the ground drag 4 * DT + 1, then halve for the climb.
        const float v0 = p.velocity.x;
        if (step(&p) & PLAYER_EVENT_CLIMB) {
            climbed = true;
            EXPECT_NEAR(p.position.y, y0 + 1.0f, 1e-3f);
            EXPECT_NEAR(p.velocity.x, 0.5f * (v0 + DT) / (4.0f * DT + 1.0f), 1e-5f);
            EXPECT_NEAR(p.eye.y, p.position.y - 1.0f, 1e-3f); // the view starts where it was
        }
    }
    // The checks below describe the moments after a climb and mean nothing without one, so the
    // test stops here if it never came.
    ASSERT_TRUE(climbed);
    step(&p);
    // One step later the eye is strictly between its old height and the new one; 0.3 seconds later
    // it must have caught up completely.
    EXPECT_LT(p.eye.y, p.position.y);
    EXPECT_GT(p.eye.y, p.position.y - 1.0f);
    run(&p, 0.3f);
    EXPECT_FLOAT_EQ(p.eye.y, p.position.y);
    EXPECT_GT(p.position.x, 232.0f);
}

TEST_F(PlayerTest, NoClimbWhileCrouchingSprintingOrLookingDown) {
    solid_box(232, FLOOR + 1, 200, 232, FLOOR + 1, 260);
    struct Case {
        const char* what;
        uint8_t keys;
        Vec3f orientation;
    } cases[] = {
        {"crouching", PLAYER_KEY_FORWARD | PLAYER_KEY_CROUCH, {1, 0, 0}},
        {"sprinting", PLAYER_KEY_FORWARD | PLAYER_KEY_SPRINT, {1, 0, 0}},
        {"looking down", PLAYER_KEY_FORWARD, {0.5f, -0.8660254f, 0}},
    };
    for (const Case& c : cases) {
        // A crouching player settles crouched, so y0 is already his lowered height and the later
        // comparison shows only a climb, not the crouch itself.
        Player p = standing(230.5f, 230.5f, c.keys & PLAYER_KEY_CROUCH);
        const float y0 = p.position.y;
        p.keys = c.keys;
        p.orientation = c.orientation;
        unsigned events = run(&p, 2.0f);
        EXPECT_FALSE(events & PLAYER_EVENT_CLIMB) << c.what;
        EXPECT_NEAR(p.position.y, y0, 1e-3f) << c.what;
        EXPECT_LE(p.position.x, 232.0f - PLAYER_HALF_WIDTH) << c.what;
        EXPECT_EQ(p.velocity.x, 0.0f) << c.what;
    }
}

TEST_F(PlayerTest, LandingThresholds) {
    struct Case {
        float vz0; // vertical speed entering the clip move, wire frame (down)
        unsigned event;
        bool halved;
    } cases[] = {
        {0.2f, 0, false},
        {0.3f, PLAYER_EVENT_LAND, true},
        {0.6f, PLAYER_EVENT_FALLHURT, true},
    };
    for (const Case& c : cases) {
        Player p{};
        p.alive = 1;
        p.airborne = 1;
        p.orientation = {1, 0, 0};
        // Feet just above the floor, so this step lands.
        p.position = {230.5f, FLOOR + 2.25f + 0.01f, 230.5f};
        // Works backwards through one airborne step, which adds DT of gravity and divides by DT +
        // 1. For 0.3 the start is 0.3 * 1.01667 - 0.01667 = 0.28833, negated because client y
        // points up.
        p.velocity = {0.2f, -(c.vz0 * (DT + 1.0f) - DT), 0.0f};
        const unsigned events = step(&p);
        EXPECT_EQ(events & (PLAYER_EVENT_LAND | PLAYER_EVENT_FALLHURT | PLAYER_EVENT_WATERLAND), c.event) << c.vz0;
        EXPECT_EQ(p.velocity.y, 0.0f) << c.vz0;
        EXPECT_EQ(p.airborne, 0) << c.vz0;
        const float slid = 0.2f / (DT + 1.0f);
        EXPECT_NEAR(p.velocity.x, c.halved ? slid * 0.5f : slid, 1e-6f) << c.vz0;
    }
}

TEST_F(PlayerTest, WadesOnlyOverTheEmptyBottomLayer) {
    solid(100, 1, 100); // one column with a block on wire layer 62
    Player deep{};
    deep.alive = 1;
    deep.orientation = {1, 0, 0};
    deep.position = {50.5f, 10.0f, 50.5f};
    run(&deep, 2.0f);
    EXPECT_EQ(deep.wade, 1);
    EXPECT_EQ(deep.airborne, 0);
    // With the bottom layer empty the feet rest at wire z 64, so the position is 64 - 2.25 =
    // 61.75, past 61. On the block at layer 62 it is 59.75, which is not.
    EXPECT_GT(63.0f - deep.position.y, 61.0f);

    // The copy starts with wade still set, so the zero expected below also shows that moving
    // clears it.
    Player shallow = deep;
    shallow.position = {100.5f, 10.0f, 100.5f};
    run(&shallow, 2.0f);
    EXPECT_EQ(shallow.wade, 0);
    EXPECT_LT(63.0f - shallow.position.y, 61.0f);

    // Wading drags harder: 6 dt + 1 instead of 4 dt + 1.
    deep.velocity = {0.1f, 0.0f, 0.0f};
    step(&deep);
    EXPECT_NEAR(deep.velocity.x, 0.1f / (6.0f * DT + 1.0f), 1e-6f);
    deep.keys = PLAYER_KEY_FORWARD;
    deep.jump = 1;
    EXPECT_TRUE(step(&deep) & PLAYER_EVENT_WATERJUMP);
}

TEST_F(PlayerTest, MapEdgeIsAWallAndTheSkyIsOpen) {
    solid_box(0, FLOOR, 0, 10, FLOOR, 10);
    Player p = standing(1.0f, 5.5f);
    p.keys = PLAYER_KEY_FORWARD;
    p.orientation = {-1, 0, 0};
    run(&p, 2.0f);
    EXPECT_GE(p.position.x, PLAYER_HALF_WIDTH);
    EXPECT_EQ(p.velocity.x, 0.0f);

    // Above the top layer there is nothing to stop a jump.
    solid_box(20, 62, 20, 22, 63, 22);
    Player top{};
    top.alive = 1;
    top.orientation = {1, 0, 0};
    // Feet exactly on top of the highest voxel, which puts the body outside the map's height range
    // from the start.
    top.position = {21.5f, 64.0f + 2.25f, 21.5f};
    run(&top, 1.0f);
    EXPECT_EQ(top.airborne, 0);
    top.jump = 1;
    const float y0 = top.position.y;
    EXPECT_TRUE(step(&top) & PLAYER_EVENT_JUMP);
    run(&top, 0.2f);
    EXPECT_GT(top.position.y, y0 + 0.5f);
}

TEST_F(PlayerTest, DiagonalIsNoFasterThanStraight) {
    Player straight = standing(230.5f, 230.5f, PLAYER_KEY_FORWARD);
    Player diagonal = standing(230.5f, 230.5f, PLAYER_KEY_FORWARD | PLAYER_KEY_LEFT);
    step(&straight);
    step(&diagonal);
    auto speed = [](const Player& p) { return std::hypot(p.velocity.x, p.velocity.z); };
    EXPECT_GT(speed(straight), 0.0f);
    EXPECT_NEAR(speed(diagonal), speed(straight), 1e-5f);
    // Without this sideways speed the equal speeds above would also pass if the left key were
    // ignored.
    EXPECT_NE(diagonal.velocity.z, 0.0f);
}

TEST_F(PlayerTest, FootstepsFollowTheInterval) {
    Player p = standing(210.5f, 230.5f, PLAYER_KEY_FORWARD);
    int footsteps = 0;
    // 120 steps are 2 seconds. Walking levels off at speed 0.25, or 0.25 * 32 = 8 blocks a second,
    // so he covers at most 16 blocks and stays on the floor.
    for (int i = 0; i < 120; i++)
        footsteps += (step(&p) & PLAYER_EVENT_FOOTSTEP) != 0;
    EXPECT_GE(footsteps, 3);
    EXPECT_LE(footsteps, 4);
}

TEST_F(PlayerTest, StandingUpNeedsRoom) {
    Player p = standing(230.5f, 230.5f, PLAYER_KEY_CROUCH);
    solid_box(229, FLOOR + 3, 229, 232, FLOOR + 3, 232); // just above a crouched head
    run(&p, 0.5f);
    const float y0 = p.position.y;
    // A refused attempt must leave the position as it was, not half way up.
    EXPECT_EQ(player_uncrouch(map_store_view(), &p), 0);
    EXPECT_EQ(p.position.y, y0);

    solid_box(229, FLOOR + 3, 229, 232, FLOOR + 3, 232);
    for (int x = 229; x <= 232; x++)
        for (int z = 229; z <= 232; z++)
            map_colors[map_index(x, FLOOR + 3, z)] = MAP_EMPTY;
    EXPECT_EQ(player_uncrouch(map_store_view(), &p), 1);
    EXPECT_NEAR(p.position.y, y0 + 0.9f, 1e-5f);

    // In the air the legs just extend downwards.
    Player air{};
    air.airborne = 1;
    air.position = {100.5f, 40.0f, 100.5f};
    EXPECT_EQ(player_uncrouch(map_store_view(), &air), 1);
    EXPECT_EQ(air.position.y, 40.0f);
}

TEST_F(PlayerTest, DeadBodyBouncesOffBlocks) {
    // alive stays 0, so the step takes the path for a dead body instead of walking physics.
    Player p{};
    p.position = {230.5f, FLOOR + 1.05f, 230.5f};
    p.velocity = {0.1f, -0.5f, 0.2f};
    step(&p);
    EXPECT_FLOAT_EQ(p.position.y, FLOOR + 1.05f);
    // A bounce keeps 0.36 of each speed: 0.1 becomes 0.036 and 0.2 becomes 0.072. Vertically, DT
    // of gravity is added first and the direction flips, so the fall of 0.5 turns into a rise.
    EXPECT_NEAR(p.velocity.x, 0.036f, 1e-6f);
    EXPECT_NEAR(p.velocity.y, (0.5f + DT) * 0.36f, 1e-6f);
    EXPECT_NEAR(p.velocity.z, 0.072f, 1e-6f);

    Player air{};
    air.position = {100.5f, 50.0f, 100.5f};
    air.velocity = {0.1f, 0.0f, 0.0f};
    step(&air);
    EXPECT_NEAR(air.position.x, 100.5f + 0.1f * 32.0f * DT, 1e-4f);
    EXPECT_LT(air.position.y, 50.0f);
}

TEST_F(PlayerTest, StraightUpViewDoesNotPoisonTheVelocity) {
    Player p = standing(230.5f, 230.5f, PLAYER_KEY_LEFT | PLAYER_KEY_FORWARD);
    // Looking straight up leaves no horizontal direction; dividing by its zero length would turn
    // the velocity into NaN, and the position with it.
    p.orientation = {0, 1, 0};
    run(&p, 0.5f);
    EXPECT_TRUE(std::isfinite(p.velocity.x) && std::isfinite(p.velocity.z));
    EXPECT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.position.z));
}

TEST_F(PlayerTest, ResetKeepsIdentityAndInitClearsScores) {
    Player& p = players[3];
    player_set_name(&p, "a_very_long_player_name_indeed");
    p.team = 1;
    p.score = 7;
    p.position = {1, 2, 3};
    p.keys = 0xFF;
    p.alive = p.connected = 1;
    p.tool = 0;
    player_reset(&p);
    EXPECT_STREQ(p.name, "a_very_long_player_");
    EXPECT_EQ(p.team, 1);
    EXPECT_EQ(p.score, 7);
    EXPECT_EQ(p.position.y, 2.0f);
    EXPECT_EQ(p.keys, 0);
    EXPECT_EQ(p.alive | p.connected, 0);
    EXPECT_EQ(p.tool, PLAYER_TOOL_GUN);
    EXPECT_EQ(p.block_red + p.block_green + p.block_blue, 3 * 111);
    players_init();
    EXPECT_EQ(p.score, 0);
    // The explicit length carries the zero byte into the view, and the stored name must end there.
    player_set_name(&p, std::string_view("ab\0cd", 5));
    EXPECT_STREQ(p.name, "ab");
}

} // namespace
