/*
 * Exercises the camera through its globals: a test writes the position, angles, mode, players and
 * keys, calls one step, and reads the results from the same globals or from the returned hit.
 * Blocks placed in the fixture's map feed the ray walk, which the hit scan is checked against
 * together with players. The figures' shape is replaced through player_render_fn, so hits depend
 * on simple boxes or fixed part bits. Update tests for the follow and first-person modes pass the
 * sampled keys in, as a frame would.
 */
#include "game/camera.h"

#include <cfloat>
#include <cmath>

#include "game/chat.h"
#include "map_fixture.h"
#include "render/matrix.h"
#include "render/window.h"
#include "sim/aabb.h"
#include "ui/config.h"

namespace {

class CameraTest : public MapTest {
protected:
    // The base set-up goes first so that the values below are the ones left standing. The yaw and
    // pitch lie inside the ranges that camera_apply enforces, so a test that doesn't set them
    // starts from valid angles.
    void SetUp() override {
        MapTest::SetUp();
        camera_x = 256.0f;
        camera_y = 60.0f;
        camera_z = 256.0f;
        camera_rot_x = 2.04f;
        camera_rot_y = 1.79f;
        camera_fov = 70.0f;
        camera_follow = 0;
        // The keys and the chat mode are globals that the first-person test leaves set; without
        // this they would leak into whichever test runs next.
        for (int32_t& k : key_state)
            k = 0;
        chat_input_mode = 0;
    }
    // Runs the free controller with a wanted direction until the velocity settles.
    void fly(Vec3f dir, int frames) {
        // Steps of a sixtieth of a second, so 60 frames are one second of flight.
        for (int i = 0; i < frames; i++)
            camera_free_step(dir, 1.0f / 60.0f);
    }
};

// Stands in for the figure's part test: a 1 x 3 x 1 box around the position is the head.
int box_parts(Player* p, int, const Ray* ray, int) {
    AABB box = {p->position.x - 0.5f, p->position.y - 2.0f, p->position.z - 0.5f,
                p->position.x + 0.5f, p->position.y + 1.0f, p->position.z + 0.5f};
    // A null ray reports no parts, since there is nothing to intersect.
    return ray && aabb_intersection_ray(&box, ray) ? CAMERA_PART_HEAD : 0;
}
// Sets all four low part bits for whatever ray it gets, so a miss in a test using it must come
// from camera_hit's own rejection and not from the figure.
int all_parts(Player*, int, const Ray*, int) { return 15; }

TEST_F(CameraTest, ApplyClampsPitchAndWrapsYaw) {
    struct Case {
        float yaw, pitch, want_yaw, want_pitch;
    } cases[] = {
        {1.0f, -0.5f, 1.0f, 0.005f},
        {1.0f, 3.5f, 1.0f, 3.14f},
        {6.3f, 1.0f, 0.017f, 1.0f},
        {-0.1f, 1.0f, 6.183f, 1.0f},
    };
    for (const Case& c : cases) {
        camera_rot_x = c.yaw;
        camera_rot_y = c.pitch;
        camera_apply();
        EXPECT_NEAR(camera_rot_x, c.want_yaw, 1e-5f);
        EXPECT_NEAR(camera_rot_y, c.want_pitch, 1e-6f);
    }
}

// The narrow view needs the gun, the secondary fire bit and first person together, and sprinting
// cancels it.
TEST_F(CameraTest, AimingNarrowsTheFieldOfView) {
    Player& p = players[game_conn.local_player_id];
    p.tool = PLAYER_TOOL_GUN;
    p.fire = PLAYER_FIRE_SECONDARY;
    camera_mode = CAMERA_MODE_FIRSTPERSON;
    EXPECT_NEAR(camera_fov_current(), 47.1f, 0.05f);
    p.keys = PLAYER_KEY_SPRINT;
    EXPECT_EQ(camera_fov_current(), 70.0f);
    // Sprint is released again so that the mode alone accounts for the wide view in the last
    // check.
    p.keys = 0;
    camera_mode = CAMERA_MODE_FREE;
    EXPECT_EQ(camera_fov_current(), 70.0f);
}

TEST_F(CameraTest, BlockRayFindsFacesAndStopsAtTheEdges) {
    // The first three rays aim at this block, and so does "too far": it starts at z 140.5, which
    // is 129.5 from the near face at z 11 and so past the limit of 128.
    solid(10, 5, 10);
    struct Case {
        const char* what;
        int mode;
        float o[3], d[3];
        bool found;
        int x, y, z;
    } cases[] = {
        {"solid block", CAMERA_RAY_SOLID, {5.5f, 5.5f, 10.5f}, {1, 0, 0}, true, 10, 5, 10},
        {"face in front", CAMERA_RAY_EMPTY, {5.5f, 5.5f, 10.5f}, {1, 0, 0}, true, 9, 5, 10},
        {"from above", CAMERA_RAY_EMPTY, {10.5f, 20.5f, 10.5f}, {0, -1, 0}, true, 10, 6, 10},
        {"leaves sideways", CAMERA_RAY_SOLID, {1.5f, 5.5f, 1.5f}, {-1, 0, 0}, false, 0, 0, 0},
        {"leaves downwards", CAMERA_RAY_SOLID, {3.5f, 5.5f, 3.5f}, {0, -1, 0}, false, 0, 0, 0},
        {"ends after 128", CAMERA_RAY_SOLID, {100.5f, 5.5f, 100.5f}, {1, 0, 0}, false, 0, 0, 0},
        {"upwards without limit", CAMERA_RAY_SOLID, {100.5f, 5.5f, 100.5f}, {0, 1, 0}, false, 0, 0, 0},
        {"too far", CAMERA_RAY_SOLID, {10.5f, 5.5f, 140.5f}, {0, 0, -1}, false, 0, 0, 0},
        {"not a number", CAMERA_RAY_SOLID, {NAN, 5.5f, 10.5f}, {1, 0, 0}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const BlockHit* b = camera_raycast(c.mode, c.o[0], c.o[1], c.o[2], c.d[0], c.d[1], c.d[2]);
        // A miss is a null pointer, so the coordinates are compared just for hits, and the zeros
        // in the missing cases are fillers.
        ASSERT_EQ(b != nullptr, c.found) << c.what;
        if (b) {
            EXPECT_EQ(b->x, c.x) << c.what;
            EXPECT_EQ(b->y, c.y) << c.what;
            EXPECT_EQ(b->z, c.z) << c.what;
        }
    }
    // The solid mode also keeps the cell the ray came out of: moving along +x into block 10, that
    // is 9, the same cell the empty mode returns as its result.
    const BlockHit* b = camera_raycast(CAMERA_RAY_SOLID, 5.5f, 5.5f, 10.5f, 1, 0, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->prev_x, 9);
}

// A direction almost in an axis plane makes the scaled boundary distances of the
// other two axes tiny; the walk must still follow the line, not one axis.
TEST_F(CameraTest, NearlyAxisAlignedRaysFollowTheirLine) {
    solid_box(200, 30, 200, 300, 30, 300); // floor
    solid_box(266, 35, 200, 266, 45, 300); // wall across x
    struct Case {
        const char* what;
        float o[3], d[3];
        int x, y, z;
    } cases[] = {
        {"down at 45 degrees, x almost 0", {256.5f, 40.3f, 256.5f}, {1e-6f, -0.70710677f, -0.70710677f}, 256, 30, 247},
        {"level diagonal, y almost 0", {256.5f, 40.5f, 256.2f}, {0.70710677f, 1e-6f, 0.70710677f}, 266, 40, 265},
    };
    // The first ray drops 9.3 to the floor's top at y 31 and moves as far in z, from 256.5 to
    // 247.2, so it lands in cell 247. The second covers 9.5 to the wall's face at x 266, which
    // takes z from 256.2 to 265.7, cell 265.
    for (const Case& c : cases) {
        const BlockHit* b = camera_raycast(CAMERA_RAY_SOLID, c.o[0], c.o[1], c.o[2], c.d[0], c.d[1], c.d[2]);
        ASSERT_NE(b, nullptr) << c.what;
        EXPECT_EQ(b->x, c.x) << c.what;
        EXPECT_EQ(b->y, c.y) << c.what;
        EXPECT_EQ(b->z, c.z) << c.what;
    }
}

TEST_F(CameraTest, DiagonalRayWalksFaceToFace) {
    solid(40, 20, 30);
    const float o[3] = {20.3f, 10.6f, 15.2f};
    // Aimed at the centre of the block, so the line must end in it if the walk crosses the cell
    // borders in the right order.
    float d[3] = {40.5f - o[0], 20.5f - o[1], 30.5f - o[2]};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (float& c : d)
        c /= len;
    const BlockHit* b = camera_raycast(CAMERA_RAY_SOLID, o[0], o[1], o[2], d[0], d[1], d[2]);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->x, 40);
    EXPECT_EQ(b->y, 20);
    EXPECT_EQ(b->z, 30);
    // The steps between the two cells add up to one, so they share a face. A walk that cut across
    // an edge or a corner would give 2 or 3 here.
    EXPECT_EQ(std::abs(b->prev_x - 40) + std::abs(b->prev_y - 20) + std::abs(b->prev_z - 30), 1);
}

TEST_F(CameraTest, HitScanBlocksAndPlayers) {
    player_render_fn = box_parts;
    solid(20, 1, 10); // the two lowest layers never count
    // One Hit serves all the calls, so each call must overwrite what the last one left, including
    // on a miss.
    Hit hit;
    // The ray runs straight at the block in layer 1 and must still report nothing. A miss leaves
    // the distance at FLT_MAX, so it compares as farther than a real hit.
    camera_hit(&hit, -1, 10.5f, 1.5f, 10.5f, 1, 0, 0, 128);
    EXPECT_EQ(hit.type, CAMERA_HIT_NONE);
    EXPECT_EQ(hit.distance, FLT_MAX);

    solid(20, 5, 10);
    camera_hit(&hit, -1, 10.5f, 5.5f, 10.5f, 1, 0, 0, 128);
    ASSERT_EQ(hit.type, CAMERA_HIT_BLOCK);
    EXPECT_EQ(hit.x, 20.0f);
    EXPECT_EQ(hit.prev_x, 19);
    // The distance is squared and runs to the block's low corner, not to the point struck: from
    // (10.5, 5.5, 10.5) to (20, 5, 10) gives 90.75.
    EXPECT_NEAR(hit.distance, 9.5f * 9.5f + 0.5f * 0.5f + 0.5f * 0.5f, 1e-3f);
    camera_hit(&hit, -1, 10.5f, 5.5f, 10.5f, 1, 0, 0, 5); // out of range
    EXPECT_EQ(hit.type, CAMERA_HIT_NONE);

    Player& p = players[4];
    p.connected = p.alive = 1;
    p.position = {15.5f, 5.5f, 10.5f};
    camera_hit(&hit, -1, 10.5f, 5.5f, 10.5f, 1, 0, 0, 128);
    ASSERT_EQ(hit.type, CAMERA_HIT_PLAYER);
    EXPECT_EQ(hit.player, 4);
    EXPECT_EQ(hit.parts, CAMERA_PART_HEAD);
    // Squared again, and measured to the player's position: 5 blocks give 25, though the near side
    // of the box is 4.5 away. Being less than the block's 90.75, it wins.
    EXPECT_NEAR(hit.distance, 25.0f, 1e-4f);

    // The second argument names a player to leave out, as a shooter would be; -1 leaves nobody
    // out.
    camera_hit(&hit, 4, 10.5f, 5.5f, 10.5f, 1, 0, 0, 128); // ignored
    EXPECT_EQ(hit.type, CAMERA_HIT_BLOCK);
    p.position.x = 25.5f; // behind the block
    camera_hit(&hit, -1, 10.5f, 5.5f, 10.5f, 1, 0, 0, 128);
    EXPECT_EQ(hit.type, CAMERA_HIT_BLOCK);
    // Back in front of the block but dead, so the ray has to pass through to the block.
    p.alive = 0;
    p.position.x = 15.5f;
    camera_hit(&hit, -1, 10.5f, 5.5f, 10.5f, 1, 0, 0, 128);
    EXPECT_EQ(hit.type, CAMERA_HIT_BLOCK);
}

TEST_F(CameraTest, PlayersOffTheConeAreNeverHit) {
    player_render_fn = all_parts;
    Player& p = players[9];
    p.connected = p.alive = 1;
    Hit hit;
    struct Case {
        float x, z;
        bool hit;
    } cases[] = {
        {110, 101.5f, true}, // about 8 degrees off
        {101, 102, false},   // about 63 degrees off, though within a figure's reach of the ray
        {100, 110, false},   // 90 degrees off
        {110, 105, false},   // within the cone, but too far from the ray for any part to cross it
    };
    for (const Case& c : cases) {
        // The ray starts at (100, 50, 100) along +x and the player stays at its height, so x and z
        // alone decide. The last case lies 10 ahead and 5 aside, about 27 degrees off.
        p.position = {c.x, 50.0f, c.z};
        camera_hit(&hit, -1, 100, 50, 100, 1, 0, 0, 128);
        EXPECT_EQ(hit.type == CAMERA_HIT_PLAYER, c.hit) << c.x << " " << c.z;
    }
}

TEST_F(CameraTest, FrustumPlanesAndCubes) {
    // Projection and view must both be filled in before the planes are extracted, because the
    // frustum follows from the two together.
    matrix_select(matrix_projection);
    matrix_identity();
    matrix_perspective(70.0f, 4.0f / 3.0f, 0.1f, 320.0f);
    matrix_select(matrix_view);
    matrix_identity();
    matrix_look_at(100, 40, 100, 101, 40, 100, 0, 1, 0); // looking along +x
    matrix_select(matrix_model);
    matrix_identity();
    camera_extract_frustum();
    // Normals of length one make a plane's value at a point a distance in blocks, which tests
    // against a size rely on.
    for (const auto& pl : frustum)
        EXPECT_NEAR(pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2], 1.0f, 1e-4f);
    // The result is 2 for a cube wholly inside, 1 for one cut by the frustum's border and 0 for
    // one outside.
    EXPECT_EQ(camera_cube_in_frustum(120, 40, 100, 1, 2), 2);
    EXPECT_EQ(camera_cube_in_frustum(80, 40, 100, 1, 2), 0);      // behind
    EXPECT_EQ(camera_cube_in_frustum(120, 40, 300, 1, 2), 0);     // far to the side
    EXPECT_EQ(camera_cube_in_frustum(100.05f, 40, 100, 1, 2), 1); // around the eye
}

