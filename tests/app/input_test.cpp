/*
 * Feeds GLFW key, character and mouse events straight to the input handlers and checks what comes
 * out in the key state, the typed chat line and the callbacks of the active screen. The fixture
 * installs a recording screen whose callbacks write to variables at namespace scope, and it resets
 * those variables and the chat and key globals before each of its tests. Two plain tests at the
 * end cover chat storage and the screenshot helpers without the fixture.
 */
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/input.h"
#include "app/screenshot.h"
#include "game/chat.h"
#include "render/window.h"
#include "ui/config.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"

namespace {

struct Event {
    int id, action, mods, key;
};
std::vector<Event> keys;
std::vector<int> buttons;
int entered;

// The initialisers go by position, so a member added to or moved within Hud shifts which callback
// records what.
Hud recorder = {
    [] { entered++; },
    nullptr,
    nullptr,
    [](int id, int action, int mods, int key) {
        keys.push_back({id, action, mods, key});
    },
    nullptr,
    [](int button, int, int) { buttons.push_back(button); },
    nullptr,
    0,
    0,
    nullptr,
};

class Input : public testing::Test {
protected:
    void SetUp() override {
        config_defaults(&settings);
        config_reload_from("/nonexistent/config.ini");
        memset(key_state, 0, sizeof(key_state));
        memset(chat, 0, sizeof(chat));
        chat_input_mode = 0;
        chat_input_swallow = 0;
        keys.clear();
        buttons.clear();
        entered = 0;
        // Runs after entered is zeroed and calls the recorder's enter callback, so each test
        // starts with entered at 1.
        hud_change(&recorder);
    }
};

} // namespace

TEST_F(Input, KeysReachTheScreenWithGlfwCodes) {
    input_on_key(GLFW_KEY_W, 0, GLFW_PRESS, 0);
    EXPECT_EQ(key_state[CONFIG_ACTION_MOVE_FORWARD], 1);
    input_on_key(GLFW_KEY_W, 0, GLFW_REPEAT, 0);
    EXPECT_EQ(key_state[CONFIG_ACTION_MOVE_FORWARD], 1);
    input_on_key(GLFW_KEY_W, 0, GLFW_RELEASE, GLFW_MOD_SHIFT);
    EXPECT_EQ(key_state[CONFIG_ACTION_MOVE_FORWARD], 0);
    // An unbound key still arrives, with action id 0.
    input_on_key(GLFW_KEY_Q, 0, GLFW_PRESS, 0);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].id, CONFIG_ACTION_MOVE_FORWARD);
    // GLFW's own action values arrive unchanged: 1 is press, 2 is repeat and 0 is release.
    EXPECT_EQ(keys[0].action, 1);
    EXPECT_EQ(keys[1].action, 2);
    EXPECT_EQ(keys[2].action, 0);
    EXPECT_EQ(keys[2].mods, GLFW_MOD_SHIFT);
    EXPECT_EQ(keys[3].id, 0);
    EXPECT_EQ(keys[3].key, GLFW_KEY_Q);
}

TEST_F(Input, TogglesFlipOnPressUnlessTyping) {
    input_on_key(GLFW_KEY_M, 0, GLFW_PRESS, 0);
    input_on_key(GLFW_KEY_M, 0, GLFW_RELEASE, 0);
    EXPECT_EQ(key_state[CONFIG_ACTION_VIEW_MAP], 1);
    chat_input_mode = 1;
    input_on_key(GLFW_KEY_M, 0, GLFW_PRESS, 0);
    EXPECT_EQ(key_state[CONFIG_ACTION_VIEW_MAP], 1);
    chat_input_mode = 0;
    input_on_key(GLFW_KEY_M, 0, GLFW_PRESS, 0);
    EXPECT_EQ(key_state[CONFIG_ACTION_VIEW_MAP], 0);
    // Switches the toggle back on; without this press it would already be 0 and the check after
    // hud_change would prove nothing.
    input_on_key(GLFW_KEY_M, 0, GLFW_PRESS, 0);
    // A screen change resets toggles and enters the new screen.
    hud_change(&recorder);
    EXPECT_EQ(key_state[CONFIG_ACTION_VIEW_MAP], 0);
    // One entry comes from SetUp and one from the hud_change above.
    EXPECT_EQ(entered, 2);
}

