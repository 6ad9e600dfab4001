#include "app/session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../net/loopback.h"
#include "app/input.h"
#include "game/camera.h"
#include "game/game_map.h"
#include "game/gamestate.h"
#include "game/players.h"
#include "game/weapon.h"
#include "net/network.h"
#include "render/particle.h"
#include "render/window.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"
#include "ui/hud_serverlist.h"
#include "world/map.h"
#include "world/map_physics.h"

namespace {

// One solid voxel at the bottom of every column: the smallest map the decoder accepts.
std::string write_flat_map() {
    std::vector<uint8_t> vxl;
    for (int i = 0; i < 512 * 512; i++)
        vxl.insert(vxl.end(), {0, 63, 63, 0, 0x40, 0x60, 0x80, 0x7F});
    // One file a process: ctest runs the tests of this file side by side.
    std::string path = testing::TempDir() + "flat_session." + std::to_string(getpid()) + ".vxl";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(vxl.data(), 1, vxl.size(), f);
    std::fclose(f);
    return path;
}

void some_players_from_a_server() {
    for (int id : {1, 5, 31}) {
        players[id].connected = 1;
        players[id].alive = 1;
        players[id].team = 1;
        players[id].score = 7;
    }
    game_conn.local_player_id = 5;
    std::snprintf(gamestate.team[0].name, sizeof gamestate.team[0].name, "Blue Team");
}

// The local player of a running game, joined, with keys, a tool and the
// primary button held; a grenade, a tracer, debris and a falling block in the
// air; a drag, a reload and a cooked grenade under way.
constexpr uint8_t HELD_KEYS = PLAYER_KEY_FORWARD | PLAYER_KEY_LEFT;
void a_game_in_full_swing() {
    game_conn.local_player_id = 2;
    Player& me = players[2];
    me.connected = me.alive = 1;
    me.team = 0;
    me.keys = HELD_KEYS;
    me.tool = PLAYER_TOOL_BLOCK;
    me.fire = PLAYER_FIRE_PRIMARY;
    network_joined = 1;
    grenade_spawn(PacketGrenade{2, 2.5f, {100, 100, 10}, {0, 0, 0}}, 1.0f);
    tracer_add(0, 100.0f, 40.0f, 100.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    particle_create(0x123456, 100.0f, 40.0f, 100.0f, 2.5f, 1.0f, 8, 0.1f, 0.25f);
    map_set(200, 40, 200, 0x203040); // hangs in the air: it falls
    map_update_physics_sub(map_store_edit(), 200, 40, 200);
    input_buttons = {1, 1, 1};
    ui_conn.blockline_active = 1;
    game_conn.weapon_reloading = 1;
    game_conn.grenade_cooking = 1;
}

// Nothing of that game is left: no grenade goes off later, nothing flies or falls,
// no button or drag is held, no reload or pin runs on.
void expect_nothing_of_the_old_game() {
    for (const Grenade& g : game_map.grenades)
        EXPECT_EQ(g.active, 0);
    EXPECT_EQ(tracer_count(), 0);
    EXPECT_EQ(particle_count(), 0);
    for (const FallingGroup& g : map_falling_groups)
        EXPECT_EQ(g.used, 0);
    EXPECT_EQ(input_buttons, (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(ui_conn.blockline_active, 0);
    EXPECT_EQ(game_conn.weapon_reloading, 0);
    EXPECT_EQ(game_conn.grenade_cooking, 0);
    EXPECT_EQ(network_joined, 0);
}

void start_with_a_flat_map() {
    map_init();
    map_locks_init();
    ASSERT_TRUE(session_play_map(write_flat_map().c_str()));
}

TEST(SessionFlow, AKickAndANewJoinKeepNothingOfTheOldSession) {
    start_with_a_flat_map();
    Loopback first;
    ASSERT_EQ(network_connect(first.address().c_str()), 1);
    hud_active = &hud_ingame;
    a_game_in_full_swing();
    ASSERT_EQ(particle_count(), 8);
    ASSERT_TRUE(map_falling_groups[0].used);
    Loopback::pump(0.3, [&] { return !first.received(PacketSetTool::id).empty(); });
    ASSERT_EQ(first.received(PacketInputData::id).size(), 1u);
    first.kick(10);
    for (int frames = 0; hud_active != &hud_serverlist && frames < 100; frames++) {
        network_update();
        session_update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(hud_active, &hud_serverlist);
    expect_nothing_of_the_old_game();

    // The same keys, tool and fire bits as the old session's last: the new server still hears them.
    Loopback second;
    ASSERT_EQ(network_connect(second.address().c_str()), 1);
    a_game_in_full_swing();
    Loopback::pump(0.5, [&] { return !second.received(PacketSetTool::id).empty(); });
    const auto inputs = second.received(PacketInputData::id);
    const auto fires = second.received(PacketWeaponInput::id);
    const auto tools = second.received(PacketSetTool::id);
    ASSERT_EQ(inputs.size(), 1u);
    ASSERT_EQ(fires.size(), 1u);
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(inputs[0], (Loopback::Bytes{PacketInputData::id, 2, HELD_KEYS}));
    EXPECT_EQ(fires[0], (Loopback::Bytes{PacketWeaponInput::id, 2, PLAYER_FIRE_PRIMARY}));
    EXPECT_EQ(tools[0], (Loopback::Bytes{PacketSetTool::id, 2, PLAYER_TOOL_BLOCK}));
    network_disconnect();
    session_update();
}

TEST(SessionFlow, ALocalMapAfterAServerGameKeepsNothingOfIt) {
    start_with_a_flat_map();
    Loopback server;
    ASSERT_EQ(network_connect(server.address().c_str()), 1);
    hud_active = &hud_ingame;
    a_game_in_full_swing();
    hud_active = &hud_serverlist; // the player left for the browser and typed a file name
    ASSERT_TRUE(session_play_map(write_flat_map().c_str()));
    EXPECT_EQ(network_connected, 0);
    expect_nothing_of_the_old_game();
    session_update();
    EXPECT_EQ(hud_active, &hud_ingame);
}

TEST(SessionFlow, AKickIsBackOnTheBrowserWithinAFewFrames) {
    map_init();
    Loopback server;
    ASSERT_EQ(network_connect(server.address().c_str()), 1);
    hud_active = &hud_ingame;
    some_players_from_a_server();
    server.kick(10);
    // Frames of the main loop's network steps; each would be 16 ms with a display.
    const auto start = std::chrono::steady_clock::now();
    int frames = 0;
    while (hud_active != &hud_serverlist && frames < 100) {
        network_update();
        session_update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        frames++;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(hud_active, &hud_serverlist);
    EXPECT_EQ(network_connected, 0);
    EXPECT_LT(seconds, 1.0) << "a kick must not wait for the peer that kicked";
    EXPECT_EQ(network_last_reason, 10);
    EXPECT_EQ(players[5].connected, 0) << "the kick wipes the last server's players";
    EXPECT_STREQ(gamestate.team[0].name, "");
}

TEST(SessionFlow, AMapFilePlaysWithoutTheLastServersPlayers) {
    map_init();
    map_locks_init();
    some_players_from_a_server();
    camera_mode = CAMERA_MODE_OVERVIEW;
    hud_active = &hud_serverlist;
    // A refused file keeps everything as it was.
    const std::string bad = testing::TempDir() + "bad_session.vxl";
    FILE* f = std::fopen(bad.c_str(), "wb");
    std::fputs("not a map", f);
    std::fclose(f);
    EXPECT_FALSE(session_play_map(bad.c_str()));
    EXPECT_EQ(hud_active, &hud_serverlist);
    EXPECT_EQ(players[31].connected, 1);

    ASSERT_TRUE(session_play_map(write_flat_map().c_str()));
    EXPECT_EQ(hud_active, &hud_ingame);
    EXPECT_EQ(camera_mode, CAMERA_MODE_FIRSTPERSON);
    for (int id = 0; id < PLAYERS_MAX; id++) {
        EXPECT_EQ(players[id].connected, 0) << id;
        EXPECT_EQ(players[id].score, 0) << id;
    }
    EXPECT_EQ(game_conn.local_player_id, 0);
    EXPECT_EQ(map_get(10, 0, 10), 0x406080u); // wire blue, green, red
    // The next frame does not send offline play back to the browser.
    session_update();
    EXPECT_EQ(hud_active, &hud_ingame);
}

} // namespace
