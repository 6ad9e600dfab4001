#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "game/chat.h"
#include "game/players.h"
#include "loopback.h"
#include "net/network.h"
#include "net/network_map.h"
#include "proto/packets.h"

namespace {

using Bytes = Loopback::Bytes;

template <typename T>
T decoded(const Bytes& packet) {
    // The first byte is the packet id, which the decoder does not take, so only the rest is passed
    // on. A failed decode is reported but not fatal: the caller then still gets out and its own
    // checks run too.
    T out{};
    EXPECT_TRUE(packet_decode(std::span<const uint8_t>(packet).subspan(1), out)) << T::name;
    return out;
}

class Session : public testing::Test {
protected:
    void SetUp() override {
        players_reset_connection();
        net_conn = {};
        game_conn.local_player_id = 3;
        Player& me = players[3];
        me.connected = 1;
        me.alive = 1;
        me.team = 0;
        me.tool = PLAYER_TOOL_GUN;
        me.position = {10.0f, 20.0f, 30.0f};
        me.orientation = {0.0f, 1.0f, 0.0f};
    }
    void TearDown() override {
        network_disconnect(); // while the server still answers
        server_.reset();
    }
    Loopback& start(bool refuse_v3 = false, uint32_t reason = 3) {
        server_ = std::make_unique<Loopback>(refuse_v3, reason);
        return *server_;
    }
    std::unique_ptr<Loopback> server_;
};

TEST_F(Session, ConnectsWithVersion3AndSendsStateOnChangeAndOnTimers) {
    Loopback& server = start();
    testing::internal::CaptureStdout();
    ASSERT_EQ(network_connect(server.address().c_str()), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Connecting to 127.0.0.1 at port " + std::to_string(server.port())), std::string::npos);
    EXPECT_EQ(server.versions(), std::vector<uint32_t>{3});
    EXPECT_EQ(network_connected, 1);
    // The ping is ENet's round-trip estimate in milliseconds: a few on the
    // loopback, never ENet's 500 ms starting guess or a stale value.
    EXPECT_GE(network_ping(), 0);
    EXPECT_LT(network_ping(), 100);
    // Nothing periodic before the local player exists.
    Loopback::pump(0.2);
    EXPECT_TRUE(server.received().empty());

    // Set by hand because this server never sends the packets of a real join. Until it is set, the
    // pump above must leave the server with nothing.
    network_joined = 1;
    players[3].keys = PLAYER_KEY_FORWARD | PLAYER_KEY_JUMP;
    players[3].fire = PLAYER_FIRE_PRIMARY;
    Loopback::pump(0.05);
    players[3].keys = 0x40; // changes and changes back between two calls: sent once each
    players[3].keys = PLAYER_KEY_FORWARD | PLAYER_KEY_JUMP;
    Loopback::pump(1.2);
    EXPECT_GE(network_ping(), 0);
    EXPECT_LT(network_ping(), 100);

    auto keys = server.received(PACKET_ID_INPUT_DATA);
    // The 0x40 is overwritten before the next pump, so the client only finds the value it has
    // already sent and no second packet goes out.
    ASSERT_EQ(keys.size(), 1u);
    // Packet id, player id, then the key bits.
    EXPECT_EQ(keys[0], (Bytes{3, 3, PLAYER_KEY_FORWARD | PLAYER_KEY_JUMP}));
    auto fire = server.received(PACKET_ID_WEAPON_INPUT);
    ASSERT_EQ(fire.size(), 1u);
    EXPECT_EQ(fire[0], (Bytes{4, 3, 1}));
    EXPECT_EQ(server.received(PACKET_ID_SET_TOOL).size(), 1u); // the first check always sends

    auto positions = server.received(PACKET_ID_POSITION_DATA);
    // About 1.25 s have been pumped since joining. At one position a second that makes one packet,
    // or two if the first goes out at once.
    ASSERT_GE(positions.size(), 1u);
    ASSERT_LE(positions.size(), 2u);
    PacketVec3 p = decoded<PacketPositionData>(positions[0]).position;
    EXPECT_EQ(p.x, 10.0f);
    EXPECT_EQ(p.y, 30.0f);
    EXPECT_EQ(p.z, 43.0f);
    auto orientations = server.received(PACKET_ID_ORIENTATION_DATA);
    EXPECT_GE(orientations.size(), 8u);  // twenty a second, on a busy machine fewer
    // 1.25 s / 0.05 s = 25, plus one sent at the very start.
    EXPECT_LE(orientations.size(), 26u); // never more than one per 0.05 s
    PacketVec3 o = decoded<PacketOrientationData>(orientations[0]).orientation;
    // Client up is +y and wire down is +z, so looking up (0, 1, 0) arrives with z = -1.
    EXPECT_EQ(o.z, -1.0f);
    for (const Bytes& b : server.received())
        EXPECT_NE(b[0], PACKET_ID_CHANGE_TEAM);
}

// A shot's fire bits (its FIRE event) and the state step go through one sender:
// each change goes out once, whichever of them sees it first.
TEST_F(Session, FireBitsGoOutOncePerChange) {
    Loopback& server = start();
    ASSERT_EQ(network_connect(server.address().c_str()), 1);
    network_joined = 1;
    players[3].fire = PLAYER_FIRE_PRIMARY;
    network_send_fire(PLAYER_FIRE_PRIMARY); // the shot's, before the state step
    Loopback::pump(0.1);
    network_send_fire(PLAYER_FIRE_PRIMARY); // the next shot's
    players[3].fire = 0;
    Loopback::pump(0.1, [&] { return server.received(PACKET_ID_WEAPON_INPUT).size() >= 2; });
    EXPECT_EQ(server.received(PACKET_ID_WEAPON_INPUT), (std::vector<Bytes>{{4, 3, 1}, {4, 3, 0}}));
}

TEST_F(Session, SpectatorSendsNothingPeriodic) {
    Loopback& server = start();
    ASSERT_EQ(network_connect(server.address().c_str()), 1);
    network_joined = 1;
    players[3].team = PLAYER_TEAM_SPECTATOR;
    // Keys and tool both differ from what the fixture set up, so a missing spectator check would
    // show in the on-change packets as well as in the timed ones.
    players[3].keys = PLAYER_KEY_FORWARD;
    players[3].tool = PLAYER_TOOL_SPADE;
    Loopback::pump(1.2);
    EXPECT_TRUE(server.received().empty());
}

TEST_F(Session, RefusedVersion3FallsBackTo4) {
    Loopback& server = start(true);
    testing::internal::CaptureStdout();
    // One call covers both attempts: it returns 1 because version 4 succeeds, while the popup
    // still holds the reason of the first refusal.
    EXPECT_EQ(network_connect(server.address().c_str()), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(server.versions(), (std::vector<uint32_t>{3, 4}));
    EXPECT_NE(out.find("server disconnected! reason: Wrong protocol"), std::string::npos) << out;
    EXPECT_STREQ(chat_popup, "Wrong protocol");
    EXPECT_EQ(network_connected, 1);
}

// A version-3 attempt refused for a reason that no version changes is the answer:
// its reason stays shown and version 4 is not tried.
TEST_F(Session, RefusalOtherThanTheProtocolIsFinal) {
    for (uint32_t reason : {4u, 1u, 10u}) {
        Loopback& server = start(true, reason);
        testing::internal::CaptureStdout();
        EXPECT_EQ(network_connect(server.address().c_str()), 0) << reason;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(server.versions(), std::vector<uint32_t>{3}) << reason;
        EXPECT_STREQ(chat_popup, network_reason_text(static_cast<int>(reason)));
        EXPECT_EQ(network_connected, 0);
        server_.reset();
    }
}

TEST_F(Session, KickReportsItsReason) {
    Loopback& server = start();
    ASSERT_EQ(network_connect(server.address().c_str()), 1);
    network_joined = 1;
    server.kick(10);
    testing::internal::CaptureStdout();
    // The client learns of the kick only while it is pumped. The condition ends the wait early; 3
    // seconds is just the upper limit.
    Loopback::pump(3.0, [&] { return network_connected == 0; });
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(network_connected, 0);
    // A disconnect has to clear the joined flag too, or the periodic sends would count as allowed
    // on the next connection before its join.
    EXPECT_EQ(network_joined, 0);
    EXPECT_EQ(network_last_reason, 10);
    EXPECT_NE(out.find("server disconnected! reason: Kicked"), std::string::npos) << out;
    EXPECT_STREQ(chat_popup, "Kicked");
    EXPECT_EQ(network_ping(), 0);
}

// A disconnect with code 0 is a server's "Unknown", or, after seconds of silence
// (ENet's timeout on a dead link), "Connection lost".
TEST_F(Session, SilenceBeforeADisconnectIsALostConnection) {
    static double skew = 0;
    static double (*base)() = nullptr;
    for (double silence : {0.0, NETWORK_SILENCE_LOST + 1}) {
        Loopback& server = start(); // the first one sets the clock
        if (!base) {
            base = network_clock;
            network_clock = [] { return base() + skew; };
        }
        skew = 0;
        ASSERT_EQ(network_connect(server.address().c_str()), 1);
        Loopback::pump(0.2);
        skew = silence; // nothing came meanwhile
        if (silence == 0)
            server.send({PACKET_ID_ECHO, 'x'}); // just before the disconnect
        server.kick(0);
        testing::internal::CaptureStdout();
        Loopback::pump(3.0, [&] { return network_connected == 0; });
        std::string out = testing::internal::GetCapturedStdout();
        const char* text = silence > 0 ? "Connection lost" : "Unknown";
        EXPECT_EQ(network_connected, 0);
        EXPECT_EQ(network_last_lost, silence > 0);
        EXPECT_NE(out.find(std::string("server disconnected! reason: ") + text), std::string::npos) << out;
        EXPECT_STREQ(chat_popup, text);
        server_.reset();
    }
    network_clock = base;
}

TEST_F(Session, NoServerMeansNoResponse) {
    int port;
    {
        Loopback gone; // a port that was just free again
        port = gone.port();
    }
    std::string address = "zpl://127.0.0.1:" + std::to_string(port);
    // Emptied first so that a message left by an earlier test cannot satisfy the check below.
    chat_popup[0] = 0;
    EXPECT_EQ(network_connect(address.c_str()), 0);
    EXPECT_STREQ(chat_popup, "No response");
    EXPECT_EQ(network_connected, 0);
}

// On protocol 3 an extended map start is not answered: those servers do not expect it.
TEST_F(Session, MapCachedOnlyOnVersion4) {
    Loopback& server = start();
    ASSERT_EQ(network_connect(server.address().c_str()), 1);
    server.send({PACKET_ID_MAP_START, 0, 1, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD, 'x', 0});
    testing::internal::CaptureStdout();
    Loopback::pump(0.5, [] { return network_map_loading == 1; });
    Loopback::pump(0.2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(network_map_loading, 1);
    EXPECT_TRUE(server.received(PACKET_ID_MAP_CACHED).empty());
}

TEST_F(Session, AnswersEchoVersionAndMapStart) {
    Loopback& server = start(true); // protocol 4, which answers the map start
    ASSERT_EQ(network_connect(server.address().c_str()), 1);
    server.send({PACKET_ID_ECHO, 9, 8, 7});
    server.send({PACKET_ID_VERSION_REQUEST});
    server.send({PACKET_ID_MAP_START, 0, 1, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD, 'x', 0}); // not cached
    server.send({PACKET_ID_MAP_START, 0, 1, 0, 0});                                 // short form: no answer
    testing::internal::CaptureStdout();
    Loopback::pump(2.0, [&] {
        return server.received(PACKET_ID_MAP_CACHED).size() >= 1 &&
               server.received(PACKET_ID_VERSION_REPLY).size() >= 1;
    });
    Loopback::pump(0.2);
    testing::internal::GetCapturedStdout();
    auto echo = server.received(PACKET_ID_ECHO_REPLY);
    ASSERT_EQ(echo.size(), 1u);
    EXPECT_EQ(echo[0], (Bytes{PACKET_ID_ECHO_REPLY, 9, 8, 7}));
    auto version = server.received(PACKET_ID_VERSION_REPLY);
    ASSERT_EQ(version.size(), 1u);
    auto v = decoded<PacketVersionReply>(version[0]);
    EXPECT_EQ(v.client, 'S');
    EXPECT_EQ(v.minor, 1);
    EXPECT_EQ(v.revision, 3);
    EXPECT_EQ(std::string(v.os_info), "Stonewick (Linux)"); // the system it runs on
    auto cached = server.received(PACKET_ID_MAP_CACHED);
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0], (Bytes{PACKET_ID_MAP_CACHED, 0}));
}

} // namespace
