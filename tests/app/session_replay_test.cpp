// Watching a recording: the viewer's place, and seeks that land on the state that
// playing forward reaches.
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/session.h"
#include "demo_synth.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/gamestate.h"
#include "game/players.h"
#include "net/replay.h"
#include "proto/packets.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"
#include "world/map.h"

namespace {

// A flat map (one solid voxel at the bottom of every column) as a server's zlib stream.
std::vector<uint8_t> flat_map_zlib() {
    // Each column takes 20 bytes: a header with N 0, S 60, E 63 and A 0, then 63 - 60 + 1 = 4
    // colours of four bytes. N 0 marks the last span, so the decoder steps 4 * (4 + 1) = 20 bytes
    // to reach the next column.
    std::vector<uint8_t> vxl;
    for (int i = 0; i < 512 * 512; i++)
        vxl.insert(vxl.end(), {0,    60,   63,   0,    0x40, 0x60, 0x80, 0x7F, 0x41, 0x61,
                               0x81, 0x7F, 0x42, 0x62, 0x82, 0x7F, 0x43, 0x63, 0x83, 0x7F});
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c, vxl.size()));
    // The buffer starts at the worst-case size. The inner call is evaluated first and still sees
    // that size; its return value, the real length, then trims the buffer.
    out.resize(libdeflate_zlib_compress(c, vxl.data(), vxl.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

std::string write_demo(double seconds) {
    const std::vector<uint8_t> bytes = demo_synth(seconds, flat_map_zlib());
    // One file per length: the tests of this file may run at the same time.
    const std::string path = testing::TempDir() + "session_replay_" + std::to_string(int(seconds)) + ".demo";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Closing flushes the data, so the whole recording is on disk before a caller opens the path.
    std::fclose(f);
    return path;
}

// What the viewer sees of the game: the voxels, scores, places, the kill feed and chat.
struct Seen {
    uint64_t voxels = 0;
    std::vector<int> scores;
    std::vector<int> alive;
    std::vector<float> places;
    std::vector<std::string> lines;
    int team_score[2] = {};
    // Compares member by member, floats included, so a seek has to reproduce the positions exactly
    // and not just closely.
    bool operator==(const Seen&) const = default;
};

Seen seen() {
    Seen s;
    // Folds the voxels into one number by xor and multiply, which depends on their order as well
    // as their values. Unsigned overflow wraps by definition, so equal maps give equal results.
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size_t(map_size_x) * map_size_y * map_size_z; i++)
        h = (h ^ map_colors[i]) * 1099511628211ull;
    s.voxels = h;
    for (int id = 0; id < 20; id++) {
        s.scores.push_back(players[id].score);
        s.alive.push_back(players[id].alive);
        s.places.insert(s.places.end(), {players[id].position.x, players[id].position.y, players[id].position.z});
    }
    for (int c = 0; c < CHAT_CHANNELS; c++)
        for (int l = 1; l < CHAT_LINES; l++)
            s.lines.emplace_back(chat[c][l]);
    s.team_score[0] = gamestate.ctf.score[0];
    s.team_score[1] = gamestate.ctf.score[1];
    return s;
}

// Moves the replay and then lets the session take its step, so that a test reads the state only
// after both have run.
void go_to(double t) {
    replay_seek(t);
    session_replay_step();
}

class SessionReplay : public testing::Test {
protected:
    void SetUp() override {
        // The voxel store and its locks have to exist before a demo is played, since loading its
        // map writes to them.
        map_init();
        map_locks_init();
        hud_active = &hud_ingame;
    }
    void TearDown() override {
        // The replay is closed first, so session_update already runs without it and the next test
        // does not inherit an open recording.
        replay_close();
        session_update();
    }
};

TEST_F(SessionReplay, TheViewerIsASpectatorBesideEveryRecordedPlayer) {
    ASSERT_TRUE(session_play_demo(write_demo(20).c_str()));
    EXPECT_EQ(hud_active, &hud_ingame);
    // While paused, the position changes only through the test's own seeks.
    replay.paused = true;
    go_to(5.0);
    EXPECT_EQ(gamestate.team[1].name, std::string("Green"));
    EXPECT_EQ(replay.recorded_local, 40) << "the recorder's id, never created";
    EXPECT_NE(game_conn.local_player_id, 40);
    EXPECT_EQ(players[game_conn.local_player_id].team, PLAYER_TEAM_SPECTATOR);
    EXPECT_EQ(camera_mode, CAMERA_MODE_FREE) << "no team menu, no overview";
    EXPECT_EQ(camera_follow, 40) << "following starts with the recording player (or the next one)";
    for (int id = 0; id < 16; id++)
        EXPECT_TRUE(players[id].connected) << id;
    EXPECT_NE(players[3].position.x, 0.0f) << "world updates move every recorded player";
    // The end of the file stops the timeline there with one line.
    testing::internal::CaptureStdout();
    replay.paused = false;
    // Lands just short of the 20-second end. The first advance below crosses it, and the second
    // checks that going on past the end prints nothing more.
    replay_seek(19.99);
    session_replay_step();
    replay_advance(1.0);
    replay_advance(1.0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(replay.ended);
    EXPECT_NE(out.find("Replay ended at 0:19\n"), std::string::npos) << out;
    // Searches again from one character after the first match; finding nothing means the line
    // occurs once.
    EXPECT_EQ(out.find("Replay ended", out.find("Replay ended") + 1), std::string::npos) << "said once";
}

TEST_F(SessionReplay, APlayerEnteringTheViewersSlotTakesIt) {
    // The made-up game, then a player created in the slot the viewer took (255).
    std::vector<uint8_t> bytes = demo_synth(5, flat_map_zlib());
    uint8_t packet[64];
    const int n = packet_build(PacketCreatePlayer{255, 0, 1, {100, 100, 40}, "late"}, packet);
    // A record is a four-byte float time, a two-byte length with the low byte first, and then the
    // packet. The packet buffer has 64 bytes, so the high length byte is 0. The time 4.9 lies
    // between the two positions visited below, 4.0 and 5.0.
    const float t = 4.9f;
    uint8_t head[6];
    std::memcpy(head, &t, 4);
    head[4] = uint8_t(n);
    head[5] = 0;
    bytes.insert(bytes.end(), head, head + 6);
    bytes.insert(bytes.end(), packet, packet + n);
    const std::string path = testing::TempDir() + "session_replay_slot.demo";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    ASSERT_TRUE(session_play_demo(path.c_str()));
    replay.paused = true;
    go_to(4.0);
    // Confirms that the viewer really holds slot 255 before the newcomer arrives; otherwise the
    // checks after the next seek would not test a collision.
    EXPECT_EQ(game_conn.local_player_id, 255);
    go_to(5.0);
    EXPECT_TRUE(players[255].connected);
    EXPECT_STREQ(players[255].name, "late");
    EXPECT_NE(game_conn.local_player_id, 255);
    // The viewer has moved to another slot, and that one must not belong to a connected player.
    EXPECT_FALSE(players[game_conn.local_player_id].connected);
    EXPECT_EQ(players[game_conn.local_player_id].team, PLAYER_TEAM_SPECTATOR);
    EXPECT_EQ(camera_mode, CAMERA_MODE_FREE) << "the newcomer is not the viewer: no first person";
}

TEST_F(SessionReplay, SeeksLandOnTheStateThatPlayingForwardReaches) {
    ASSERT_TRUE(session_play_demo(write_demo(120).c_str()));
    replay.paused = true;
    for (double t = 0.0; t <= 60.0; t += 0.05) // frames at 20 Hz
        go_to(t);
    const Seen forward = seen();
    // This and the next check make sure the recording changes scores and chat at all, or the
    // comparisons below would pass on an unchanging state.
    EXPECT_GT(forward.scores[3] + forward.scores[4] + forward.scores[5], 0) << "kills were scored";
    EXPECT_FALSE(forward.lines[CHAT_LINES].empty()) << "the kill feed has lines";

    go_to(10.0); // back
    const Seen early = seen();
    // The two moments must differ, which shows that seeking back really undid the later changes.
    EXPECT_NE(early.voxels, forward.voxels);
    EXPECT_NE(early.lines, forward.lines);
    go_to(60.0); // ahead in one jump
    EXPECT_EQ(seen(), forward);
    go_to(120.0);
    go_to(60.0); // back from the end
    EXPECT_EQ(seen(), forward);
    // Returns to the early state after the end of the recording has been visited, so nothing from
    // the later part may remain.
    go_to(10.0);
    EXPECT_EQ(seen(), early);
}

} // namespace
