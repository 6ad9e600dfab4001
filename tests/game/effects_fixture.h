#pragma once
// Records what the game rules ask of the sound, network and particle hooks, so a
// test can check which sounds played and which packets went out.

#include <cstdint>
#include <vector>

#include "game/effects.h"
#include "map_fixture.h"

struct RecordedSound {
    uint8_t sound, kind;
    float x, y, z;
    int follow;
};
struct RecordedPacket {
    uint8_t id;
    std::vector<uint8_t> payload;
};

inline std::vector<RecordedSound> recorded_sounds;
inline std::vector<RecordedPacket> recorded_packets;
inline int recorded_debris = 0; // calls
inline int recorded_blood = 0;
inline int recorded_casings = 0;

inline void effects_record() {
    recorded_sounds.clear();
    recorded_packets.clear();
    recorded_debris = recorded_blood = recorded_casings = 0;
    game_conn.sent_fire = 0;
    effects.sound = [](uint8_t s, uint8_t k, float x, float y, float z, float, float, float, int f) {
        recorded_sounds.push_back({s, k, x, y, z, f});
    };
    effects.send = [](uint8_t id, const uint8_t* p, int n) { recorded_packets.push_back({id, {p, p + n}}); };
    effects.debris = [](uint32_t, float, float, float, int) { recorded_debris++; };
    effects.blood = [](float, float, float) { recorded_blood++; };
    effects.casing = [](uint8_t, const Player*) { recorded_casings++; };
}

inline int sounds_of(uint8_t s) {
    int n = 0;
    for (const RecordedSound& r : recorded_sounds)
        n += r.sound == s;
    return n;
}

inline int packets_of(uint8_t id) {
    int n = 0;
    for (const RecordedPacket& r : recorded_packets)
        n += r.id == id;
    return n;
}

// The decoded packets of one kind, in the order sent.
template <typename T>
std::vector<T> decoded() {
    std::vector<T> out;
    for (const RecordedPacket& r : recorded_packets) {
        T t{};
        if (r.id == T::id && packet_decode(std::span<const uint8_t>(r.payload), t))
            out.push_back(t);
    }
    return out;
}

class EffectsTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        effects_record();
    }
    void TearDown() override { effects = EffectsHooks{}; }
};
