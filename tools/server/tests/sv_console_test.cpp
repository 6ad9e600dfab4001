#include <gtest/gtest.h>

#include <memory>

#include "sv_console.h"
#include "sv_fixture.h"

namespace {

TEST(SvConsole, KicksSaysAndListsPlayers) {
    auto g = std::make_unique<SvGame>();
    g->map = sv_test_flat_map();
    sv_game_init(g.get(), SvOptions{});
    sv_game_connect(g.get(), 0, 3, 0);
    int bot = sv_game_add_bot(g.get(), 0);
    g->out.clear();

    EXPECT_EQ(sv_console_run(g.get(), "kick 0 full\r"), "kicking 0 with reason 4");
    ASSERT_EQ(g->out.size(), 1u);
    EXPECT_EQ(g->out[0].to, 0);
    EXPECT_EQ(g->out[0].kick, 4);
    g->out.clear();
    EXPECT_EQ(sv_console_run(g.get(), "kick 0"), "kicking 0 with reason 10");
    g->out.clear();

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
    const SvPlayer& b = g->players[(size_t)bot];
    EXPECT_NE(list.find("1 \"" + b.name + "\" team " + std::to_string(b.team) + " bot"), std::string::npos) << list;
    EXPECT_EQ(sv_console_run(g.get(), "kick " + std::to_string(bot)), "removed bot 1");
    EXPECT_FALSE(g->players[1].connected);
}

} // namespace
