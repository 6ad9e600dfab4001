/*
 * Checks what the local player's held button does with blocks and grenades, and how one frame's
 * input becomes keys, fire bits and the jump flag. The building and grenade tests set the camera,
 * players[0] and the stock in game_conn, then call local_player_primary and read the changed stock
 * and times; they run on the real clock, so times are set relative to now. The sampling tests need
 * no map or clock: they hand a Player of their own and a fixed time to local_player_sample.
 */
#include "game/local_player.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "game/camera.h"
#include "game/game_map.h"
#include "game/grenade.h"
#include "game/players.h"
#include "world/map.h"

namespace {

// A floor at height 10 over x, z in 90 ... 110, and one at height 0 beside it.
class LocalPlayerBuild : public ::testing::Test {
protected:
    // Built once for the suite. The tests can share it because placing lowers the stock without
    // changing the map: a block left at height 11 would make a second try from 13.5 fail, as the
    // spot would then be right below the camera.
    static void SetUpTestSuite() {
        map_init();
        map_locks_init();
        for (int z = 90; z <= 110; z++)
            for (int x = 90; x <= 130; x++)
                map_set(x, x <= 110 ? 10 : 0, z, 0x00406080);
    }
    Player& p = players[0];
    // The clock's reading seconds ago; the tests take well under the margins they test.
    static float ago(float seconds) { return static_cast<float>(window_time()) - seconds; }
    void SetUp() override {
        game_conn = {};
        p = {};
        p.tool = PLAYER_TOOL_BLOCK;
        p.fire = PLAYER_FIRE_PRIMARY;
        p.tool_time = ago(1.0f); // the last block is long ago
        game_conn.local_player_blocks = 10;
        camera_rot_x = 0.0f;
        camera_rot_y = 3.14f; // looking straight down
    }
    // Tells success by the stock: a placed block is paid for at once, and a refused one costs
    // nothing.
    bool placed_from(float x, float y, float z) {
        camera_x = x, camera_y = y, camera_z = z;
        int before = game_conn.local_player_blocks;
        local_player_primary(p, ago(0.0f));
        return game_conn.local_player_blocks != before;
    }
};

TEST_F(LocalPlayerBuild, BuildsOnlyInReachAndBesideTheBody) {
    struct Case {
        float x, y, z;
        bool placed;
        const char* why;
    } cases[] = {
        {100.5f, 13.5f, 100.5f, true, "two blocks above the floor"},
        {100.5f, 12.5f, 100.5f, false, "the block below the camera's own"},
        {100.5f, 11.5f, 100.5f, false, "the camera's own block"},
        {100.5f, 15.9f, 100.5f, true, "just within reach"},
        {100.5f, 16.1f, 100.5f, false, "farther than 5 blocks"},
        {120.5f, 3.5f, 100.5f, false, "on the two lowest layers"},
    };
    // The floor's top is at y 11, so a new block would fill cell 11. From 13.5 one free cell
    // remains between it and the camera; from 12.5 none does. Heights 15.9 and 16.1 are 4.9 and
    // 5.1 above the top, either side of the reach. At 3.5 the gap is the same as in the first
    // case, so just the target layer 1 forbids it.
    for (const Case& c : cases) {
        // Set up anew for each case: a block placed just before would otherwise block the next one
        // through the half-second delay.
        SetUp();
        EXPECT_EQ(placed_from(c.x, c.y, c.z), c.placed) << c.why;
    }
    SetUp();
    // Repeats the place that worked, so the released button is the sole reason for the refusal.
    p.fire = 0;
    EXPECT_FALSE(placed_from(100.5f, 13.5f, 100.5f)) << "button up";
}

TEST_F(LocalPlayerBuild, OneBlockPerHalfSecondWhileBlocksLast) {
    game_conn.local_player_blocks = 1;
    EXPECT_TRUE(placed_from(100.5f, 13.5f, 100.5f));
    EXPECT_EQ(game_conn.local_player_blocks, 0);
    // Placing stamps the time that the delay counts from. The 0.05 s of slack covers the clock
    // running on during the test.
    EXPECT_GE(p.tool_time, ago(0.05f));
    // Out of blocks: nothing more is placed.
    p.tool_time = ago(1.0f);
    EXPECT_FALSE(placed_from(100.5f, 13.5f, 100.5f));
    // Within half a second of the last block nothing is placed either.
    game_conn.local_player_blocks = 5;
    // The values on both sides of half a second leave room for the clock: 0.4 s may grow by almost
    // 0.1 s before this check would change its result.
    p.tool_time = ago(0.4f);
    EXPECT_FALSE(placed_from(100.5f, 13.5f, 100.5f));
    p.tool_time = ago(0.55f);
    EXPECT_TRUE(placed_from(100.5f, 13.5f, 100.5f));
}

TEST_F(LocalPlayerBuild, GrenadeHeldTooLongGoesOffInTheHand) {
    // An empty table makes slot 0 the next one used, so an active slot 1 would reveal a second
    // grenade.
    for (Grenade& g : game_map.grenades)
        g = Grenade{};
    p.tool = PLAYER_TOOL_GRENADE;
    p.position = {100.5f, 20.0f, 200.5f};
    game_conn.local_player_grenades = 3;
    grenade_pin(&p, ago(0.0f));
    // The pin time is moved back instead of waiting. At 2 s the 3 s fuse is still burning, so
    // nothing may happen; at 3.5 s it has run out.
    p.primary_time = ago(2.0f); // held 2 s
    local_player_primary(p, ago(0.0f));
    EXPECT_EQ(game_conn.local_player_grenades, 3);
    p.primary_time = ago(3.5f);
    local_player_primary(p, ago(0.0f));
    EXPECT_EQ(game_conn.local_player_grenades, 2);
    EXPECT_GE(p.primary_time, ago(0.05f));
    ASSERT_TRUE(game_map.grenades[0].active);
    // It is made with no fuse left, at the player's own position and without speed, so it goes off
    // where the player stands.
    EXPECT_EQ(game_map.grenades[0].fuse, 0.0f);
    EXPECT_FLOAT_EQ(game_map.grenades[0].position.y, 20.0f);
    EXPECT_EQ(game_map.grenades[0].velocity.x, 0.0f);
    // One pin, one grenade: still holding the button sets off nothing more, and
    // neither does its release.
    p.primary_time = ago(4.0f);
    local_player_primary(p, ago(0.0f));
    grenade_throw(&p, ago(0.0f));
    EXPECT_EQ(game_conn.local_player_grenades, 2);
    EXPECT_FALSE(game_map.grenades[1].active);
    // A new pin arms the hand again, and the last grenade may go off too, taking the stock to 0.
    grenade_pin(&p, ago(0.0f));
    game_conn.local_player_grenades = 1;
    p.primary_time = ago(4.0f);
    local_player_primary(p, ago(0.0f));
    EXPECT_EQ(game_conn.local_player_grenades, 0);
}

} // namespace