TEST_F(CameraTest, FreeCameraSlidesAlongWallsAndStaysAboveTheBottom) {
    solid_box(102, 10, 90, 102, 30, 140); // wall across x
    camera_x = 100.5f, camera_y = 20.5f, camera_z = 100.5f;
    fly({1, 0, 1}, 60);
    // The camera has a width: its leading side, half of camera_size ahead of the centre, must stop
    // before the wall's face at x 102, while the z part of the movement goes on.
    EXPECT_LT(camera_x + camera_size / 2, 102.0f);
    EXPECT_GT(camera_z, 110.0f);

    camera_x = 300.5f, camera_y = 60.0f, camera_z = 300.5f;
    fly({0, 1, 0}, 120);
    EXPECT_GT(camera_y, 80.0f); // no ceiling
    // Ten seconds downwards is ample to reach the bottom, so the checks see where the camera comes
    // to rest.
    fly({0, -1, 0}, 600);
    EXPECT_GE(camera_y, 0.0f);
    EXPECT_LT(camera_y, 1.0f);

    // Released keys: the camera glides to a stop.
    fly({1, 0, 0}, 5);
    // Taken while the camera is still moving after five frames, so a later, larger x proves that
    // it glided on without a key held.
    const float x0 = camera_x;
    fly({0, 0, 0}, 240);
    EXPECT_GT(camera_x, x0);
    EXPECT_LT(std::fabs(camera_velocity.x), 1e-3f);
}

