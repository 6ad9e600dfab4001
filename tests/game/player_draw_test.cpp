/*
 * Checks the ray test, tool offsets, spade angles and name tag colour of the player drawing code
 * against hand-worked numbers. The fixture writes small shapes into the global models; figure()
 * then places a player in the global table, and parts() sends one ray through player_render_at at
 * a fixed clock and returns a mask of the body parts crossed. The casing tests read what that call
 * writes into the player instead of its result. A derived fixture adds an empty map and installs
 * player_render, so that camera_hit finds the figure too. Players, camera mode and matrices are
 * shared globals, so a value set in one loop case lasts until something overwrites it.
 */
#include "game/player_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/camera.h"
#include "render/kv6.h"
#include "render/matrix.h"
#include "sim/aabb.h"
#include "world/map.h"

namespace {

// Ages are subtracted from this fixed clock, so an animation phase does not depend on when the
// test runs.
constexpr float NOW = 50.0f;
constexpr int OTHER = 5;
constexpr int LOCAL = 0;

// Only sizes, pivots and scales matter to the ray tests: the part shapes of the
// shipped models (x wide, y deep, z tall in voxels; pivots where parts hang).
struct ModelShape {
    Kv6Model* model;
    uint16_t xsiz, ysiz, zsiz;
    float xpiv, ypiv, zpiv, scale;
};
// Voxels times scale give the extents in blocks that the rays below aim at: the head is 6 * 0.1 =
// 0.6 tall, the torso 0.9, the legs 1.2, and the arms are 12 * 0.1 = 1.2 long. Changing a size,
// pivot or scale here moves the hit boxes, and the ray coordinates in the tests have to follow.
const ModelShape shapes[] = {
    {&model_playerhead, 7, 7, 6, 3.5f, 3.5f, 0.0f, 0.1f},    {&model_playertorso, 8, 4, 9, 4.0f, 2.0f, 9.0f, 0.1f},
    {&model_playertorsoc, 8, 10, 8, 4.0f, 8.0f, 8.0f, 0.1f}, {&model_playerleg, 3, 5, 12, 1.5f, 2.0f, 12.0f, 0.1f},
    {&model_playerlegc, 3, 8, 7, 1.5f, 1.5f, 7.0f, 0.1f},    {&model_playerarms, 8, 12, 2, 4.0f, 0.0f, 1.0f, 0.1f},
    {&model_playerdead, 10, 27, 7, 5.0f, 13.5f, 2.5f, 0.1f}, {&model_spade, 7, 26, 3, 3.5f, 6.0f, 1.5f, 0.05f},
};

class PlayerDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The models are globals, so the shapes are written again before each test rather than
        // once.
        for (const ModelShape& s : shapes) {
            s.model->xsiz = s.xsiz;
            s.model->ysiz = s.ysiz;
            s.model->zsiz = s.zsiz;
            s.model->xpiv = s.xpiv;
            s.model->ypiv = s.ypiv;
            s.model->zpiv = s.zpiv;
            s.model->scale = s.scale;
        }
        players_reset_connection();
        game_conn.local_player_id = LOCAL;
        camera_mode = CAMERA_MODE_FREE;
        // matrix_identity works on the selected matrix, so the selection has to come first.
        matrix_select(matrix_model);
        matrix_identity();
    }

    // Standing at eye (100, 40, 100), looking along +x: the head spans y 40.85 ... 41.45,
    // the torso 39.95 ... 40.85, the legs 38.75 ... 39.95 (x <= 100.3), the arms
    // reach forward from x 100 to 101.2 at y 40.55 ... 40.75.
    Player& figure(int id = OTHER) {
        // This is the live slot in the global table, not a copy. Fields not assigned here, such as
        // velocity, keys, weapon and shot_time, keep what an earlier call or case left in them, so
        // a loop has to set those it depends on.
        Player& p = players[id];
        p.connected = 1;
        p.alive = 1;
        p.team = 0;
        p.tool = PLAYER_TOOL_GUN;
        p.position = p.eye = {100.0f, 40.0f, 100.0f};
        p.orientation = p.orientation_smooth = {1.0f, 0.0f, 0.0f};
        // Ten seconds is longer than the strokes and swings tested below, so a fresh figure stands
        // still until a test moves one of these times closer to NOW.
        p.tool_time = p.spade_time = p.step_time = NOW - 10.0f;
        return p;
    }

    // Starts 10 blocks in front of the figure's z of 100 and runs toward +z, so x and y alone pick
    // the point where it crosses the body.
    static Ray along_z(float x, float y) { return {x, y, 90.0f, 0.0f, 0.0f, 1.0f}; }

    // The result is compared for equality in most tests, so a ray must avoid parts it does not
    // mean to name: an extra bit fails as well as a missing one.
    static int parts(Player& p, const Ray& r, int id = OTHER) { return player_render_at(&p, id, &r, 0, NOW); }
};

