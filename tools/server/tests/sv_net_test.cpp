#include <gtest/gtest.h>

#include <enet/enet.h>

#include <chrono>
#include <memory>

#include "sv_fixture.h"
#include "sv_net.h"

namespace {

double clock_now() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A real server on a free loopback port and ENet clients that talk to it.
class SvNetTest : public ::testing::Test {
protected:
    void start(SvOptions o) {
        g = std::make_unique<SvGame>();
        g->map = sv_test_flat_map();
        sv_game_init(g.get(), o);
        ASSERT_TRUE(sv_net_open(&net, 0, o.max_players));
        ASSERT_GT(net.port, 0);
    }
    void TearDown() override {
        for (ENetHost* c : clients)
            enet_host_destroy(c);
        sv_net_close(&net);
    }
    // A client host connecting with the given connect data.
    ENetHost* connect(uint32_t version) {
        ENetHost* c = enet_host_create(nullptr, 1, 1, 0, 0);
        enet_host_compress_with_range_coder(c);
        ENetAddress a = {};
        enet_address_set_host(&a, "127.0.0.1");
        a.port = (enet_uint16)net.port;
        enet_host_connect(c, &a, 1, version);
        clients.push_back(c);
        return c;
    }
    // One round of both ends; true when the client saw an event of type (kept in ev).
    bool pump(ENetHost* c, ENetEventType type, ENetEvent* ev) {
        sv_net_service(&net, g.get(), 1, clock_now());
        sv_game_tick(g.get(), clock_now());
        sv_net_flush(&net, g.get());
        for (ENetHost* other : clients) {
            ENetEvent ignored;
            while (other != c && enet_host_service(other, &ignored, 0) > 0)
                if (ignored.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(ignored.packet);
        }
        while (enet_host_service(c, ev, 1) > 0) {
            if (ev->type == type)
                return true;
            if (ev->type == ENET_EVENT_TYPE_RECEIVE) {
                received.emplace_back(ev->packet->data, ev->packet->data + ev->packet->dataLength);
                enet_packet_destroy(ev->packet);
            }
        }
        return false;
    }
    // Services both ends until the client sees an event of type (3 s at most).
    bool wait(ENetHost* c, ENetEventType type, ENetEvent* ev) {
        for (double end = clock_now() + 3; clock_now() < end;)
            if (pump(c, type, ev))
                return true;
        return false;
    }
    // Services both ends until a packet with this id has arrived (3 s at most).
    bool wait_packet(ENetHost* c, uint8_t id) {
        for (double end = clock_now() + 3; clock_now() < end;) {
            for (const auto& p : received)
                if (!p.empty() && p[0] == id)
                    return true;
            ENetEvent ev;
            pump(c, ENET_EVENT_TYPE_NONE, &ev);
        }
        return false;
    }

    std::unique_ptr<SvGame> g;
    SvNet net;
    std::vector<ENetHost*> clients;
    std::vector<std::vector<uint8_t>> received;
};

TEST_F(SvNetTest, ServesTheMapThenTheStateAndCreatesTheJoiningPlayer) {
    start(SvOptions{});
    ENetHost* c = connect(3);
    ENetEvent ev;
    ASSERT_TRUE(wait(c, ENET_EVENT_TYPE_CONNECT, &ev));
    ENetPeer* server = ev.peer;
    ASSERT_TRUE(wait_packet(c, PACKET_ID_VERSION_REQUEST));
    // In order: start, the chunks, the game state; nothing of the game before the state.
    std::vector<uint8_t> ids;
    for (const auto& p : received)
        ids.push_back(p[0]);
    ASSERT_GE(ids.size(), 4u);
    EXPECT_EQ(ids[0], PACKET_ID_MAP_START);
    size_t state = std::find(ids.begin(), ids.end(), PACKET_ID_STATE_DATA) - ids.begin();
    ASSERT_LT(state, ids.size());
    for (size_t i = 1; i < state; i++)
        EXPECT_EQ(ids[i], PACKET_ID_MAP_CHUNK) << i;

    uint8_t join[] = {PACKET_ID_EXISTING_PLAYER, 0, 1, 0, 2, 0, 0, 0, 0, 1, 2, 3, 'm', 'e', 0};
    enet_peer_send(server, 0, enet_packet_create(join, sizeof join, ENET_PACKET_FLAG_RELIABLE));
    ASSERT_TRUE(wait_packet(c, PACKET_ID_CREATE_PLAYER));
    EXPECT_TRUE(g->players[0].joined);
    EXPECT_EQ(g->players[0].team, 1);
}

TEST_F(SvNetTest, RefusesProtocolThreeWhenAskedAndAcceptsFour) {
    SvOptions o;
    o.refuse_v3 = true;
    start(o);
    ENetEvent ev;
    ENetHost* v3 = connect(3);
    ASSERT_TRUE(wait(v3, ENET_EVENT_TYPE_CONNECT, &ev));
    ASSERT_TRUE(wait(v3, ENET_EVENT_TYPE_DISCONNECT, &ev));
    EXPECT_EQ(ev.data, 3u);
    ENetHost* v4 = connect(4);
    ASSERT_TRUE(wait(v4, ENET_EVENT_TYPE_CONNECT, &ev));
    EXPECT_TRUE(wait_packet(v4, PACKET_ID_STATE_DATA));
    EXPECT_EQ(g->players[0].version, 4);
}

TEST_F(SvNetTest, DisconnectReasons) {
    struct Case {
        uint32_t version;
        int max_players;
        float kick_after;
        uint32_t reason; // expected on the last client
    };
    const Case cases[] = {
        {5, 4, -1, 3},    // unknown protocol
        {3, 4, 0.2f, 10}, // kicked
        {3, 1, -1, 4},    // the second client finds the server full
    };
    for (const Case& k : cases) {
        SvOptions o;
        o.max_players = k.max_players;
        o.kick_after = k.kick_after;
        o.kick_reason = 10;
        start(o);
        ENetEvent ev;
        if (k.max_players == 1) {
            ASSERT_TRUE(wait(connect(3), ENET_EVENT_TYPE_CONNECT, &ev));
        }
        ENetHost* c = connect(k.version);
        ASSERT_TRUE(wait(c, ENET_EVENT_TYPE_DISCONNECT, &ev)) << k.reason;
        EXPECT_EQ(ev.data, k.reason);
        TearDown();
        clients.clear();
        received.clear();
    }
}

} // namespace
