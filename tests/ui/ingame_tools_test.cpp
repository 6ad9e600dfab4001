// The in-game keys and buttons of the tools: selection, palette, volume,
// aiming, the empty click, following after death, the countdown beeps and
// command completion. Without a window the clock stands at 0.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/input.h"
#include "base/event.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/effects.h"
#include "game/players.h"
#include "game/weapon.h"
#include "net/network.h"
#include "net/read.h"
#include "render/texture.h"
#include "render/window.h"
#include "ui/config.h"
#include "ui/hud_ingame.h"
#include "ui/hud_overlay.h"
#include "ui/ingame_menu.h"

namespace {

constexpr int RELEASE = 0;
// With the clock at 0, a tool last used at -100 is long ready again. A tool_time of 0 means it was
// used this very moment.
constexpr float LONG_AGO = -100.0f;

// The sounds appended to the event queue, taken when a test looks.
std::vector<uint8_t> sounds_store;
// event_take empties the queue, so the sounds found are gathered in sounds_store and a test can
// count them several times. Events of other kinds are dropped on the way.
std::vector<uint8_t>& taken_sounds() {
    for (const Event& e : event_take())
        if (e.kind == EventKind::SOUND)
            sounds_store.push_back(e.sound.sound);
    return sounds_store;
}
// Every mention of sounds drains the queue first, so sounds.clear() also discards sounds still
// waiting there.
#define sounds (taken_sounds())

// The tests send only the release, since that is when these keys act.
void release(int action_id) { hud_ingame_keyboard(action_id, RELEASE, 0, 0); }

// A full click, press and then release, so no button is left held for the next step.
void click(int button) {
    hud_ingame_mouseclick(button, WINDOW_PRESS, 0);
    hud_ingame_mouseclick(button, WINDOW_RELEASE, 0);
}

// Counts one sound since the last clear, not since the last call, so an unchanged count shows that
// nothing new was played.
int count(uint8_t sound) {
    int n = 0;
    for (uint8_t s : sounds)
        n += s == sound;
    return n;
}

// Packs the colour with red in the lowest byte, the layout the tests also unpack from
// texture_block_color: red 1, green 2, blue 3 gives 0x030201.
uint32_t block_color(const Player& p) {
    return p.block_red | (p.block_green << 8) | (static_cast<uint32_t>(p.block_blue) << 16);
}

class IngameTools : public testing::Test {
protected:
    // Makes player 0 a living gunner in first person with no connection. Ammunition is set after
    // hud_ingame_init and the sounds are cleared after it too, so nothing the initialisation does
    // to either carries into a test.
    void SetUp() override {
        config_defaults(&settings);
        network_connected = 0;
        players_reset_connection();
        ui_conn = {};
        Player& p = players[0];
        p = Player{};
        p.connected = p.alive = 1;
        p.team = 0;
        p.tool = PLAYER_TOOL_GUN;
        p.tool_time = LONG_AGO;
        camera_mode = CAMERA_MODE_FIRSTPERSON;
        hud_ingame_init();
        game_conn.local_player_ammo = 10;
        game_conn.local_player_ammo_reserve = 50;
        sounds.clear();
        chat_popup[0] = 0;
        std::memset(chat, 0, sizeof chat);
    }
};

// Choosing a tool plays the switch sound and lowers the gun, while choosing the one already held
// does neither again, which the sound count of 1 shows.
TEST_F(IngameTools, NumberKeysChooseTheToolInFirstPersonOnly) {
    release(CONFIG_ACTION_SELECT_2);
    EXPECT_EQ(players[0].tool, PLAYER_TOOL_BLOCK);
    EXPECT_EQ(count(EFFECTS_SWITCH), 1);
    EXPECT_EQ(players[0].gun_lowered, 1);
    release(CONFIG_ACTION_SELECT_2);
    EXPECT_EQ(count(EFFECTS_SWITCH), 1) << "already held";
    release(CONFIG_ACTION_SELECT_4);
    EXPECT_EQ(players[0].tool, PLAYER_TOOL_GRENADE);
    // With a menu shown or outside first person the keys choose no tool.
    ui_conn.selection_menu = 2;
    release(CONFIG_ACTION_SELECT_4);
    release(CONFIG_ACTION_SELECT_3);
    ui_conn.selection_menu = 0;
    camera_mode = CAMERA_MODE_FOLLOW;
    release(CONFIG_ACTION_SELECT_1);
    EXPECT_EQ(players[0].tool, PLAYER_TOOL_GRENADE);
    // The wheel works in first person only.
    hud_ingame_scroll(-1.0);
    EXPECT_EQ(players[0].tool, PLAYER_TOOL_GRENADE);
    camera_mode = CAMERA_MODE_FIRSTPERSON;
    // One notch of -1 leads on from the grenade to the spade.
    hud_ingame_scroll(-1.0);
    EXPECT_EQ(players[0].tool, PLAYER_TOOL_SPADE);
}

// The volume stays within 0 to 10, and the reported line carries the value after clamping. It goes
// to chat[0][1] because chat[0][0] is the line being typed.
TEST_F(IngameTools, VolumeKeysClampAndReport) {
    struct Case {
        int from, action, to;
    } cases[] = {
        {9, CONFIG_ACTION_VOLUME_UP, 10},  {10, CONFIG_ACTION_VOLUME_UP, 10}, {3, CONFIG_ACTION_VOLUME_UP, 4},
        {1, CONFIG_ACTION_VOLUME_DOWN, 0}, {0, CONFIG_ACTION_VOLUME_DOWN, 0}, {5, CONFIG_ACTION_VOLUME_DOWN, 4},
    };
    for (const Case& c : cases) {
        settings.volume = c.from;
        release(c.action);
        EXPECT_EQ(settings.volume, c.to);
        char line[32];
        snprintf(line, sizeof line, "Volume: %i", c.to);
        EXPECT_STREQ(chat[0][1], line);
        EXPECT_EQ(chat_color[0][1], 0x0000FFu);
    }
}

// The palette is a grid of 8 columns and 8 rows, and each arrow wraps within its own row or
// column: left from column 0 gives column 7 of the same row, and up from row 0 gives row 7 of the
// same column.
TEST_F(IngameTools, PaletteArrowsWrapAndUnknownColoursStartAtTheThirdCell) {
    Player& p = players[0];
    p.tool = PLAYER_TOOL_BLOCK;
    struct Case {
        int column, row, action, to_column, to_row;
    } cases[] = {
        {0, 0, CONFIG_ACTION_CUBE_COLOR_LEFT, 7, 0},  {7, 2, CONFIG_ACTION_CUBE_COLOR_RIGHT, 0, 2},
        {3, 0, CONFIG_ACTION_CUBE_COLOR_UP, 3, 7},    {3, 7, CONFIG_ACTION_CUBE_COLOR_DOWN, 3, 0},
        {2, 4, CONFIG_ACTION_CUBE_COLOR_RIGHT, 3, 4},
    };
    for (const Case& c : cases) {
        // The current cell is found from the player's colour alone, so a case sets its starting
        // cell by giving the player that cell's colour.
        const uint32_t from = texture_block_color(c.column, c.row);
        p.block_red = from & 0xFF;
        p.block_green = (from >> 8) & 0xFF;
        p.block_blue = (from >> 16) & 0xFF;
        release(c.action);
        EXPECT_EQ(block_color(p), texture_block_color(c.to_column, c.to_row)) << c.column << "," << c.row;
    }
    // This colour is in no cell, so there is no position to move from and the arrow gives the
    // fixed cell (3, 0).
    p.block_red = 1;
    p.block_green = 2;
    p.block_blue = 3;
    release(CONFIG_ACTION_CUBE_COLOR_LEFT);
    EXPECT_EQ(block_color(p), texture_block_color(3, 0));
    // Not with the gun in hand.
    p.tool = PLAYER_TOOL_GUN;
    release(CONFIG_ACTION_CUBE_COLOR_LEFT);
    EXPECT_EQ(block_color(p), texture_block_color(3, 0));
}

TEST_F(IngameTools, ColourPickOverTheSkyTakesTheFog) {
    fog_color[0] = 0.5f;
    fog_color[1] = 1.0f;
    fog_color[2] = 0.25f;
    camera_x = camera_z = 256.0f;
    camera_y = 200.0f;
    camera_rot_y = 0.1f; // straight up, nothing in the way
    release(CONFIG_ACTION_CUBE_COLOR_SAMPLE);
    EXPECT_EQ(players[0].block_red, 127);
    EXPECT_EQ(players[0].block_green, 255);
    EXPECT_EQ(players[0].block_blue, 63);
}

TEST_F(IngameTools, EmptyMagazineClicksAndShowsReload) {
    game_conn.local_player_ammo = 0;
    click(WINDOW_MOUSE_LMB);
    EXPECT_EQ(count(EFFECTS_EMPTY), 1);
    EXPECT_STREQ(chat_popup, "RELOAD");
    EXPECT_FLOAT_EQ(chat_popup_duration, 0.4f);
    // Right after a tool use there is no click.
    chat_popup[0] = 0;
    // Puts the last tool use at the present moment of the standing clock, so the tool is not ready
    // and the press gives neither sound nor message.
    players[0].tool_time = 0.0f;
    click(WINDOW_MOUSE_LMB);
    EXPECT_EQ(count(EFFECTS_EMPTY), 1);
    EXPECT_STREQ(chat_popup, "");
    EXPECT_EQ(input_buttons[0], 0);
}

// One whole click flips the sight once; acting on both press and release would cancel itself out.
TEST_F(IngameTools, SecondaryTogglesTheSightUnlessTheGunIsLowered) {
    Player& p = players[0];
    click(WINDOW_MOUSE_RMB);
    EXPECT_TRUE(p.fire & PLAYER_FIRE_SECONDARY);
    click(WINDOW_MOUSE_RMB);
    EXPECT_FALSE(p.fire & PLAYER_FIRE_SECONDARY);
    // The flag is off at this point, so a click that ignored the lowered gun would switch it on
    // and fail the check.
    p.gun_lowered = 1;
    click(WINDOW_MOUSE_RMB);
    EXPECT_FALSE(p.fire & PLAYER_FIRE_SECONDARY);
}

// The left button walks down the player numbers and the right one up, both wrapping between 0 and
// 255 and skipping players who are not connected and alive. The middle button goes by distance
// from the camera.
TEST_F(IngameTools, ButtonsSwitchTheFollowedPlayerAfterDeath) {
    camera_mode = CAMERA_MODE_FOLLOW;
    for (int id : {0, 3, 200})
        players[id].connected = players[id].alive = 1;
    players[3].position = {10.0f, 30.0f, 10.0f};
    players[200].position = {100.0f, 30.0f, 100.0f};
    camera_x = camera_z = 90.0f;
    camera_y = 30.0f;
    camera_follow = 0;
    click(WINDOW_MOUSE_LMB);
    EXPECT_EQ(camera_follow, 200) << "back from 0 wraps to 255 and down";
    click(WINDOW_MOUSE_RMB);
    EXPECT_EQ(camera_follow, 0) << "on from 200 wraps to 0";
    click(WINDOW_MOUSE_RMB);
    EXPECT_EQ(camera_follow, 3);
    // With player 3 followed, player 200 is about 14 units from the camera and player 0 now about
    // 580, so distance and not number decides.
    players[0].position = {500.0f, 30.0f, 500.0f};
    click(WINDOW_MOUSE_MMB);
    EXPECT_EQ(camera_follow, 200) << "the nearest other than the one followed";
}

// The function remembers the last number it was given, so a repeated one returns -1 for no sound.
// The second argument tells one death from another: when it changes, even the same number 0 sounds
// again.
TEST_F(IngameTools, CountdownBeepsOncePerNumberFromThree) {
    std::vector<int> beeps;
    for (int n : {5, 5, 4, 3, 3, 2, 1, 1, 0})
        beeps.push_back(hud_overlay_countdown_beep(n, 12.5f));
    const std::vector<int> expect = {-1, -1, -1, EFFECTS_BEEP2, -1, EFFECTS_BEEP2, EFFECTS_BEEP1, -1, EFFECTS_BEEP2};
    EXPECT_EQ(beeps, expect);
    // A new death announces again.
    EXPECT_EQ(hud_overlay_countdown_beep(0, 40.0f), EFFECTS_BEEP2);
}

// Each position scores 2 for the same character and 1 for the same letter in the other case, so
// "/vo" gets 6 against "/votekick" and "/VO" gets 2 + 1 + 1 = 4. A star scores 1 against the
// character it meets. The candidate with the highest score wins, and without any match the result
// is empty.
TEST_F(IngameTools, CommandCompletion) {
    EXPECT_EQ(chat_complete("/vo"), "/votekick");
    EXPECT_EQ(chat_complete_score("/vo", "/votekick"), 6);
    EXPECT_EQ(chat_complete("/VO"), "/votekick");
    EXPECT_EQ(chat_complete_score("/VO", "/votekick"), 4);
    EXPECT_EQ(chat_complete_score("*b", "ab"), 3);
    EXPECT_EQ(chat_complete_score("abc", "ab"), 4) << "compared over the candidate's length";
    EXPECT_EQ(chat_complete_score("x", "ab"), 0);
    EXPECT_EQ(chat_complete("qqq"), "");
    // Same case beats the other case: 4 against 3.
    players[5].connected = players[9].connected = 1;
    player_set_name(&players[5], "Abby");
    player_set_name(&players[9], "abigail");
    EXPECT_EQ(chat_complete("ab"), "abigail");
    EXPECT_EQ(chat_complete("#9"), "#9");
    // Team names are candidates as well, and "gre" matches "Green" despite the capital.
    std::strcpy(gamestate.team[1].name, "Green");
    EXPECT_EQ(chat_complete("gre"), "Green");

    // Tab on the open line replaces its last word.
    chat_input_mode = 1;
    // Only the text after the last space is completed, so "hi " stays in front.
    std::strcpy(chat[0][0], "hi /vo");
    release(CONFIG_ACTION_VIEW_SCORE);
    EXPECT_STREQ(chat[0][0], "hi /votekick");
    // Not when the line would pass 127 characters.
    std::string longline(120, 'x');
    // The line now has 124 characters, and turning "/vo" into "/votekick" would add 6 and make
    // 130, so it has to stay as it is.
    longline += " /vo";
    std::strcpy(chat[0][0], longline.c_str());
    release(CONFIG_ACTION_VIEW_SCORE);
    EXPECT_EQ(std::string(chat[0][0]), longline);
    // While a chat line is open the keys go to it, so it is closed again for the tests that
    // follow.
    chat_input_mode = 0;
}

} // namespace