TEST_F(PlayerDrawTest, RaysCrossTheDrawnParts) {
    struct Case {
        const char* what;
        Ray ray;
        int parts;
    };
    // The arms start at the same x as the body, so their rays pass in front of it: the torso ends
    // at x 100.2 and the head at 100.35, which leaves only the arms at 100.8 and 100.6. The ray
    // down a leg does the reverse: x 99.9 is behind the start of the arms, and z 99.75 is to one
    // side of the middle, inside head, torso and a single leg.
    const Case cases[] = {
        {"head", along_z(100.0f, 41.2f), CAMERA_PART_HEAD},
        {"head, from the front", {110.0f, 41.2f, 100.0f, -1.0f, 0.0f, 0.0f}, CAMERA_PART_HEAD},
        {"torso", along_z(100.0f, 40.3f), CAMERA_PART_TORSO},
        {"arms", along_z(100.8f, 40.65f), CAMERA_PART_ARMS},
        {"arms, from above", {100.6f, 50.0f, 100.0f, 0.0f, -1.0f, 0.0f}, CAMERA_PART_ARMS},
        {"legs", along_z(100.0f, 39.0f), CAMERA_PART_LEGS},
        {"down through one leg",
         {99.9f, 50.0f, 99.75f, 0.0f, -1.0f, 0.0f},
         CAMERA_PART_HEAD | CAMERA_PART_TORSO | CAMERA_PART_LEGS},
        {"just above the head", along_z(100.0f, 41.6f), 0},
        {"beside him", along_z(102.0f, 40.3f), 0},
        {"below the feet", along_z(100.0f, 38.6f), 0},
        {"pointing away", {100.0f, 41.2f, 90.0f, 0.0f, 0.0f, -1.0f}, 0},
    };
    Player& p = figure();
    for (const Case& c : cases)
        EXPECT_EQ(parts(p, c.ray), c.parts) << c.what;
}

TEST_F(PlayerDrawTest, ShotOverTheHeadOfAStandingPlayerMisses) {
    Player& p = figure();
    // From a camera 10 blocks back and level with the head top, the line passes 0.1 above it.
    const Ray over = {90.0f, 41.55f, 100.0f, 1.0f, 0.0f, 0.0f};
    EXPECT_EQ(parts(p, over), 0);
    // 0.1 below the head top at 41.45, so the two rays enclose the edge from both sides.
    const Ray at = {90.0f, 41.35f, 100.0f, 1.0f, 0.0f, 0.0f};
    EXPECT_EQ(parts(p, at), CAMERA_PART_HEAD);
}

TEST_F(PlayerDrawTest, CrouchingLowersTheHeadBelowStandingAim) {
    Player& p = figure();
    // The key bit alone does not move the body here, since no movement step runs; position and eye
    // are lowered by hand to match what a crouched player would have.
    p.keys = PLAYER_KEY_CROUCH;
    p.position.y -= PLAYER_CROUCH_DROP;
    p.eye.y -= PLAYER_CROUCH_DROP;
    // Head now spans 39.9 ... 40.5.
    EXPECT_EQ(parts(p, along_z(100.0f, 41.2f)), 0);
    // This ray and the next lie 0.05 either side of the crouched head top at 40.5. Both are below
    // 40.85, where the standing head begins, so a figure drawn upright could not pass.
    EXPECT_EQ(parts(p, along_z(100.0f, 40.45f)), CAMERA_PART_HEAD);
    EXPECT_EQ(parts(p, along_z(100.0f, 40.55f)), 0);
}

