#pragma once
// A bot's body: the game's own movement step (the one every client runs for every
// player) driven by key bits and a view direction, on the server's map. This file is
// the one seam between the bots and the game layer's movement code.

#include <cstdint>

#include "proto/packets.h"
#include "sv_map.h"

struct SvBotBody {
    PacketVec3 position = {256, 256, 0}; // wire frame
    PacketVec3 velocity = {0, 0, 0};     // wire frame, blocks per 1/32 s
    PacketVec3 orientation = {1, 0, 0};  // wire frame, unit
    uint8_t keys = 0;                    // PLAYER_KEY_* bits; the crouch bit follows `crouch`
    uint8_t fire = 0;                    // PLAYER_FIRE_* bits (aiming slows walking)
    uint8_t tool = 2;
    bool jump = false;   // a jump on the next step
    bool crouch = false; // the crouch key is held
    bool airborne = false, wade = false;
    float climb_time = -10;
};

// Starts a fresh life at a wire position.
void sv_bot_body_place(SvBotBody* b, PacketVec3 position);
// The crouch key as a client's sampling reads it: a fresh crouch drops the body (on
// the ground) and sets the key bit; letting go stands up only where there is room.
void sv_bot_body_crouch(SvBotBody* b, const SvMap* map);
// Wire z of the voxel the feet stand on (crouched or not).
int sv_bot_body_feet(const SvBotBody& b);
// One movement step of dt seconds at time now; returns the game's PLAYER_EVENT_* bits.
unsigned sv_bot_body_step(SvBotBody* b, const SvMap* map, float dt, float now);
