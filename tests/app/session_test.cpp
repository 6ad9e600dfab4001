#include "app/session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../net/loopback.h"
#include "game/camera.h"
#include "game/gamestate.h"
#include "game/players.h"
#include "net/network.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"
#include "ui/hud_serverlist.h"
#include "world/map.h"

namespace {

// One solid voxel at the bottom of every column: the smallest map the decoder accepts.
std::string write_flat_map() {
    std::vector<uint8_t> vxl;
    for (int i = 0; i < 512 * 512; i++)
        vxl.insert(vxl.end(), {0, 63, 63, 0, 0x40, 0x60, 0x80, 0x7F});
    std::string path = testing::TempDir() + "flat_session.vxl";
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
    local_player_id = 5;
    std::snprintf(gamestate.team[0].name, sizeof gamestate.team[0].name, "Blue Team");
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
    EXPECT_EQ(local_player_id, 0);
    EXPECT_EQ(map_get(10, 0, 10), 0x406080u); // wire blue, green, red
    // The next frame does not send offline play back to the browser.
    session_update();
    EXPECT_EQ(hud_active, &hud_ingame);
}

} // namespace
