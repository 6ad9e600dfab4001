#pragma once
// What the server's tests share: a flat world, solid from wire z GROUND down, and
// a game on it whose queued packets the tests read.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "sv_game.h"
#include "sv_map.h"
#include "world/map.h"

constexpr int SV_TEST_GROUND = 40; // wire z of the flat ground
constexpr uint32_t SV_TEST_GRASS = 0x208040;

// Built once per test binary (the map is 64 MiB).
inline const SvMap& sv_test_flat_map() {
    static const SvMap* flat = [] {
        SvMap* m = new SvMap;
        sv_map_clear(m);
        for (int z = SV_TEST_GROUND; z < 64; z++)
            for (int y = 0; y < map_size_z; y++)
                for (int x = 0; x < map_size_x; x++)
                    sv_map_set(m, x, y, z, SV_TEST_GRASS);
        m->name = "flat";
        sv_map_stream(m); // copies start with a current stream
        return m;
    }();
    return *flat;
}

// A game on the flat map with the packets it queues, driven at a test's own clock.
class SvGameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        g = std::make_unique<SvGame>();
        g->map = sv_test_flat_map();
        SvOptions o;
        o.respawn_delay = 3;
        o.spawn_protection = 0; // the tests hit right after a spawn; one of them sets it
        sv_game_init(g.get(), o);
    }

    void connect(int slot, int version = 3) { sv_game_connect(g.get(), slot, version, now); }
    template <typename T>
    void send(int slot, const T& p) {
        std::array<uint8_t, 1024> buf;
        int n = packet_build(p, buf);
        ASSERT_GT(n, 0);
        sv_game_receive(g.get(), slot, std::span<const uint8_t>(buf.data(), static_cast<size_t>(n)), now);
    }
    // Connects and joins slot into team with weapon; the queue is emptied.
    void join(int slot, uint8_t team, uint8_t weapon = 0) {
        connect(slot);
        PacketExistingPlayer j = {};
        j.player_id = 99; // whatever the client claims, the slot decides
        j.team = team;
        j.weapon = weapon;
        j.tool = 2;
        j.player_name = "P";
        send(slot, j);
        g->out.clear();
    }
    void place(int slot, float x, float y, float z) { g->players[static_cast<size_t>(slot)].position = {x, y, z}; }
    // Decoded packets of type T in the queue that reach slot.
    template <typename T>
    std::vector<T> sent_to(int slot) {
        std::vector<T> r;
        for (const SvOut& o : g->out) {
            bool reaches =
                o.to >= 0 ? o.to == slot
                          : o.except != slot && (o.team < 0 || g->players[static_cast<size_t>(slot)].team == o.team);
            if (!reaches || o.kick >= 0 || o.bytes.empty() || o.bytes[0] != T::id)
                continue;
            T p;
            if (packet_decode(std::span<const uint8_t>(o.bytes).subspan(1), p))
                r.push_back(p);
        }
        return r;
    }

    std::unique_ptr<SvGame> g;
    double now = 100;
};
