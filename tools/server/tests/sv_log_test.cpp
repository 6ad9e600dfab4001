#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "sv_fixture.h"
#include "sv_game.h"
#include "sv_log.h"

namespace {

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

class SvLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        sv_log_reset();
        g = std::make_unique<SvGame>();
        g->map = sv_test_flat_map();
        sv_game_init(g.get(), SvOptions{});
        for (int slot = 0; slot < 2; slot++)
            sv_game_connect(g.get(), slot, 3, 0);
        g->out.clear();
    }
    void TearDown() override { sv_log_dumps(false); }
    std::unique_ptr<SvGame> g;
};

// A client that floods the server with bad packets gets a bounded number of lines,
// each after a pause preceded by the count of what was not shown; another client's lines are not affected.
TEST_F(SvLogTest, FloodOfOneClientIsPrintedAtABoundedRate) {
    const uint8_t bad[] = {PACKET_ID_HIT, 1}; // one byte short
    const uint8_t good[] = {PACKET_ID_MAP_CACHED, 0};
    testing::internal::CaptureStdout();
    for (int i = 0; i < 20000; i++)
        sv_game_receive(g.get(), 0, bad, 100 + i * 1e-5); // 20000 packets in 0.2 s
    sv_game_receive(g.get(), 1, good, 100.2);
    sv_game_receive(g.get(), 0, bad, 101.2);
    std::string log = testing::internal::GetCapturedStdout();
    size_t lines = count(log, "recv 0 PacketHit malformed");
    EXPECT_GE(lines, static_cast<size_t>(SV_LOG_BURST));
    EXPECT_LE(lines, static_cast<size_t>(SV_LOG_BURST + 0.2 * SV_LOG_RATE + 2));
    size_t hidden = 0; // the counts add up to what was not shown
    for (size_t at = log.find("slot 0: "); at != std::string::npos; at = log.find("slot 0: ", at + 1))
        hidden += std::stoul(log.substr(at + 8));
    EXPECT_EQ(lines + hidden, 20001u);
    EXPECT_NE(log.find("recv 1 PacketMapCached cached=0\n"), std::string::npos);
}

// Lines a client's packets make the game print count against its rate, as the
// network layer charges them: echo replies nobody asked for each print two.
TEST_F(SvLogTest, LinesAPacketCausesShareItsClientsRate) {
    const uint8_t echo[] = {PACKET_ID_ECHO_REPLY, 'e', 'c', 'h', 'o', 0, 0, 0, 0};
    testing::internal::CaptureStdout();
    for (int i = 0; i < 5000; i++) {
        sv_log_charge(0, 100);
        sv_game_receive(g.get(), 0, echo, 100);
        sv_log_charge(-1, 100);
    }
    sv_log("system line"); // not charged
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_LE(count(log, "\n"), static_cast<size_t>(SV_LOG_BURST) + 2) << log.substr(0, 2000);
    EXPECT_GE(count(log, "echo reply from 0: none expected"), static_cast<size_t>(SV_LOG_BURST) / 2 - 1);
    EXPECT_NE(log.find("system line\n"), std::string::npos);
}

// What a normal client sends (orientation 20 times a second, position once, a few
// more) is printed whole, however long it plays.
TEST_F(SvLogTest, NormalClientIsPrintedWhole) {
    const uint8_t orientation[] = {PACKET_ID_ORIENTATION_DATA, 0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t input[] = {PACKET_ID_INPUT_DATA, 0, 1};
    testing::internal::CaptureStdout();
    int sent = 0;
    for (int i = 0; i < 60 * 30; i++, sent++) { // a minute at 30 packets a second
        std::span<const uint8_t> p = i % 3 ? std::span<const uint8_t>(orientation) : std::span<const uint8_t>(input);
        sv_game_receive(g.get(), 0, p, 200 + i / 30.0);
    }
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count(log, "recv 0 "), static_cast<size_t>(sent));
    EXPECT_EQ(count(log, "not shown"), 0u);
}

// Chat abuse for a minute (full-length lines in and far over the client's packet
// size, as fast as a loopback link carries them, handled as the network layer does)
// writes a bounded log: lines and bytes are budgeted, texts are cut, oversized
// packets are not decoded. Other clients' lines still show.
TEST_F(SvLogTest, ChatAbuseWritesABoundedLog) {
    const uint8_t join[] = {PACKET_ID_EXISTING_PLAYER, 0, 0, 0, 2, 0, 0, 0, 0, 1, 2, 3, 'm', 'e', 0};
    sv_game_receive(g.get(), 0, join, 0);
    auto chat = [](size_t text) {
        std::vector<uint8_t> p = {PACKET_ID_CHAT_MESSAGE, 0, 0};
        p.insert(p.end(), text, 'A');
        p.push_back(0);
        return p;
    };
    const std::vector<uint8_t> packets[] = {chat(PACKET_MAX_PAYLOAD - 3), chat(4000), chat(65000)};
    const uint8_t other[] = {PACKET_ID_MAP_CACHED, 0};
    testing::internal::CaptureStdout();
    const int per_second = 300;
    for (int i = 0; i < 60 * per_second; i++) {
        double now = 1 + static_cast<double>(i) / per_second;
        sv_log_charge(0, now);
        sv_game_receive(g.get(), 0, packets[i % 3], now);
        sv_log_charge(-1, now);
        if (i % per_second == 0)
            sv_game_receive(g.get(), 1, other, now);
    }
    std::string log = testing::internal::GetCapturedStdout();
    double mb = static_cast<double>(log.size()) / 1e6;
    printf("chat abuse: %.3f MB of log in a minute\n", mb);
    EXPECT_LT(mb, 0.5);
    EXPECT_EQ(count(log, "recv 1 PacketMapCached"), 60u);
    EXPECT_NE(log.find("recv 0 too long id=17 length=65003\n"), std::string::npos);
    EXPECT_EQ(log.find("AAAA" + std::string(SV_LOG_TEXT_MAX, 'A')), std::string::npos) << "a text was not cut";
    size_t longest = 0;
    for (size_t at = 0, nl; (nl = log.find('\n', at)) != std::string::npos; at = nl + 1)
        longest = std::max(longest, nl - at);
    EXPECT_LE(longest, SV_LOG_LINE_MAX);
}

// The bytes of packets that do not decode are shown only when asked for.
TEST_F(SvLogTest, DumpsOnlyWhenAskedFor) {
    const uint8_t bad[] = {PACKET_ID_HIT, 0xab};
    const uint8_t unknown[] = {200, 0xcd, 0xef};
    const uint8_t echo[] = {PACKET_ID_ECHO_REPLY, 'e', 'c', 'h', 'o'};
    for (bool dumps : {false, true}) {
        sv_log_dumps(dumps);
        std::string hit = sv_log_packet(0, bad), other = sv_log_packet(0, unknown), reply = sv_log_packet(0, echo);
        EXPECT_EQ(hit, dumps ? "recv 0 PacketHit malformed length=1 data=ab" : "recv 0 PacketHit malformed length=1");
        EXPECT_EQ(other, "recv 0 unknown id=200 length=2");
        EXPECT_EQ(reply, dumps ? "recv 0 PacketEchoReply data=6563686f" : "recv 0 PacketEchoReply length=4");
    }
}

} // namespace
