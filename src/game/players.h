#pragma once
// The table of all players, the values that exist only for the local player,
// and the per-frame pass over the other players.

#include <array>
#include <cstdint>

#include "sim/player.h"

extern std::array<Player, PLAYERS_MAX> players; // indexed by player id
extern uint8_t local_player_id;

extern uint8_t local_player_health;   // 100 at start
extern uint8_t local_player_blocks;   // 50 at start
extern uint8_t local_player_grenades; // 3 at start
extern float local_player_eye_height; // client y of the first-person view model
extern float local_player_hurt_time;
extern Vec3f local_player_hurt_source; // client frame
extern float local_player_death_time;
extern uint8_t local_player_respawn_delay; // seconds

// Draws one player and/or tests a ray against his body parts; returns the part
// bits crossed (1 torso, 2 head, 4 arms, 8 legs). Installed by the figure module
// at start-up; while null nobody is drawn and no ray crosses any part.
using PlayerRenderFn = int (*)(Player* p, int id, const Ray* ray, int render);
extern PlayerRenderFn player_render_fn;

// Resets every slot (player_reset) and clears every score. At start-up and map start.
void players_init();
// The players' part of leaving a server: every slot (players_init), the local
// player's id and his counts back to their start values.
void players_reset_connection();
// The per-frame pass over every other player: smoothing, movement, drawing
// and the crosshair target. Called by the scene once per frame after the local step;
// each player's movement events go to on_events (may be null).
using PlayerEventSink = void (*)(unsigned events, int id);
void player_update(float dt, PlayerEventSink on_events);