TEST_F(CameraTest, FollowDistance) {
    const Vec3f d = {1, 0, 0};
    EXPECT_FLOAT_EQ(camera_follow_distance({100.47f, 30.5f, 100.5f}, d), 5.0f);
    solid(98, 30, 100); // wall behind the target
    // The camera sits at the target minus d times the distance. The wall's face is at x 99, and
    // 1.2 puts the camera at 99.27, just clear of it.
    EXPECT_NEAR(camera_follow_distance({100.47f, 30.5f, 100.5f}, d), 1.2f, 1e-4f);
    // Target inside a block: the camera moves in front of it.
    solid(150, 30, 100);
    // A negative distance moves the camera ahead of the target along d: 150.5 + 0.65 = 151.15,
    // just past the block's far face at 151.
    EXPECT_NEAR(camera_follow_distance({150.5f, 30.5f, 100.5f}, d), -0.65f, 1e-4f);
}

TEST_F(CameraTest, FollowPicksAWatchablePlayer) {
    // Player 3 has the lower number but is on the other team, so a watcher on team 0 must pass
    // over it and take teammate 5. With both angles near a quarter turn the view is level along
    // +x, which puts the camera 5 behind, at x 195.
    game_conn.local_player_id = 7;
    players[7].connected = 1;
    players[7].team = 0;
    players[3].connected = 1;
    players[3].team = 1;
    players[5].connected = 1;
    players[5].team = 0;
    players[5].alive = 1;
    players[5].position = {200, 40, 200};
    camera_mode = CAMERA_MODE_FOLLOW;
    camera_rot_x = 1.57075f;
    camera_rot_y = 1.57075f;
    matrix_select(matrix_view);
    matrix_identity();
    camera_update(1.0f / 60.0f, local_player_input(false, false));
    EXPECT_EQ(camera_follow, 5);
    EXPECT_NEAR(camera_x, 195.0f, 1e-3f);
    EXPECT_NEAR(camera_y, 40.0f, 1e-3f);

    players[7].team = PLAYER_TEAM_SPECTATOR;
    // Cleared so that the update has to choose again instead of staying with 5. A spectator isn't
    // bound to a team, so player 3 now comes first.
    camera_follow = 0;
    camera_update(1.0f / 60.0f, local_player_input(false, false));
    EXPECT_EQ(camera_follow, 3);
}

