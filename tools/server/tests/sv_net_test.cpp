#include <gtest/gtest.h>

#include <enet/enet.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
        net = SvNet{};
        skew = 0;
    }
    // A client host connecting with the given connect data.
    ENetHost* connect(uint32_t version) {
        ENetHost* c = enet_host_create(nullptr, 1, 1, 0, 0);
        enet_host_compress_with_range_coder(c);
        ENetAddress a = {};
        enet_address_set_host(&a, "127.0.0.1");
        a.port = static_cast<enet_uint16>(net.port);
        enet_host_connect(c, &a, 1, version);
        clients.push_back(c);
        return c;
    }
    // One round of both ends; true when the client saw an event of type (kept in ev).
    // Without a client (null) only the server and the others are serviced.
    bool pump(ENetHost* c, ENetEventType type, ENetEvent* ev) {
        sv_net_service(&net, g.get(), 1, clock_now() + skew);
        sv_game_tick(g.get(), clock_now() + skew);
        sv_net_flush(&net, g.get());
        for (ENetHost* other : clients) {
            ENetEvent ignored;
            while (other != c && enet_host_service(other, &ignored, 0) > 0)
                if (ignored.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(ignored.packet);
        }
        while (c && enet_host_service(c, ev, 1) > 0) {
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
    double skew = 0; // seconds added to the server's clock
    std::vector<ENetHost*> clients;
    std::vector<std::vector<uint8_t>> received;
};

// Raw datagrams on the game port, as community servers answer them: "HELLO" gets
// "HI", "HELLOLAN" a JSON object about the game; ENet never sees either.
TEST_F(SvNetTest, AnswersPingAndLanQueriesBesideEnet) {
    SvOptions o;
    o.name = "Practice";
    start(o);
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    timeval wait = {0, 20000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(net.port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto ask = [&](const char* query) {
        sendto(fd, query, strlen(query), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        char buf[1024];
        for (int i = 0; i < 50; i++) {
            sv_net_service(&net, g.get(), 1, clock_now());
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n >= 0)
                return std::string(buf, static_cast<size_t>(n));
        }
        return std::string("(no answer)");
    };
    EXPECT_EQ(ask("HELLO"), "HI");
    const std::string lan = ask("HELLOLAN");
    EXPECT_EQ(lan.front(), '{');
    for (const char* key : {"\"name\":\"Practice\"", "\"players_current\":0", "\"players_max\"", "\"map\":\"flat\"",
                            "\"game_mode\":\"ctf\"", "\"game_version\""})
        EXPECT_NE(lan.find(key), std::string::npos) << key << " in " << lan;
    EXPECT_EQ(ask("HELLO!"), "(no answer)"); // anything else is ENet's
    close(fd);
}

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

// An ENet connect command as a forger sends it: never followed by the
// acknowledgement that completes the handshake.
std::vector<uint8_t> forged_connect(uint32_t connect_id) {
    std::vector<uint8_t> b;
    auto u8 = [&](uint32_t v) { b.push_back(static_cast<uint8_t>(v)); };
    auto u16 = [&](uint32_t v) { u8(v >> 8), u8(v); };
    auto u32 = [&](uint32_t v) { u16(v >> 16), u16(v); };
    u16(0x8FFF); // no peer id yet, sent time follows
    u16(0);      // sent time
    u8(2 | 0x80);
    u8(0xFF); // connect, acknowledge wanted, no channel
    u16(1);   // reliable sequence number
    u16(0);   // outgoing peer id
    u8(0xFF);
    u8(0xFF); // session ids
    for (uint32_t v : {1400u, 32768u, 1u, 0u, 0u, 5000u, 2u, 2u, connect_id, 3u})
        u32(v); // mtu, window, channels, bandwidths, throttle, connect id, data
    return b;
}

// A flood of forged connects from one address fills neither the peer table nor
// the slots: it holds at most its share of half-open peers, which time out; a
// player already there stays, and a new one gets in during the flood.
TEST_F(SvNetTest, ForgedConnectsDoNotLockOutPlayers) {
    SvOptions o;
    o.max_players = 4;
    start(o);
    ENetEvent ev;
    ENetHost* player = connect(3);
    ASSERT_TRUE(wait(player, ENET_EVENT_TYPE_CONNECT, &ev));
    uint8_t reply[] = {PACKET_ID_VERSION_REPLY, 'S', 0, 1, 3, 'x', 0};
    enet_peer_send(ev.peer, 0, enet_packet_create(reply, sizeof reply, ENET_PACKET_FLAG_RELIABLE));

    int forger = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1); // 127.0.0.2, still loopback
    ASSERT_EQ(bind(forger, (sockaddr*)&a, sizeof a), 0);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(net.port));
    for (uint32_t i = 0; i < 500; i++) {
        std::vector<uint8_t> c = forged_connect(1000 + i);
        sendto(forger, c.data(), c.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
        if (i % 50 == 0)
            pump(player, ENET_EVENT_TYPE_NONE, &ev);
    }
    pump(player, ENET_EVENT_TYPE_NONE, &ev);
    EXPECT_EQ(sv_net_half_open(&net, a.sin_addr.s_addr), 0); // the forger's address is not this one
    EXPECT_LE(sv_net_half_open(&net, htonl(INADDR_LOOPBACK + 1)), SV_NET_HALF_OPEN_PER_ADDRESS);
    EXPECT_GT(sv_net_half_open(&net, htonl(INADDR_LOOPBACK + 1)), 0);

    ENetHost* late = connect(3);
    EXPECT_TRUE(wait(late, ENET_EVENT_TYPE_CONNECT, &ev)) << "a new player was locked out";
    received.clear();
    EXPECT_TRUE(wait_packet(late, PACKET_ID_MAP_START));
    EXPECT_TRUE(g->players[1].connected);

    skew = SV_NET_HANDSHAKE_TIMEOUT + 0.5; // the forged handshakes run out of time
    pump(player, ENET_EVENT_TYPE_NONE, &ev);
    pump(player, ENET_EVENT_TYPE_NONE, &ev);
    EXPECT_EQ(sv_net_half_open(&net, htonl(INADDR_LOOPBACK + 1)), 0);
    EXPECT_TRUE(g->players[0].connected) << "the player already there was dropped";
    EXPECT_TRUE(g->players[0].version_answered);
    for (int i = 0; i < 20; i++)
        EXPECT_FALSE(pump(player, ENET_EVENT_TYPE_DISCONNECT, &ev));
    close(forger);
}

// A flood of forged connects from many loopback addresses, each holding its share
// of half-open peers, for as long as it takes: a real client still connects within
// a few seconds and gets its map, and the forged handshakes are given up oldest first.
TEST_F(SvNetTest, ConnectFloodFromManyAddressesLetsANewPlayerIn) {
    for (int addresses : {20, 200}) {
        start(SvOptions{});
        std::vector<int> forgers;
        for (int i = 0; i < addresses; i++) {
            int f = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in a = {};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + static_cast<uint32_t>(i)); // 127.0.0.2 on
            ASSERT_EQ(bind(f, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
            forgers.push_back(f);
        }
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(net.port));
        uint32_t forged = 0;
        auto flood = [&](int n) {
            for (int i = 0; i < n; i++, forged++) {
                std::vector<uint8_t> c = forged_connect(5000 + forged);
                sendto(forgers[forged % forgers.size()], c.data(), c.size(), 0, reinterpret_cast<sockaddr*>(&to),
                       sizeof to);
            }
        };
        ENetEvent ev;
        for (int i = 0; i < 50; i++) { // the table is full of forgeries before the player comes
            flood(40);
            pump(nullptr, ENET_EVENT_TYPE_NONE, &ev);
        }
        int half_open = 0;
        for (int i = 0; i < addresses; i++)
            half_open += sv_net_half_open(&net, htonl(INADDR_LOOPBACK + 1 + static_cast<uint32_t>(i)));
        EXPECT_EQ(half_open, std::min(addresses * SV_NET_HALF_OPEN_PER_ADDRESS, SV_NET_HALF_OPEN_MAX));
        ENetHost* c = connect(3);
        double start = clock_now(), connected = -1;
        while (clock_now() < start + 3 && connected < 0) {
            flood(20);
            if (pump(c, ENET_EVENT_TYPE_CONNECT, &ev))
                connected = clock_now();
        }
        printf("%d addresses, %u forged connects: the player connected after %.0f ms\n", addresses, forged,
               connected < 0 ? -1 : 1000 * (connected - start));
        EXPECT_GE(connected, 0) << addresses << " addresses locked a new player out";
        EXPECT_TRUE(wait_packet(c, PACKET_ID_MAP_START)) << addresses;
        EXPECT_TRUE(g->players[0].connected);
        for (int f : forgers)
            close(f);
        TearDown();
        clients.clear();
        received.clear();
    }
}

// A connected peer that never answers the version request loses its slot a few
// seconds after the request was delivered; one that answers keeps it.
TEST_F(SvNetTest, SilentPeerIsDroppedAfterTheVersionRequest) {
    start(SvOptions{});
    ENetEvent ev;
    ENetHost* silent = connect(3);
    ASSERT_TRUE(wait(silent, ENET_EVENT_TYPE_CONNECT, &ev));
    ASSERT_TRUE(wait_packet(silent, PACKET_ID_VERSION_REQUEST));
    ENetHost* polite = connect(4);
    ASSERT_TRUE(wait(polite, ENET_EVENT_TYPE_CONNECT, &ev));
    uint8_t reply[] = {PACKET_ID_VERSION_REPLY, 'S', 0, 1, 3, 'x', 0};
    enet_peer_send(ev.peer, 0, enet_packet_create(reply, sizeof reply, ENET_PACKET_FLAG_RELIABLE));
    received.clear();
    ASSERT_TRUE(wait_packet(polite, PACKET_ID_VERSION_REQUEST));
    for (int i = 0; i < 20; i++)
        pump(silent, ENET_EVENT_TYPE_NONE, &ev); // the acknowledgements reach the server
    EXPECT_TRUE(g->players[0].connected) << "dropped before its time";
    skew = SV_NET_VERSION_TIMEOUT + 1;
    ASSERT_TRUE(wait(silent, ENET_EVENT_TYPE_DISCONNECT, &ev)) << "the silent peer kept its slot";
    EXPECT_EQ(ev.data, 3u);
    EXPECT_FALSE(g->players[0].connected);
    EXPECT_TRUE(g->players[1].connected);
    EXPECT_TRUE(g->players[1].version_answered);
}

} // namespace
