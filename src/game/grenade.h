#pragma once
// Grenades: the 768 slots of grenades in flight (the local player's and those the
// server announces), their flight with gravity and bounces, their spinning model, the
// explosion's sound and debris when the fuse runs out, and the local pin and throw.
// The blocks and the damage come from the server; nothing here changes the map.

#include <array>
#include <cstdint>

#include "game/players.h"
#include "proto/packets.h"
#include "sim/grenade_flight.h"

inline constexpr int GRENADE_MAX = 768;
inline constexpr float GRENADE_FUSE = 3.0f; // seconds from the pin to the blast

struct Grenade {
    uint8_t active;
    uint8_t owner;  // thrower's player id
    float fuse;     // seconds from creation until the explosion
    float created;  // window_time
    Vec3f position; // client frame
    Vec3f velocity; // client frame, blocks per 1/32 s
};

// The first inactive slot, activated with created = now; with all active the last
// slot as it is (the caller overwrites it).
Grenade* grenade_new(float now);
// A grenade from a PacketGrenade payload (wire frame); a non-finite value drops it.
void grenade_spawn(const PacketGrenade& p, float now);
// One flight step of dt seconds in the client frame (grenade_flight_step): 0 no
// contact, 1 quiet bounce, 2 bounce loud enough for a sound.
int grenade_move(Grenade* g, float dt);
// Advances, draws and explodes every grenade; once per frame while the world is drawn.
void grenade_update(float dt);
// The same step with an explicit clock; draw 0 leaves the GL alone (tests).
void grenade_update_at(float dt, float now, int draw);
// The primary button with the grenade: the pin comes out on the press, the grenade
// flies on the release (held 3 s or more: it goes off at the feet). Local player only.
void grenade_pin(Player* p, float now);
void grenade_throw(Player* p, float now);
// While the button stays down: held more than 3 s, the grenade goes off in the hand
// (sent with fuse 0 at the feet, and created here at once).
void grenade_held(Player* p, float now);
