#pragma once
// What the game floor asks of the floors above and beside it: sounds by name,
// packets to the server, debris, blood and cartridge cases. Each goes on the
// frame's event queue (base/event.h), which the app drains into the sound,
// network and particle modules, so the rules run (and are tested) on their own.

#include <cstdint>
#include <span>

#include "base/event.h"
#include "proto/packets.h"

struct Player;

// The sound set, in its load order.
enum EffectsSound : uint8_t {
    EFFECTS_FOOTSTEP1,
    EFFECTS_FOOTSTEP2,
    EFFECTS_FOOTSTEP3,
    EFFECTS_FOOTSTEP4,
    EFFECTS_WADE1,
    EFFECTS_WADE2,
    EFFECTS_WADE3,
    EFFECTS_WADE4,
    EFFECTS_JUMP,
    EFFECTS_LAND,
    EFFECTS_WATERJUMP,
    EFFECTS_WATERLAND,
    EFFECTS_EXPLODE,
    EFFECTS_WATEREXPLODE,
    EFFECTS_GRENADEBOUNCE,
    EFFECTS_PIN,
    EFFECTS_FALLHURT,
    EFFECTS_PICKUP,
    EFFECTS_HORN,
    EFFECTS_SEMISHOOT,
    EFFECTS_SEMIRELOAD,
    EFFECTS_SMGSHOOT,
    EFFECTS_SMGRELOAD,
    EFFECTS_SHOTGUNSHOOT,
    EFFECTS_SHOTGUNRELOAD,
    EFFECTS_COCK,
    EFFECTS_HITGROUND,
    EFFECTS_HITPLAYER,
    EFFECTS_BUILD,
    EFFECTS_WOOSH,
    EFFECTS_WHACK,
    EFFECTS_DEATH,
    EFFECTS_BEEP1,
    EFFECTS_BEEP2,
    EFFECTS_SWITCH,
    EFFECTS_EMPTY,
    EFFECTS_INTRO,
    EFFECTS_DEBRIS,
    EFFECTS_BOUNCE,
    EFFECTS_IMPACT,
    EFFECTS_SOUND_COUNT,
};

// Sound kinds, as the sound module's SOUND_WORLD and SOUND_LOCAL.
enum : uint8_t {
    EFFECTS_WORLD = 0, // at (x, y, z), attenuated
    EFFECTS_LOCAL = 1, // at the listener, full level
};

void effects_sound(uint8_t sound, uint8_t kind, float x, float y, float z, int follow = -1);
// A world sound that moves with (vx, vy, vz) from (x, y, z): a grenade's bounce and blast.
void effects_sound_moving(uint8_t sound, float x, float y, float z, float vx, float vy, float vz);
// A local sound (position unused).
void effects_sound_local(uint8_t sound);
void effects_send(uint8_t id, std::span<const uint8_t> payload);
// The local player's fire bits, for the network to send if they changed (a shot's first packet).
void effects_fire(uint8_t fire);
void effects_debris(uint32_t color, float x, float y, float z, int count);
void effects_blood(float x, float y, float z);
void effects_casing(uint8_t weapon, const Player* p);

// Encodes a record and appends it as a packet to send.
template <typename T>
void effects_send_packet(const T& p) {
    uint8_t payload[PACKET_MAX_PAYLOAD];
    int n = packet_encode(p, payload);
    if (n >= 0)
        effects_send(T::id, std::span<const uint8_t>(payload, static_cast<size_t>(n)));
}