TEST_F(PlayerDrawTest, LocalPlayerReportsPartsOnlyOutsideFirstPerson) {
    Player& p = figure(LOCAL);
    const Ray head = along_z(100.0f, 41.4f); // local head: 1.1 above the eye point
    const Ray arms = along_z(100.8f, 40.9f);
    // In first person the rays through head, arms and legs must all come back empty, or the local
    // player's own body would be reported in his line of sight.
    camera_mode = CAMERA_MODE_FIRSTPERSON;
    EXPECT_EQ(parts(p, head, LOCAL), 0);
    EXPECT_EQ(parts(p, arms, LOCAL), 0);
    EXPECT_EQ(parts(p, along_z(100.0f, 39.5f), LOCAL), 0);
    // The same two rays now hit, which shows that the zeros above come from the camera mode and
    // not from badly aimed rays.
    for (uint8_t mode : {CAMERA_MODE_FREE, CAMERA_MODE_FOLLOW}) {
        camera_mode = mode;
        EXPECT_EQ(parts(p, head, LOCAL), CAMERA_PART_HEAD) << int(mode);
        EXPECT_EQ(parts(p, arms, LOCAL), CAMERA_PART_ARMS) << int(mode);
    }
}

TEST_F(PlayerDrawTest, DeadPlayersSpectatorsAndNoRayReportNothing) {
    Player& p = figure();
    const Ray down = {100.0f, 50.0f, 100.0f, 0.0f, -1.0f, 0.0f};
    p.alive = 0;
    EXPECT_EQ(parts(p, down), 0);
    // Alive again, so that the spectator team is the only remaining reason for an empty result.
    p.alive = 1;
    p.team = PLAYER_TEAM_SPECTATOR;
    EXPECT_EQ(parts(p, down), 0);
    p.team = 1;
    // The control case: with an ordinary team the same ray does hit, so the two zeros above were
    // caused by the player's state.
    EXPECT_NE(parts(p, down), 0);
    // A null ray must give 0 even though this figure is alive and on a team.
    EXPECT_EQ(player_render_at(&p, OTHER, nullptr, 0, NOW), 0);
}

TEST_F(PlayerDrawTest, FieldsRelayedUncheckedAreHarmless) {
    const float inf = INFINITY, nan = NAN;
    struct Case {
        const char* what;
        Vec3f orientation, velocity;
        float step_time;
        uint8_t team, weapon, tool;
    };
    // Each row spoils one group of fields and leaves the others usable, so a failure points at the
    // group named in the row.
    const Case cases[] = {
        {"nan view", {nan, nan, nan}, {0, 0, 0}, 0.0f, 0, 0, PLAYER_TOOL_GUN},
        {"infinite view", {inf, 0, -inf}, {0, 0, 0}, 0.0f, 1, 0, PLAYER_TOOL_SPADE},
        {"huge velocity", {1, 0, 0}, {1e30f, 0, -1e30f}, 0.0f, 0, 0, PLAYER_TOOL_BLOCK},
        {"nan step clock", {1, 0, 0}, {0.2f, 0, 0}, nan, 0, 0, PLAYER_TOOL_GRENADE},
        {"unknown team, weapon and tool", {1, 0, 0}, {0, 0, 0}, 0.0f, 7, 200, 9},
    };
    // Straight down through the middle of the figure, so the head and torso are met whichever
    // level direction he faces.
    const Ray down = {100.0f, 50.0f, 100.0f, 0.0f, -1.0f, 0.0f};
    for (const Case& c : cases) {
        Player& p = figure();
        p.orientation = p.orientation_smooth = c.orientation;
        p.velocity = c.velocity;
        p.step_time = c.step_time;
        p.team = c.team;
        p.weapon = c.weapon;
        p.tool = c.tool;
        // An unusable view falls back to a level one: head and torso stay where they were.
        const int bits = parts(p, down);
        // Only the four lowest bits may be set, whatever the fields hold. The next check asks for
        // head and torso alone, because velocity, step clock and tool may move the legs and arms
        // in or out of the ray.
        EXPECT_EQ(bits & ~0xF, 0) << c.what;
        EXPECT_EQ(bits & (CAMERA_PART_HEAD | CAMERA_PART_TORSO), CAMERA_PART_HEAD | CAMERA_PART_TORSO) << c.what;
        // SetUp starts from an empty stack, so any other depth here means a push and a pop did not
        // pair up for this input.
        EXPECT_EQ(matrix_stack_size(), 0) << c.what;
    }
}