TEST_F(CameraTest, FirstPersonSamplesKeysUnlessChatting) {
    Player& p = players[game_conn.local_player_id];
    p.orientation = p.orientation_smooth = {1, 0, 0};
    p.eye = {100, 40, 100};
    camera_mode = CAMERA_MODE_FIRSTPERSON;
    key_state[CONFIG_ACTION_MOVE_FORWARD] = 1;
    key_state[CONFIG_ACTION_SPRINT] = 1;
    matrix_select(matrix_view);
    matrix_identity();
    camera_update(1.0f / 60.0f, local_player_input(false, false));
    EXPECT_EQ(p.keys, PLAYER_KEY_FORWARD | PLAYER_KEY_SPRINT);
    EXPECT_EQ(p.alive & p.connected, 1);
    // The view sits 1.1 above the player's eye field.
    EXPECT_NEAR(camera_y, 40.0f + 1.1f, 1e-5f);
    EXPECT_NEAR(std::hypot(p.orientation.x, std::hypot(p.orientation.y, p.orientation.z)), 1.0f, 1e-5f);

    // The keys are still down in key_state; the open chat line alone must keep them from reaching
    // the player.
    chat_input_mode = 1;
    camera_update(1.0f / 60.0f, local_player_input(false, false));
    EXPECT_EQ(p.keys, 0);
    EXPECT_EQ(p.fire, 0);
}