TEST_F(Input, TypedLineSwallowsFirstAndHolds128) {
    input_on_char('x');
    EXPECT_STREQ(chat[0][0], "");
    chat_input_mode = 1;
    // The swallow flag eats exactly one character, here the 't', so the line begins with 'a'.
    chat_input_swallow = 1;
    input_on_char('t');
    input_on_char('a');
    input_on_char(0xE9);  // é: code page 437's 0x82, as the other players' clients draw it
    input_on_char(0x141); // Ł: not in the code page
    EXPECT_STREQ(chat[0][0], "a\x82?");
    // The flag is already used up, so all 200 characters below count: 128 are kept and 72 dropped.
    memset(chat[0][0], 0, CHAT_LINE_SIZE);
    for (int i = 0; i < 200; i++)
        input_on_char('b');
    EXPECT_EQ(strlen(chat[0][0]), 128u);
}

TEST_F(Input, MouseButtonsMapToThreeCodes) {
    input_on_mouseclick(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    input_on_mouseclick(GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 0);
    input_on_mouseclick(GLFW_MOUSE_BUTTON_MIDDLE, GLFW_PRESS, 0);
    // A button other than the three named ones is reported with the left button's code.
    input_on_mouseclick(GLFW_MOUSE_BUTTON_5, GLFW_PRESS, 0);
    EXPECT_EQ(buttons, (std::vector<int>{WINDOW_MOUSE_LMB, WINDOW_MOUSE_RMB, WINDOW_MOUSE_MMB, WINDOW_MOUSE_LMB}));
}

// The player's record holds a button from its press on the in-game screen to its
// release there; presses on another screen hold nothing.
TEST_F(Input, ButtonsHeldInGameReachThePlayersRecord) {
    // SetUp does not reset this record, so the test clears it itself.
    input_buttons = {};
    input_on_mouseclick(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0); // the recorder screen
    EXPECT_FALSE(input_local_player().primary);
    // Assigned directly instead of through hud_change, so no enter callback runs.
    hud_active = &hud_ingame;
    input_on_mouseclick(GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 0);
    EXPECT_TRUE(input_local_player().secondary);
    EXPECT_FALSE(input_local_player().primary);
    input_on_mouseclick(GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE, 0);
    EXPECT_FALSE(input_local_player().secondary);
    hud_active = &recorder;
}

// Index 0 is the line being typed and index 1 the newest message. After 11 additions, k = 1 holds
// "11" and k = 9 holds "3"; messages 1 and 2 have been pushed out.
TEST(Chat, KeepsNineNewestAndCutsLongLines) {
    memset(chat, 0, sizeof(chat));
    strcpy(chat[0][0], "typing");
    for (int i = 1; i <= 11; i++)
        chat_add(0, static_cast<uint32_t>(i), std::to_string(i).c_str());
    EXPECT_STREQ(chat[0][0], "typing");
    for (int k = 1; k <= 9; k++) {
        EXPECT_EQ(std::string(chat[0][k]), std::to_string(12 - k));
        EXPECT_EQ(chat_color[0][k], static_cast<uint32_t>(12 - k));
    }
    std::string long_text(400, 'z');
    chat_add(1, 0, long_text.c_str());
    EXPECT_EQ(strlen(chat[1][1]), 255u);
    chat_showpopup(long_text.c_str(), 2.0f);
    EXPECT_EQ(strlen(chat_popup), 255u);
    EXPECT_EQ(chat_popup_duration, 2.0f);
}

// Rows are swapped whole, so the channel order within a pixel stays, and both alphas, 0 and 7,
// become 255.
TEST(Screenshot, FlipsRowsAndMakesOpaque) {
    // 1 x 2 image: bottom row red (alpha 0), top row blue (alpha 7).
    const uint8_t bottom_up[] = {255, 0, 0, 0, 0, 0, 255, 7};
    uint8_t top_down[8];
    screenshot_flip_opaque(bottom_up, top_down, 1, 2);
    const uint8_t expect[] = {0, 0, 255, 255, 255, 0, 0, 255};
    EXPECT_EQ(memcmp(top_down, expect, 8), 0);
    EXPECT_EQ(screenshot_name(1700000000), "screenshots/1700000000.png");
}