TEST_F(PlayerDrawTest, PartsFollowTheViewDirection) {
    Player& p = figure();
    // Turned to face +z the arms reach along z: a ray along x in front of him hits them.
    p.orientation = p.orientation_smooth = {0.0f, 0.0f, 1.0f};
    EXPECT_EQ(parts(p, {90.0f, 40.65f, 100.8f, 1.0f, 0.0f, 0.0f}), CAMERA_PART_ARMS);
    // The ray that hit the arms while he faced +x now passes beside him, so the arms have really
    // turned and not just grown.
    EXPECT_EQ(parts(p, along_z(100.8f, 40.65f)), 0);
    // Looking down, the head tilts forward past where it sat upright.
    p.orientation = p.orientation_smooth = {0.0f, -1.0f, 0.0f};
    EXPECT_EQ(parts(p, along_z(100.0f, 41.4f)), 0);
    // No usable smoothed view: the raw orientation is used.
    p.orientation = {0.0f, 0.0f, 1.0f};
    // A zero vector has no direction to normalise, which makes the smoothed view unusable while
    // the raw one still faces +z.
    p.orientation_smooth = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(parts(p, {90.0f, 40.65f, 100.8f, 1.0f, 0.0f, 0.0f}), CAMERA_PART_ARMS);
}

TEST_F(PlayerDrawTest, WalkingSwingsOneLegForwardAndTheOtherBack) {
    Player& p = figure();
    // Hanging legs end at x 100.3, so neither ray meets one at rest. Swung by 45 degrees, a leg
    // 1.2 long reaches 1.2 * 0.707 = 0.85 to the front or back, far enough to cross x 100.8 or
    // 99.2.
    const Ray front = along_z(100.8f, 39.3f), back = along_z(99.2f, 39.3f);
    EXPECT_EQ(parts(p, front), 0);
    EXPECT_EQ(parts(p, back), 0);
    p.velocity = {0.25f, 0.0f, 0.0f}; // forward speed 1: a full 45-degree swing
    p.step_phase = 1;
    p.step_time = NOW - 0.5f; // the end of a swing
    EXPECT_EQ(parts(p, front), CAMERA_PART_LEGS);
    EXPECT_EQ(parts(p, back), CAMERA_PART_LEGS);
    p.step_time = NOW - 0.25f; // mid-swing: legs straight
    EXPECT_EQ(parts(p, front), 0);
    EXPECT_EQ(parts(p, back), 0);
    p.velocity = {0.0f, 0.0f, 0.0f}; // at rest the legs hang whatever the phase
    p.step_time = NOW - 0.5f;
    EXPECT_EQ(parts(p, front), 0);
}

