// The combat rules end to end over ENet: two scripted clients on a real server.
#include <gtest/gtest.h>

#include <enet/enet.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

#include "sv_fixture.h"
#include "sv_net.h"
#include "sv_rules.h"

namespace {

// Seconds since the first call, on a clock that does not jump when the system time is set. The
// server's ticks and the tests' deadlines share it.
double clock_now() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One ENet host with a single peer. `received` keeps whole packets, id byte first, and is not
// emptied, so a test looks at how a count grows or at the first or last entry.
struct Client {
    ENetHost* host = nullptr;
    ENetPeer* server = nullptr;
    bool connected = false;
    std::vector<std::vector<uint8_t>> received;

    template <typename T>
    void send(const T& p) {
        std::array<uint8_t, 512> buf;
        int n = packet_build(p, buf);
        ASSERT_GT(n, 0);
        // ENet copies the bytes into the packet, so the buffer may go out of scope while the
        // packet waits to be sent.
        enet_peer_send(server, 0, enet_packet_create(buf.data(), static_cast<size_t>(n), ENET_PACKET_FLAG_RELIABLE));
    }
    // Packets of type T received so far, decoded.
    template <typename T>
    std::vector<T> got() const {
        std::vector<T> r;
        // The id byte is checked and cut off before decoding. A packet that fails to decode is
        // left out, so it looks to a test as if it had not come.
        for (const auto& b : received) {
            T p;
            if (!b.empty() && b[0] == T::id && packet_decode(std::span<const uint8_t>(b).subspan(1), p))
                r.push_back(p);
        }
        return r;
    }
};

class SvRulesNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        g = std::make_unique<SvGame>();
        g->map = sv_test_flat_map();
        SvOptions o;
        o.respawn_delay = 1;
        o.spawn_protection = 0; // the shot comes right after the spawn
        sv_game_init(g.get(), o);
        // Opened on port 0; connect() reads the port to use from net.port.
        ASSERT_TRUE(sv_net_open(&net, 0, o.max_players));
    }
    void TearDown() override {
        for (Client& c : clients)
            enet_host_destroy(c.host);
        sv_net_close(&net);
    }
    Client& connect() {
        Client& c = clients.emplace_back();
        c.host = enet_host_create(nullptr, 1, 1, 0, 0);
        // Both ends of an ENet connection need the same compressor, or they cannot read each
        // other's packets.
        enet_host_compress_with_range_coder(c.host);
        ENetAddress a = {};
        enet_address_set_host(&a, "127.0.0.1");
        a.port = static_cast<enet_uint16>(net.port);
        // This just starts the handshake; it completes in later calls of pump(), so the caller has
        // to wait for a first packet.
        c.server = enet_host_connect(c.host, &a, 1, 3);
        return c;
    }
    // One round of the server and every client.
    void pump() {
        // The order lets a packet be taken in, acted on and answered within one round, before the
        // clients look for the answer.
        sv_net_service(&net, g.get(), 1, clock_now());
        sv_game_tick(g.get(), clock_now());
        sv_net_flush(&net, g.get());
        for (Client& c : clients) {
            ENetEvent ev;
            // A timeout of 0 takes what has arrived without waiting, so one quiet client does not
            // hold up the others.
            while (enet_host_service(c.host, &ev, 0) > 0) {
                if (ev.type == ENET_EVENT_TYPE_CONNECT)
                    c.connected = true;
                if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                    // The bytes are copied out first because the packet is destroyed on the next
                    // line.
                    c.received.emplace_back(ev.packet->data, ev.packet->data + ev.packet->dataLength);
                    enet_packet_destroy(ev.packet);
                    // Answered as the client does, or the server lets the slot go.
                    if (!c.received.back().empty() && c.received.back()[0] == PACKET_ID_VERSION_REQUEST)
                        c.send(PacketVersionReply{'S', 0, 1, 3, "Stonewick (Windows)"});
                }
            }
        }
    }
    // Pumps until done() holds, for at most `seconds`.
    bool until(const std::function<bool()>& done, double seconds = 3) {
        // Pumps before it asks, so even a condition that already holds costs one round. A
        // condition that is never true turns this into a plain wait.
        for (double end = clock_now() + seconds; clock_now() < end;) {
            pump();
            if (done())
                return true;
        }
        return false;
    }
    // Connects a client and joins it to team with the rifle at a place of the test's choosing.
    Client& player(uint8_t team, PacketVec3 at) {
        Client& c = connect();
        EXPECT_TRUE(until([&] { return !c.got<PacketStateData>().empty(); }));
        // The server picks the id; the tests rely on the first player getting 0 and the second 1.
        uint8_t id = c.got<PacketStateData>()[0].player_id;
        PacketExistingPlayer j = {};
        j.player_id = id;
        j.team = team;
        j.tool = 2;
        j.color = {10, 20, 30};
        j.player_name = team == 0 ? "A" : "B";
        c.send(j);
        EXPECT_TRUE(until([&] { return g->players[id].alive; }));
        sv_game_put(g.get(), id, at); // the server moves it: a client's own report would be a teleport
        EXPECT_TRUE(until([&] { return g->players[id].alive && g->players[id].position.x == at.x; }));
        return c;
    }

    std::unique_ptr<SvGame> g;
    SvNet net;
    std::deque<Client> clients; // references stay valid as clients are added
};

