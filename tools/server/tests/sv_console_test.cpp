/*
 * Runs console command lines against a real game on the flat test map and checks three things: the
 * answer string, the packets queued in g->out and the state of the players. Each test assigns the
 * map before sv_game_init, then fills slots with clients and a bot. It empties the queue before
 * the commands, so that what is found there afterwards came from a command. A refused command must
 * answer with its reason and queue nothing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "sv_console.h"
#include "sv_fixture.h"

namespace {

// Slot 0 is a client and the bot takes slot 1. Kicking the client only queues an entry, so slot 0
// can be kicked twice and still counts in "2 connected" further down.
TEST(SvConsole, KicksSaysAndListsPlayers) {
    auto g = std::make_unique<SvGame>();
    g->map = sv_test_flat_map();
    sv_game_init(g.get(), SvOptions{});
    sv_game_connect(g.get(), 0, 3, 0);
    int bot = sv_game_add_bot(g.get(), 0);
    g->out.clear();

    // The line ends in a carriage return, which has to be stripped or the reason would read
    // "full\r" and be refused. Without a reason the number is 10.
    EXPECT_EQ(sv_console_run(g.get(), "kick 0 full\r"), "kicking 0 with reason 4");
    ASSERT_EQ(g->out.size(), 1u);
    EXPECT_EQ(g->out[0].to, 0);
    EXPECT_EQ(g->out[0].kick, 4);
    g->out.clear();
    EXPECT_EQ(sv_console_run(g.get(), "kick 0"), "kicking 0 with reason 10");
    g->out.clear();

    // A missing slot is reported like a wrong one, with nothing after "slot ". A blank line is no
    // error and gets an empty answer.
    const std::pair<const char*, const char*> refused[] = {
        {"kick 7", "kick: no player in slot 7"},      {"kick x", "kick: no player in slot x"},
        {"kick 0 nope", "kick: bad reason nope"},     {"kick", "kick: no player in slot "},
        {"frob", "unknown command: frob (try help)"}, {"   ", ""},
    };
    for (auto [line, answer] : refused)
        EXPECT_EQ(sv_console_run(g.get(), line), answer) << line;
    EXPECT_TRUE(g->out.empty());

    EXPECT_EQ(sv_console_run(g.get(), "say  hello\tthere"), "said: hello there");
    ASSERT_EQ(g->out.size(), 1u);
    PacketChatMessage m;
    ASSERT_TRUE(packet_decode(std::span<const uint8_t>(g->out[0].bytes).subspan(1), m));
    EXPECT_EQ(m.chat_type, PACKET_CHAT_SYSTEM);
    EXPECT_EQ(m.text, "hello there");

    std::string list = sv_console_run(g.get(), "players");
    EXPECT_NE(list.find("2 connected"), std::string::npos) << list;
    const SvPlayer& b = g->players[static_cast<size_t>(bot)];
    EXPECT_NE(list.find("1 \"" + b.name + "\" team " + std::to_string(b.team) + " bot"), std::string::npos) << list;
    // A bot has no connection to close, so its slot is free at once.
    EXPECT_EQ(sv_console_run(g.get(), "kick " + std::to_string(bot)), "removed bot 1");
    EXPECT_FALSE(g->players[1].connected);
}

} // namespace

namespace {

TEST(SvConsole, PutMovesAPlayerOrABotToAPoint) {
    auto g = std::make_unique<SvGame>();
    g->map = sv_test_flat_map();
    sv_game_init(g.get(), SvOptions{});
    sv_game_connect(g.get(), 0, 3, 0); // a client that never joins
    sv_game_connect(g.get(), 1, 3, 0);
    PacketExistingPlayer j = {};
    j.team = 1;
    j.player_name = "Human";
    std::array<uint8_t, 64> buf;
    int n = packet_build(j, buf);
    sv_game_receive(g.get(), 1, std::span<const uint8_t>(buf.data(), static_cast<size_t>(n)), 0);
    int bot = sv_game_add_bot(g.get(), 0);
    // The commands below name the bot as slot 2, so a different slot would make them test
    // something else.
    ASSERT_EQ(bot, 2);
    g->out.clear();

    // The slot is checked before the coordinates. Each coordinate must be a complete, finite
    // number that fits a float, so "5,5", nan and 1e99 get the usage text. X and Y run from 0 to
    // below 512.
    const std::pair<const char*, const char*> refused[] = {
        {"put", "put: no player in slot "},
        {"put 9 1 1", "put: no player in slot 9"},
        {"put x 1 1", "put: no player in slot x"},
        {"put 0 1 1", "put: 0 is not playing"},
        {"put 1", "put: usage put SLOT X Y [Z]"},
        {"put 1 5", "put: usage put SLOT X Y [Z]"},
        {"put 1 5 y", "put: usage put SLOT X Y [Z]"},
        {"put 1 5,5 5", "put: usage put SLOT X Y [Z]"},
        {"put 1 5 5 5 5", "put: usage put SLOT X Y [Z]"},
        {"put 1 nan 5", "put: usage put SLOT X Y [Z]"},
        {"put 1 inf 5", "put: usage put SLOT X Y [Z]"},
        {"put 1 1e99 5", "put: usage put SLOT X Y [Z]"},
        {"put 1 -0.5 5", "put: point outside the map"},
        {"put 1 5 512", "put: point outside the map"},
        {"put 2 5 5 61.5", "put: point outside the map"},
        {"put 2 5 5 -1", "put: point outside the map"},
    };
    for (auto [line, answer] : refused)
        EXPECT_EQ(sv_console_run(g.get(), line), answer) << line;
    EXPECT_TRUE(g->out.empty());

    // A client is told where it now is; the server counts it there at once.
    EXPECT_EQ(sv_console_run(g.get(), "put 1 236.5 256.5 47.6"), "put 1 at (236.5,256.5,47.6)");
    ASSERT_EQ(g->out.size(), 1u);
    EXPECT_EQ(g->out[0].to, 1);
    PacketPositionData d;
    ASSERT_EQ(g->out[0].bytes[0], PACKET_ID_POSITION_DATA);
    ASSERT_TRUE(packet_decode(std::span<const uint8_t>(g->out[0].bytes).subspan(1), d));
    EXPECT_FLOAT_EQ(d.position.x, 236.5f);
    EXPECT_FLOAT_EQ(d.position.z, 47.6f);
    EXPECT_FLOAT_EQ(g->players[1].position.y, 256.5f);
    g->out.clear();

    // A bot without Z stands on the ground of the column, and its body stays there.
    char expected[64];
    // The ground at 40 less 2.4 gives 37.6, printed with one decimal like the answer.
    snprintf(expected, sizeof expected, "put 2 at (100.5,200.5,%.1f)", SV_TEST_GROUND - 2.4f);
    EXPECT_EQ(sv_console_run(g.get(), "put 2 100.5 200.5"), expected);
    EXPECT_TRUE(g->out.empty()) << "a bot has no client to tell";
    sv_game_tick(g.get(), 1.0 / 60);
    const PacketVec3 at = g->players[2].position;
    EXPECT_NEAR(at.x, 100.5f, 0.2f);
    EXPECT_NEAR(at.y, 200.5f, 0.2f);
    EXPECT_NEAR(at.z, SV_TEST_GROUND - 2.4f, 0.2f);
}

} // namespace
