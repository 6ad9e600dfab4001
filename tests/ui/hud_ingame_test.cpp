#include "ui/hud_ingame.h"

#include <gtest/gtest.h>

#include "base/console.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/players.h"
#include "net/network.h"
#include "ui/config.h"

namespace {

constexpr int RELEASE = 0, PRESS = 1, REPEAT = 2; // GLFW's action codes

class HudIngameTest : public ::testing::Test {
protected:
    void SetUp() override {
        config_defaults(&settings);
        settings.mouse_sensitivity = 0.002f; // the default: radians per pixel
        network_connected = 0;
        game_conn = {};
        players[0] = {};
        camera_mode = CAMERA_MODE_FREE;
        camera_rot_x = 2.0f;
        camera_rot_y = 1.5f;
        hud_ingame_init();
        cursor_last[0] = 100.0;
        cursor_last[1] = 100.0;
    }
};

TEST_F(HudIngameTest, MouseLookTurnsByTheCursorMovement) {
    struct Case {
        double x, y;
        bool aiming;
        // Moving right lowers the yaw: from 100 to 110 is 10 pixels, so 2.0 - 0.02 = 1.98. Window
        // y grows downwards, so moving up from 100 to 95 lowers the pitch to 1.49.
        float yaw, pitch;
    } cases[] = {
        {110.0, 95.0, false, 2.0f - 0.002f * 10, 1.5f - 0.002f * 5},
        {90.0, 120.0, false, 2.0f + 0.002f * 10, 1.5f + 0.002f * 20},
        // Aiming down the sights halves the turn.
        {110.0, 95.0, true, 2.0f - 0.5f * 0.002f * 10, 1.5f - 0.5f * 0.002f * 5},
        // Fractions of a pixel are dropped.
        {100.7, 100.9, false, 2.0f, 1.5f},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.aiming) {
            camera_mode = CAMERA_MODE_FIRSTPERSON;
            players[0].tool = PLAYER_TOOL_GUN;
            players[0].fire = PLAYER_FIRE_SECONDARY;
        }
        hud_ingame_mouselocation(c.x, c.y);
        EXPECT_FLOAT_EQ(camera_rot_x, c.yaw) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(camera_rot_y, c.pitch) << c.x << "," << c.y;
        // The position is stored with its fraction, 100.7 for instance; only the movement is cut
        // to whole pixels.
        EXPECT_EQ(cursor_last[0], c.x);
    }
    // Looking far down stops at the clamp.
    SetUp();
    // 9900 pixels would add 19.8 radians without the clamp.
    hud_ingame_mouselocation(100.0, 10000.0);
    EXPECT_FLOAT_EQ(camera_rot_y, 3.14f);
}

TEST_F(HudIngameTest, ExitQuestionStopsTheLookAndClosesAgain) {
    hud_ingame_keyboard(CONFIG_ACTION_QUIT_GAME, PRESS, 0, 0);
    EXPECT_EQ(exit_prompt, 0); // only releases act
    hud_ingame_keyboard(CONFIG_ACTION_QUIT_GAME, RELEASE, 0, 0);
    ASSERT_EQ(exit_prompt, 1);
    hud_ingame_mouselocation(150.0, 150.0);
    EXPECT_EQ(camera_rot_x, 2.0f);
    EXPECT_EQ(camera_rot_y, 1.5f);
    hud_ingame_keyboard(CONFIG_ACTION_EXIT_NO, RELEASE, 0, 0);
    EXPECT_EQ(exit_prompt, 0);
    // The free cursor's travel while the question was open does not turn the view,
    // nor does the jump of the recaptured cursor: the first motion only sets where it is.
    hud_ingame_mouselocation(400.0, 300.0);
    EXPECT_EQ(camera_rot_x, 2.0f);
    hud_ingame_mouselocation(410.0, 300.0);
    EXPECT_FLOAT_EQ(camera_rot_x, 2.0f - 0.002f * 10);
    EXPECT_FLOAT_EQ(camera_rot_y, 1.5f);
    // The same after the window got the focus back.
    hud_ingame_drop_motion();
    hud_ingame_mouselocation(900.0, 20.0);
    EXPECT_FLOAT_EQ(camera_rot_x, 2.0f - 0.002f * 10);
    EXPECT_FLOAT_EQ(camera_rot_y, 1.5f);
    hud_ingame_keyboard(CONFIG_ACTION_QUIT_GAME, RELEASE, 0, 0);
    hud_ingame_keyboard(CONFIG_ACTION_QUIT_GAME, RELEASE, 0, 0);
    EXPECT_EQ(exit_prompt, 0);
    // Entering the screen again clears the question and the chat line mode.
    exit_prompt = 1;
    chat_input_mode = 2;
    hud_ingame_init();
    EXPECT_EQ(exit_prompt, 0);
    EXPECT_EQ(chat_input_mode, 0);
}

TEST_F(HudIngameTest, CameraKeysWorkOnlyOnALocalMap) {
    struct Case {
        int action;
        uint8_t mode;
    } cases[] = {
        {CONFIG_ACTION_CAMERA_MODE_0, CAMERA_MODE_OVERVIEW},
        {CONFIG_ACTION_CAMERA_MODE_1, CAMERA_MODE_FIRSTPERSON},
        {CONFIG_ACTION_CAMERA_MODE_2, CAMERA_MODE_FREE},
        {CONFIG_ACTION_CAMERA_MODE_3, CAMERA_MODE_FOLLOW},
    };
    for (const Case& c : cases) {
        camera_mode = 255;
        hud_ingame_keyboard(c.action, PRESS, 0, 0);
        hud_ingame_keyboard(c.action, REPEAT, 0, 0);
        EXPECT_EQ(camera_mode, 255);
        hud_ingame_keyboard(c.action, RELEASE, 0, 0);
        EXPECT_EQ(camera_mode, c.mode);
    }
    camera_x = 10.0f, camera_y = 20.0f, camera_z = 30.0f;
    console_verbose = true; // the position is a developer's line
    testing::internal::CaptureStdout();
    hud_ingame_keyboard(CONFIG_ACTION_SNEAK, RELEASE, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "10.000000,20.000000,30.000000,2.000000,1.500000\n");
    console_verbose = false;
    EXPECT_EQ(players[0].position.x, 256.0f);
    EXPECT_EQ(players[0].position.y, 63.0f);
    EXPECT_EQ(players[0].position.z, 256.0f);

    // Connected to a server these keys are the server's business.
    network_connected = 1;
    camera_mode = CAMERA_MODE_FREE;
    players[0].position = {1.0f, 2.0f, 3.0f};
    hud_ingame_keyboard(CONFIG_ACTION_CAMERA_MODE_0, RELEASE, 0, 0);
    hud_ingame_keyboard(CONFIG_ACTION_SNEAK, RELEASE, 0, 0);
    EXPECT_EQ(camera_mode, CAMERA_MODE_FREE);
    EXPECT_EQ(players[0].position.x, 1.0f);
    network_connected = 0;
}

} // namespace
