#include "app/input.h"
#include "ui/ingame_menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "../net/loopback.h"
#include "game/chat.h"
#include "game/players.h"
#include "net/network.h"
#include "render/window.h"
#include "ui/config.h"
#include "ui/hud_ingame.h"

namespace {

using Bytes = Loopback::Bytes;
constexpr int RELEASE = 0, PRESS = 1, REPEAT = 2;

bool release(int action_id) { return ingame_menu_keyboard(action_id, RELEASE, 0, 0); }

// A key as the window reports it: press, its character, release.
bool stroke(int action_id, char c) {
    ingame_menu_keyboard(action_id, PRESS, 0, 0);
    input_on_char(uint8_t(c));
    return release(action_id);
}

void type(const char* text) {
    for (const char* c = text; *c; c++)
        input_on_char(uint8_t(*c));
}

// One connected session per test suite: the keys' packets arrive at `server`.
class IngameMenu : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new Loopback();
        ASSERT_EQ(network_connect(server->address().c_str()), 1);
    }
    static void TearDownTestSuite() {
        network_disconnect();
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        server->clear();
        players_reset_connection();
        game_conn.local_player_id = 4;
        players[4].team = PLAYER_TEAM_SPECTATOR; // no periodic sends in the way
        players[4].block_red = 1;
        players[4].block_green = 2;
        players[4].block_blue = 3;
        std::strcpy(settings.name, "Tester");
        chat_input_mode = 0;
        exit_prompt = 0;
        ui_conn.selection_menu = INGAME_MENU_TEAM;
        network_joined = 0;
    }
    // What the server got since the last call, after the client had a moment to send it.
    static std::vector<Bytes> sent() {
        Loopback::pump(0.3);
        std::vector<Bytes> out = server->received();
        server->clear();
        return out;
    }
    static Loopback* server;
};
Loopback* IngameMenu::server = nullptr;

TEST_F(IngameMenu, ChatLineOpensTypesAndSends) {
    network_joined = 1; // in the game: a line goes out at once
    EXPECT_TRUE(stroke(CONFIG_ACTION_CHAT_TEAM, 'y'));
    EXPECT_EQ(chat_input_mode, 2);
    type("hello"); // the key that opened the line is not typed, the first one after it is
    EXPECT_STREQ(chat[0][0], "hello");
    // While typing, presses do nothing and other keys are swallowed.
    EXPECT_TRUE(ingame_menu_keyboard(CONFIG_ACTION_CHAT_SEND, PRESS, 0, 0));
    EXPECT_TRUE(release(CONFIG_ACTION_SELECT_1));
    EXPECT_EQ(ui_conn.selection_menu, INGAME_MENU_TEAM);
    EXPECT_TRUE(release(CONFIG_ACTION_VIEW_SCORE)); // completes the last word: nothing fits "hello"
    EXPECT_STREQ(chat[0][0], "hello");
    EXPECT_TRUE(release(CONFIG_ACTION_CHAT_SEND));
    EXPECT_EQ(chat_input_mode, 0);
    // Team chat of 5 characters: type 1, 9 bytes on the wire.
    EXPECT_EQ(sent(), (std::vector<Bytes>{{17, 4, 1, 'h', 'e', 'l', 'l', 'o', 0}}));

    stroke(CONFIG_ACTION_CHAT_GLOBAL, 't');
    type("ab");
    EXPECT_TRUE(ingame_menu_keyboard(CONFIG_ACTION_CHAT_ERASE, REPEAT, 0, 0));
    release(CONFIG_ACTION_CHAT_ERASE);
    EXPECT_STREQ(chat[0][0], "");
    release(CONFIG_ACTION_CHAT_ERASE); // nothing left to erase
    release(CONFIG_ACTION_CHAT_SEND);  // an empty line is not sent
    stroke(CONFIG_ACTION_CHAT_COMMAND, '/');
    EXPECT_STREQ(chat[0][0], "/");
    type("votekick");
    release(CONFIG_ACTION_QUIT_GAME); // Escape closes without sending
    EXPECT_EQ(chat_input_mode, 0);
    EXPECT_EQ(exit_prompt, 0);
    EXPECT_TRUE(sent().empty());

    stroke(CONFIG_ACTION_CHAT_GLOBAL, 't');
    type("/votekick 3");
    release(CONFIG_ACTION_CHAT_SEND);
    auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0][2], 0); // all-players chat
    network_joined = 0;
}