TEST_F(CameraTest, CrosshairTargetPrefersTheNearestPlayer) {
    // The callback receives little more than the player, so the score serves as a tag for which
    // parts to report.
    player_render_fn = [](Player* p, int, const Ray*, int) {
        return p->score == 1 ? CAMERA_PART_ARMS | CAMERA_PART_HEAD : CAMERA_PART_LEGS;
    };
    // A plane of (0, 0, 0, 1) evaluates to 1 at whatever point it is given, so culling can't
    // remove a player here.
    for (auto& pl : frustum) // everything inside
        pl[0] = pl[1] = pl[2] = 0, pl[3] = 1;
    camera_x = 100, camera_y = 40, camera_z = 100;
    players[2] = Player{};
    players[2].connected = players[2].alive = 1;
    players[2].position = {110, 40, 100};
    players[2].orientation = {1, 0, 0};
    players[2].score = 1;
    players[6] = players[2];
    players[6].score = 0;
    players[6].position = {105, 40, 100};
    game_conn.local_player_id = 0;
    player_update(1.0f / 60.0f, nullptr);
    // Player 6 is 5 away and player 2 is 10 away, so the nearer one wins despite its higher
    // number. Its legs come out as part 3; arms and head together come out as 1 below.
    EXPECT_EQ(camera_target_player, 6);
    EXPECT_EQ(camera_target_part, 3);
    // The target must be found afresh on each update: once the nearer player is gone, the one
    // behind takes its place.
    players[6].connected = 0;
    player_update(1.0f / 60.0f, nullptr);
    EXPECT_EQ(camera_target_player, 2);
    EXPECT_EQ(camera_target_part, 1);
}

} // namespace
