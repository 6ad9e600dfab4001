#pragma once
// Records what the game rules ask of the sound, network and particle modules
// through the event queue, so a test can check which sounds played and which
// packets went out.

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

// What the game rules appended to the event queue, taken from it whenever a test
// looks (the names below read as plain records).
struct Recorded {
    std::vector<RecordedSound> sounds;
    std::vector<RecordedPacket> packets;
    std::vector<uint8_t> fires;             // fire bits the network is asked to send
    int debris = 0, blood = 0, casings = 0; // events
};
inline Recorded recorded_store;
inline Recorded& recorded() {
    for (const Event& e : event_take()) {
        switch (e.kind) {
        case EventKind::SOUND:
            recorded_store.sounds.push_back(
                {e.sound.sound, e.sound.kind, e.sound.x, e.sound.y, e.sound.z, e.sound.follow});
            break;
        case EventKind::SEND: {
            const std::span<const uint8_t> p = event_payload(e.send);
            recorded_store.packets.push_back({e.send.id, {p.begin(), p.end()}});
            break;
        }
        case EventKind::FIRE:
            recorded_store.fires.push_back(e.fire);
            break;
        case EventKind::DEBRIS:
            recorded_store.debris++;
            break;
        case EventKind::BLOOD:
            recorded_store.blood++;
            break;
        case EventKind::CASING:
            recorded_store.casings++;
            break;
        default:
            break;
        }
    }
    return recorded_store;
}
#define recorded_sounds (recorded().sounds)
#define recorded_packets (recorded().packets)
#define recorded_debris (recorded().debris)
#define recorded_blood (recorded().blood)
#define recorded_casings (recorded().casings)
#define recorded_fires (recorded().fires)

inline void effects_record() {
    event_take(); // what earlier tests left
    recorded_store = {};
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
};
