// Arbitrary server packets through the real dispatcher and readers. The input
// is a sequence of packets, each a 2-byte little-endian length and its bytes
// (the id first), so one input can start a map transfer and end it. Then a few
// frames of the game's steps that need no window (block physics, grenades,
// tracers, the players' movement, debris) run on what the packets left: a
// received value may be any finite float, and no step may convert one beyond
// an integer's range (the sanitizer checks every such conversion).
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_client.h"
#include "game/grenade.h"
#include "game/players.h"
#include "game/tracer.h"
#include "net/network.h"
#include "render/particle.h"
#include "world/map_physics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_client_ready();
    size_t at = 0;
    while (at < size) {
        size_t length = size - at;
        if (length >= 2) {
            size_t want = size_t(data[at]) | size_t(data[at + 1]) << 8;
            at += 2;
            length = want < size - at ? want : size - at;
        }
        network_dispatch(std::span<const uint8_t>(data + at, length));
        at += length;
    }
    static float now = 1.0f;
    for (int frame = 0; frame < 3; frame++, now += 1.0f / 60) {
        map_physics_frame(map_store_edit());
        grenade_update_at(1.0f / 60, now, 0);
        tracer_update(1.0f / 60, now);
        player_update(1.0f / 60, nullptr);
        particle_update_at(1.0f / 60, now);
    }
    return 0;
}