// Servers close the connection of a client whose first packet is not the join: a
// line typed in the team menu waits for the player, a colour pick stays local.
TEST_F(IngameMenu, NothingButTheJoinGoesOutFirst) {
    stroke(CONFIG_ACTION_CHAT_GLOBAL, 't');
    type("early");
    release(CONFIG_ACTION_CHAT_SEND);
    network_send_color(); // a colour picked (E, the palette) before the join
    EXPECT_TRUE(sent().empty());
    EXPECT_STREQ(chat[0][1], "Sent once you have joined");
    release(CONFIG_ACTION_SELECT_1);
    release(CONFIG_ACTION_SELECT_1);
    auto join = sent();
    ASSERT_EQ(join.size(), 1u);
    EXPECT_EQ(join[0][0], PACKET_ID_EXISTING_PLAYER);
    network_joined = 1; // the server's PacketCreatePlayer for us
    EXPECT_EQ(sent(), (std::vector<Bytes>{{17, 4, 0, 'e', 'a', 'r', 'l', 'y', 0}}));
    network_joined = 0;
}

TEST_F(IngameMenu, TeamAndWeaponChoiceSendTheJoinRequest) {
    // Spectator at once: team 255, weapon 0, tool 2, kills 0, colour, name.
    EXPECT_TRUE(release(CONFIG_ACTION_SELECT_3));
    EXPECT_EQ(ui_conn.selection_menu, INGAME_MENU_NONE);
    EXPECT_EQ(sent(), (std::vector<Bytes>{{9, 4, 255, 0, 2, 0, 0, 0, 0, 3, 2, 1, 'T', 'e', 's', 't', 'e', 'r', 0}}));

    ui_conn.selection_menu = INGAME_MENU_TEAM;
    EXPECT_TRUE(release(CONFIG_ACTION_SELECT_2));
    EXPECT_EQ(ui_conn.selection_menu, INGAME_MENU_WEAPON);
    EXPECT_TRUE(sent().empty());
    // Not joined yet while connected: the menu cannot be left.
    EXPECT_TRUE(release(CONFIG_ACTION_CHANGE_WEAPON));
    EXPECT_EQ(ui_conn.selection_menu, INGAME_MENU_WEAPON);
    EXPECT_TRUE(release(CONFIG_ACTION_SELECT_3));
    EXPECT_EQ(ui_conn.selection_menu, INGAME_MENU_NONE);
    auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0][2], 1); // team from the first menu
    EXPECT_EQ(out[0][3], 2); // shotgun
}

TEST_F(IngameMenu, ChangesWhileJoined) {
    network_joined = 1;
    ui_conn.selection_menu = INGAME_MENU_NONE;
    EXPECT_FALSE(release(CONFIG_ACTION_SELECT_1)); // tool selection belongs to the screen
    EXPECT_FALSE(ingame_menu_keyboard(CONFIG_ACTION_CHANGE_TEAM, PRESS, 0, 0));
    EXPECT_TRUE(release(CONFIG_ACTION_CHANGE_TEAM));
    EXPECT_EQ(ui_conn.selection_menu, INGAME_MENU_TEAM);
    EXPECT_TRUE(release(CONFIG_ACTION_CHANGE_TEAM)); // closes again once joined
    EXPECT_EQ(ui_conn.selection_menu, INGAME_MENU_NONE);
    release(CONFIG_ACTION_CHANGE_TEAM);
    release(CONFIG_ACTION_SELECT_2);
    release(CONFIG_ACTION_CHANGE_WEAPON);
    release(CONFIG_ACTION_SELECT_1);
    EXPECT_EQ(ui_conn.selection_menu, INGAME_MENU_NONE);
    EXPECT_EQ(sent(), (std::vector<Bytes>{{29, 4, 1}, {30, 4, 0}}));
    network_joined = 0;
}

} // namespace