TEST_F(SvRulesNetTest, AShotPlayerLosesHealthDiesAndRespawns) {
    Client& a = player(0, {100.5f, 100.5f, SV_TEST_GROUND - 2.4f});
    Client& b = player(1, {101.5f, 100.5f, SV_TEST_GROUND - 2.4f});
    a.send(PacketHit{1, SV_HIT_TORSO});
    ASSERT_TRUE(until([&] { return !b.got<PacketSetHp>().empty(); }));
    EXPECT_EQ(b.got<PacketSetHp>()[0].health, 51);
    EXPECT_EQ(b.got<PacketSetHp>()[0].type, 1);
    EXPECT_TRUE(a.got<PacketSetHp>().empty());

    // Joining already brought b packets of this type, so the respawn is told by the count going
    // up, not by the first one.
    size_t created = b.got<PacketCreatePlayer>().size();
    double shot = clock_now();
    a.send(PacketHit{1, SV_HIT_HEAD});
    ASSERT_TRUE(until([&] { return !a.got<PacketKillAction>().empty() && !b.got<PacketKillAction>().empty(); }));
    PacketKillAction k = a.got<PacketKillAction>()[0];
    EXPECT_EQ(k.victim, 1);
    EXPECT_EQ(k.killer, 0);
    EXPECT_EQ(k.kill_type, SV_KILL_HEADSHOT);
    EXPECT_EQ(k.respawn_time, 1);
    ASSERT_TRUE(until([&] { return b.got<PacketCreatePlayer>().size() > created; }));
    // The delay is 1 s; the bound leaves a tenth of slack.
    EXPECT_GE(clock_now() - shot, 0.9);
    EXPECT_EQ(b.got<PacketCreatePlayer>().back().player_id, 1);
}

TEST_F(SvRulesNetTest, ReloadIsHeardAtOnceAndAnsweredWhenDone) {
    Client& a = player(0, {100.5f, 100.5f, SV_TEST_GROUND - 2.4f});
    Client& b = player(1, {120.5f, 100.5f, SV_TEST_GROUND - 2.4f});
    double start = clock_now();
    // Claims 3 rounds left in a magazine of 10 and 50 in reserve: 7 are loaded, which leaves 43.
    a.send(PacketWeaponReload{0, 3, 50});
    ASSERT_TRUE(until([&] { return !b.got<PacketWeaponReload>().empty(); }));
    EXPECT_EQ(b.got<PacketWeaponReload>()[0].ammo, 10);
    EXPECT_TRUE(a.got<PacketWeaponReload>().empty());
    // The reload takes about 2.5 s, too close to the default limit of 3.
    ASSERT_TRUE(until([&] { return !a.got<PacketWeaponReload>().empty(); }, 5));
    EXPECT_GE(clock_now() - start, 2.4);
    PacketWeaponReload r = a.got<PacketWeaponReload>()[0];
    EXPECT_EQ(r.player_id, 0);
    EXPECT_EQ(r.ammo, 10);
    EXPECT_EQ(r.reserve, 43);

    // A block placed with the block tool reaches the other world; a spade cannot build.
    a.send(PacketSetTool{0, SV_TOOL_SPADE});
    // Packets arrive in the order sent, so a block built with the spade would reach b before the
    // allowed one and fail the checks on count and y.
    a.send(PacketBlockAction{0, PACKET_BLOCK_BUILD, {101, 101, SV_TEST_GROUND - 1}});
    a.send(PacketSetTool{0, SV_TOOL_BLOCK});
    a.send(PacketBlockAction{0, PACKET_BLOCK_BUILD, {101, 102, SV_TEST_GROUND - 1}});
    ASSERT_TRUE(until([&] { return !b.got<PacketBlockAction>().empty(); }));
    until([] { return false; }, 0.2); // anything else would have come by now
    auto built = b.got<PacketBlockAction>();
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].block.y, 102);
    EXPECT_EQ(g->players[0].blocks, 49);
}

} // namespace