TEST_F(PlayerDrawTest, RayTestsLeaveTheMatrixStackAsFound) {
    Player& p = figure();
    matrix_select(matrix_model);
    matrix_identity();
    matrix_translate(7.0f, 8.0f, 9.0f); // a caller's own placement must not move the hit boxes
    // The view matrix is left selected on purpose: the ray test has to restore the caller's
    // selection, not merely end on the model matrix.
    matrix_select(matrix_view);
    // Copies are needed because matrix_view and matrix_model are the global matrices themselves;
    // comparing them after the call without a copy would compare them with themselves.
    float view[16], model[16];
    for (int i = 0; i < 16; i++) {
        view[i] = matrix_view[i];
        model[i] = matrix_model[i];
    }
    const int depth = matrix_stack_size();
    EXPECT_EQ(parts(p, along_z(100.0f, 41.2f)), CAMERA_PART_HEAD);
    EXPECT_EQ(matrix_current, matrix_view);
    EXPECT_EQ(matrix_stack_size(), depth);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(matrix_view[i], view[i]);
        EXPECT_EQ(matrix_model[i], model[i]);
    }
}

TEST_F(PlayerDrawTest, CasingLeavesTheToolSidewaysToTheRight) {
    Player& p = figure();
    // This ray passes far from the figure and its result is ignored. The call is made because it
    // also fills in casing_position and casing_direction.
    parts(p, along_z(0.0f, 0.0f));
    // Tool 1.0 in front of and 0.34 right of the shoulders (1.05 blocks below the body top).
    EXPECT_NEAR(p.casing_position.x, 100.7f, 1e-4f);
    EXPECT_NEAR(p.casing_position.y, 40.65f, 1e-4f);
    EXPECT_NEAR(p.casing_position.z, 100.24f, 1e-4f);
    EXPECT_NEAR(p.casing_direction.x, 0.0f, 1e-4f);
    EXPECT_NEAR(p.casing_direction.y, 0.0f, 1e-4f);
    // Facing +x with y up, the right-hand side is +z, hence a direction of (0, 0, 1).
    EXPECT_NEAR(p.casing_direction.z, 1.0f, 1e-4f);
}

