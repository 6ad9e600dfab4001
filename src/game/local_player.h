#pragma once
// The local player's own step of each frame, in the frame's order: movement with
// crouching, then the tools (gun lowering, availability, the weapon, the primary
// button's block placing and grenade holding). Sends through the effects hooks.

#include <cstdint>

struct Player;

// Seconds between two blocks placed with the held primary button.
inline constexpr float LOCAL_PLAYER_BUILD_DELAY = 0.5f;
// Seconds the gun stays lowered after a sprint.
inline constexpr float LOCAL_PLAYER_GUN_LOWER = 0.5f;

// What the player holds down this frame, as the first-person controller reads it.
struct LocalPlayerInput {
    bool forward, backward, left, right, crouch, sprint, jump, sneak;
    bool primary, secondary; // mouse buttons
    bool chat_open;          // typing: every key and button counts as up
};
// The record of the window's held action keys (key_state), the given mouse buttons
// and the chat line's state.
LocalPlayerInput local_player_input(bool primary, bool secondary);
// Samples the held keys and buttons into the record: the movement key bits, a jump
// from the ground, the crouch (local_player_crouch_key), the gun lowered after a
// sprint, and the fire bits (the gun's secondary bit is the aiming toggle, left alone).
void local_player_sample(Player* p, const LocalPlayerInput& in, float now);
// Crouch key handling of the first-person sampling: stands up when the key is
// released and there is room (player_uncrouch), crouches while it is held.
void local_player_crouch_key(Player* p, bool crouch_key);
// One movement step; a fresh crouch on the ground drops the body first. Sets the
// first-person model's eye height. Returns the PLAYER_EVENT_* bits to play.
unsigned local_player_move(Player* p, float dt, bool crouch_key);
// The tools' step after the world is drawn: the gun comes up again after a sprint;
// in first person the tool's availability, the weapon and the primary button act.
void local_player_act(Player* p, float dt, float now, bool first_person, bool menu_open);
// While the primary button is down: a block built where the view aims (in reach,
// at most every 0.5 s, while blocks last), or, with the grenade's pin out for more
// than 3 s, the grenade going off in the hand (grenade_held).
void local_player_primary(Player& p, float now);