TEST(LocalPlayerSample, KeysButtonsAndTheChatLine) {
    constexpr float NOW = 100.0f;
    struct Case {
        const char* what;
        LocalPlayerInput in;
        uint8_t tool, fire_before, airborne;
        uint8_t keys, fire, jump;
    };
    const LocalPlayerInput none = {};
    LocalPlayerInput walk = none, jump = none, buttons = none, typing = none;
    walk.forward = walk.left = walk.sprint = walk.sneak = true;
    jump.jump = true;
    buttons.primary = buttons.secondary = true;
    // Starts from held walking keys and adds a button, so that there is something for the open
    // chat to suppress.
    typing = walk;
    typing.primary = true;
    typing.chat_open = true;
    const Case cases[] = {
        {"walking keys", walk, PLAYER_TOOL_SPADE, 0, 0,
         PLAYER_KEY_FORWARD | PLAYER_KEY_LEFT | PLAYER_KEY_SPRINT | PLAYER_KEY_SNEAK, 0, 0},
        {"jump from the ground", jump, PLAYER_TOOL_SPADE, 0, 0, PLAYER_KEY_JUMP, 0, 1},
        {"jump key in the air", jump, PLAYER_TOOL_SPADE, 0, 1, PLAYER_KEY_JUMP, 0, 0},
        {"both buttons with the spade", buttons, PLAYER_TOOL_SPADE, 0, 0, 0,
         PLAYER_FIRE_PRIMARY | PLAYER_FIRE_SECONDARY, 0},
        {"the gun's aim bit stays as it was", buttons, PLAYER_TOOL_GUN, 0, 0, 0, PLAYER_FIRE_PRIMARY, 0},
        {"aiming survives the button's release", none, PLAYER_TOOL_GUN, PLAYER_FIRE_SECONDARY, 0, 0,
         PLAYER_FIRE_SECONDARY, 0},
        {"typing holds nothing", typing, PLAYER_TOOL_SPADE, PLAYER_FIRE_SECONDARY, 0, 0, 0, 0},
    };
    // With the gun the secondary bit passes through unchanged: pressing doesn't set it and
    // releasing doesn't clear it, while the spade's bit follows the button. Chat clears even a bit
    // set before. The jump flag needs both the key and ground contact, whereas the key bit shows
    // the key alone.
    for (const Case& c : cases) {
        Player p = {};
        p.alive = 1;
        p.tool = c.tool;
        p.fire = c.fire_before;
        p.airborne = c.airborne;
        // A sprint long past, so that lowering the gun after one plays no part in these cases.
        p.gun_block_time = NOW - 10.0f;
        local_player_sample(&p, c.in, NOW);
        EXPECT_EQ(p.keys, c.keys) << c.what;
        EXPECT_EQ(p.fire, c.fire) << c.what;
        EXPECT_EQ(p.jump, c.jump) << c.what;
    }
}

TEST(LocalPlayerSample, LettingGoOfSprintLowersTheGunOnce) {
    constexpr float NOW = 100.0f;
    Player p = {};
    LocalPlayerInput in = {};
    in.sprint = true;
    // While sprint is held, the sample keeps the current time in gun_block_time; the next sample
    // without sprint compares against it to notice the release.
    local_player_sample(&p, in, NOW);
    EXPECT_EQ(p.gun_block_time, NOW);
    EXPECT_EQ(p.gun_lowered, 0);
    in.sprint = false;
    local_player_sample(&p, in, NOW + 0.1f);
    EXPECT_EQ(p.gun_lowered, 1);
    EXPECT_EQ(p.gun_lower_time, NOW + 0.1f);
    local_player_sample(&p, in, NOW + 0.2f);
    EXPECT_EQ(p.gun_lower_time, NOW + 0.1f) << "lowered once, not again";
    p = {};
    // A release is recognised 0.1 s after the last sprint, as above, but not 1 s after it, so a
    // player who hasn't sprinted lately keeps the gun up.
    p.gun_block_time = NOW - 1.0f; // the sprint ended long ago
    local_player_sample(&p, in, NOW);
    EXPECT_EQ(p.gun_lowered, 0);
}