TEST_F(PlayerDrawTest, AnotherPlayersShotKicksHisGunBack) {
    // The casing point rides on the gun: facing +x, a kick back moves it toward -x.
    struct Case {
        const char* what;
        uint8_t tool, weapon;
        float since_shot;
        float back; // blocks the gun sits back
    };
    // The kick shrinks evenly to zero over the weapon's shot delay. The rifle starts at 0.3 and is
    // at 0.15 after 0.25 of its 0.5 seconds; the shotgun starts at 0.75 and keeps three quarters
    // of it, 0.5625, after a quarter of its delay. Past the delay, before the shot time, with an
    // unknown weapon or with another tool there is no kick.
    const Case cases[] = {
        {"rifle at the shot", PLAYER_TOOL_GUN, PLAYER_WEAPON_RIFLE, 0.0f, 0.3f},
        {"rifle half way back", PLAYER_TOOL_GUN, PLAYER_WEAPON_RIFLE, 0.25f, 0.15f},
        {"smg half way back", PLAYER_TOOL_GUN, PLAYER_WEAPON_SMG, 0.05f, 0.0625f},
        {"shotgun at a quarter", PLAYER_TOOL_GUN, PLAYER_WEAPON_SHOTGUN, 0.25f, 0.5625f},
        {"shot delay over", PLAYER_TOOL_GUN, PLAYER_WEAPON_RIFLE, 0.5f, 0.0f},
        {"shot time ahead of the clock", PLAYER_TOOL_GUN, PLAYER_WEAPON_RIFLE, -1.0f, 0.0f},
        {"unknown weapon", PLAYER_TOOL_GUN, 9, 0.0f, 0.0f},
        {"spade after a shot", PLAYER_TOOL_SPADE, PLAYER_WEAPON_RIFLE, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Player& p = figure();
        p.tool = c.tool;
        p.weapon = c.weapon;
        // A negative age puts the shot time after NOW; the row for it expects the gun at rest
        // rather than pushed further than a full kick.
        p.shot_time = NOW - c.since_shot;
        parts(p, along_z(0.0f, 0.0f));
        EXPECT_NEAR(p.casing_position.x, 100.7f - c.back, 1e-4f) << c.what;
        EXPECT_NEAR(p.casing_position.z, 100.24f, 1e-4f) << c.what;
    }
}

// The hit-scan of a shot through the installed figure, over an empty map.
class PlayerDrawShotTest : public PlayerDrawTest {
protected:
    void SetUp() override {
        // The base runs first because it resets the connection and camera state and sets the model
        // sizes that player_render needs.
        PlayerDrawTest::SetUp();
        map_init();
        map_locks_init();
        std::memset(map_colors, 0xFF, sizeof(uint32_t) * map_size_x * map_size_y * map_size_z);
        player_render_fn = player_render;
    }
    // The pointer is a global that outlives the fixture, so it is cleared to keep later tests in
    // the same program from drawing figures through it.
    void TearDown() override { player_render_fn = nullptr; }
};

TEST_F(PlayerDrawShotTest, ShotsReportThePartOrTheWallInFront) {
    struct Case {
        const char* what;
        float y;
        bool wall;
        uint8_t type, parts;
    };
    const Case cases[] = {
        {"head", 41.2f, false, CAMERA_HIT_PLAYER, CAMERA_PART_HEAD},
        {"torso", 40.3f, false, CAMERA_HIT_PLAYER, CAMERA_PART_TORSO},
        {"legs", 39.0f, false, CAMERA_HIT_PLAYER, CAMERA_PART_LEGS},
        {"over the head", 41.6f, false, CAMERA_HIT_NONE, 0},
        {"head behind a wall", 41.2f, true, CAMERA_HIT_BLOCK, 0},
    };
    Player& p = figure();
    p.orientation = p.orientation_smooth = {-1.0f, 0.0f, 0.0f}; // facing the shooter
    figure(LOCAL).position = {80.0f, 41.0f, 100.0f};
    for (const Case& c : cases) {
        // Written in every case, as a wall or as an empty voxel. The ray's z of 99.75 falls in
        // voxel 99 and its y is cut to a whole voxel, 41.2 to 41, so the wall stands in its path
        // 10 blocks before the figure.
        map_colors[map_index(90, static_cast<int>(c.y), 99)] = c.wall ? 0x00808080u : 0xFFFFFFFFu;
        Hit hit;
        camera_hit(&hit, LOCAL, 80.0f, c.y, 99.75f, 1.0f, 0.0f, 0.0f, 128.0f); // through one leg
        EXPECT_EQ(hit.type, c.type) << c.what;
        // Player and parts are compared only for a player hit; for a wall or a miss the hit type
        // alone decides.
        if (c.type == CAMERA_HIT_PLAYER) {
            EXPECT_EQ(hit.player, OTHER) << c.what;
            EXPECT_EQ(hit.parts, c.parts) << c.what;
        }
    }
}

TEST_F(PlayerDrawTest, ViewModelOffset) {
    struct Case {
        const char* what;
        uint8_t tool, weapon, fire, spade_kind;
        float since_tool, since_spade, since_primary, since_shot;
        int magazine;
        Vec3f offset;
    };
    // An age of 9 means long ago, which keeps that clock out of the case. The kick uses the same
    // sizes as for other players, but needs a loaded magazine and a tool that was not used within
    // the last moments: 0.2 seconds after tool_time it is still held back.
    const Case cases[] = {
        {"rifle right after a shot", PLAYER_TOOL_GUN, PLAYER_WEAPON_RIFLE, 0, 0, 9, 9, 9, 0.0f, 5, {0, 0, -0.3f}},
        {"rifle half way back", PLAYER_TOOL_GUN, PLAYER_WEAPON_RIFLE, 0, 0, 9, 9, 9, 0.25f, 5, {0, 0, -0.15f}},
        {"shotgun at a quarter", PLAYER_TOOL_GUN, PLAYER_WEAPON_SHOTGUN, 0, 0, 9, 9, 9, 0.25f, 5, {0, 0, -0.5625f}},
        {"smg", PLAYER_TOOL_GUN, PLAYER_WEAPON_SMG, 0, 0, 9, 9, 9, 0.05f, 5, {0, 0, -0.0625f}},
        {"shot delay over", PLAYER_TOOL_GUN, PLAYER_WEAPON_RIFLE, 0, 0, 9, 9, 9, 0.6f, 5, {0, 0, 0}},
        {"empty magazine", PLAYER_TOOL_GUN, PLAYER_WEAPON_RIFLE, 0, 0, 9, 9, 9, 0.0f, 0, {0, 0, 0}},
        {"unknown weapon", PLAYER_TOOL_GUN, 7, 0, 0, 9, 9, 9, 0.0f, 5, {0, 0, 0}},
        {"tool just used", PLAYER_TOOL_GUN, PLAYER_WEAPON_RIFLE, 0, 0, 0.2f, 9, 9, 0.0f, 5, {0, 0, 0}},
        {"dig pushing in", PLAYER_TOOL_SPADE, 0, 0, 2, 9, 0.55f, 9, 9, 5, {0, 0, 0.4f}},
        {"dig pulling out", PLAYER_TOOL_SPADE, 0, 0, 2, 9, 0.85f, 9, 9, 5, {0, 0, 0.4f}},
        {"dig start", PLAYER_TOOL_SPADE, 0, 0, 2, 9, 0.3f, 9, 9, 5, {0, 0, 0}},
        {"chop", PLAYER_TOOL_SPADE, 0, 0, 1, 9, 0.55f, 9, 9, 5, {0, 0, 0}},
        {"grenade cooking", PLAYER_TOOL_GRENADE, 0, PLAYER_FIRE_PRIMARY, 0, 9, 9, 1.0f, 9, 5, {-1.3f, 1.3f, 0}},
        {"grenade not held", PLAYER_TOOL_GRENADE, 0, 0, 0, 9, 9, 1.0f, 9, 5, {0, 0, 0}},
    };
    Player& p = figure(LOCAL);
    camera_mode = CAMERA_MODE_FIRSTPERSON;
    for (const Case& c : cases) {
        p.tool = c.tool;
        p.weapon = c.weapon;
        p.fire = c.fire;
        p.spade_kind = c.spade_kind;
        p.tool_time = NOW - c.since_tool;
        p.spade_time = NOW - c.since_spade;
        p.primary_time = NOW - c.since_primary;
        game_conn.weapon_last_shot = NOW - c.since_shot; // the delay is the weapon's
        game_conn.local_player_ammo = static_cast<uint8_t>(c.magazine);
        const Vec3f v = player_tool_translation_at(&p, NOW);
        EXPECT_NEAR(v.x, c.offset.x, 1e-4f) << c.what;
        EXPECT_NEAR(v.y, c.offset.y, 1e-4f) << c.what;
        EXPECT_NEAR(v.z, c.offset.z, 1e-4f) << c.what;
    }
    // The same state seen from outside first person, or on another player, has no offset.
    p.tool = PLAYER_TOOL_GRENADE;
    p.fire = PLAYER_FIRE_PRIMARY;
    // The last row left primary_time one second old, so in first person this grenade would sit at
    // x -1.3. A zero therefore comes from the camera mode.
    camera_mode = CAMERA_MODE_FOLLOW;
    EXPECT_EQ(player_tool_translation_at(&p, NOW).x, 0.0f);
    camera_mode = CAMERA_MODE_FIRSTPERSON;
    Player& other = figure();
    other.tool = PLAYER_TOOL_GRENADE;
    other.fire = PLAYER_FIRE_PRIMARY;
    other.primary_time = NOW - 1.0f;
    EXPECT_EQ(player_tool_translation_at(&other, NOW).x, 0.0f);
}

TEST_F(PlayerDrawTest, SpadeAngles) {
    struct Case {
        const char* what;
        bool local_first_person;
        uint8_t kind, fire;
        float t;
        float x, y; // expected; NAN: unchanged
    };
    // Another player's swing grows with time, 30 degrees half way and 60 at the top, needs the
    // fire button and sets only x. The local first-person chop falls instead, from 90 to 45 after
    // 0.1 seconds, and the stroke kind and its age are enough without the button.
    const Case cases[] = {
        {"others: chop swing start", false, 1, PLAYER_FIRE_PRIMARY, 0.0f, 0.0f, NAN},
        {"others: chop swing half way", false, 1, PLAYER_FIRE_PRIMARY, 0.1f, 30.0f, NAN},
        {"others: dig swing top", false, 2, PLAYER_FIRE_SECONDARY, 1.0f, 60.0f, NAN},
        {"others: dig swing", false, 2, PLAYER_FIRE_SECONDARY, 0.5f, 30.0f, NAN},
        {"others: no button", false, 2, 0, 0.5f, NAN, NAN},
        {"others: chop over", false, 1, PLAYER_FIRE_PRIMARY, 0.3f, NAN, NAN},
        {"chop start", true, 1, 0, 0.0f, 90.0f, 0.0f},
        {"chop half", true, 1, 0, 0.1f, 45.0f, 0.0f},
        {"chop over", true, 1, 0, 0.25f, NAN, NAN},
        {"dig scoop", true, 2, 0, 0.2f, 30.0f, -11.25f},
        {"dig hold", true, 2, 0, 0.5f, 60.0f, -22.5f},
        {"dig lift", true, 2, 0, 0.85f, 30.0f, -14.0625f},
        {"dig over", true, 2, 0, 1.1f, NAN, NAN},
        {"no stroke", true, 0, 0, 0.1f, NAN, NAN},
    };
    for (const Case& c : cases) {
        Player& p = figure(c.local_first_person ? LOCAL : OTHER);
        camera_mode = c.local_first_person ? CAMERA_MODE_FIRSTPERSON : CAMERA_MODE_FREE;
        p.spade_kind = c.kind;
        p.fire = c.fire;
        p.spade_time = NOW - c.t;
        // Both angles are globals that a finished stroke leaves alone. No row expects -1, so
        // finding it afterwards shows that nothing was written.
        player_spade_angle_x = player_spade_angle_y = -1.0f;
        player_spade_angles_at(&p, NOW);
        EXPECT_NEAR(player_spade_angle_x, std::isnan(c.x) ? -1.0f : c.x, 1e-3f) << c.what;
        EXPECT_NEAR(player_spade_angle_y, std::isnan(c.y) ? -1.0f : c.y, 1e-3f) << c.what;
    }
}

TEST_F(PlayerDrawTest, NameTagFadesTowardTheFog) {
    const uint8_t red[3] = {255, 0, 0};
    const float fog[3] = {0.5f, 0.75f, 1.0f};
    struct Case {
        float distance, render_distance;
        Vec3f color;
    };
    // The colour moves from team to fog by distance over render distance, held at 1. At 64 of 128
    // the share is 0.5: red (1 + 0.5) / 2 = 0.75, green 0.375, blue 0.5. A render distance of zero
    // gives no usable ratio and must yield the plain fog colour.
    const Case cases[] = {
        {0.0f, 128.0f, {1.0f, 0.0f, 0.0f}},
        {64.0f, 128.0f, {0.75f, 0.375f, 0.5f}},
        {128.0f, 128.0f, {0.5f, 0.75f, 1.0f}},
        {500.0f, 128.0f, {0.5f, 0.75f, 1.0f}}, // past the fog: the fog colour, no overshoot
        {10.0f, 0.0f, {0.5f, 0.75f, 1.0f}},
    };
    for (const Case& c : cases) {
        const Vec3f v = player_tag_color(red, fog, c.distance, c.render_distance);
        EXPECT_NEAR(v.x, c.color.x, 1e-5f) << c.distance;
        EXPECT_NEAR(v.y, c.color.y, 1e-5f) << c.distance;
        EXPECT_NEAR(v.z, c.color.z, 1e-5f) << c.distance;
    }
}

} // namespace
