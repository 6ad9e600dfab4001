#pragma once
// The table of all players, the values that exist only for the local player,
// and the per-frame pass over the other players.

#include <array>
#include <cstdint>

#include "sim/player.h"

extern std::array<Player, PLAYERS_MAX> players; // indexed by player id
// What the game floor keeps for one connection to a server: the local player's
// id, counts and weapon, the grenade in his hand, the fire bits last sent.
// Starting a connection is assigning a fresh value (players_reset_connection).
struct GameConnection {
    uint8_t local_player_id = 0;
    uint8_t local_player_health = 100;
    uint8_t local_player_blocks = 50;
    uint8_t local_player_grenades = 3;
    float local_player_eye_height = 0.0f; // client y of the first-person view model
    float local_player_hurt_time = 0.0f;
    Vec3f local_player_hurt_source = {0.0f, 0.0f, 0.0f}; // client frame
    float local_player_death_time = 0.0f;
    uint8_t local_player_respawn_delay = 0; // seconds
    uint8_t local_player_ammo = 0;          // rounds in the magazine
    uint8_t local_player_ammo_reserve = 0;  // rounds in reserve
    uint8_t weapon_reloading = 0;           // 1 while a reload runs
    float weapon_reload_start = 0.0f;       // start of the reload, or of the current shell
    float weapon_last_shot = 0.0f;
    // 1 from the pin until the throw or the blast in the hand: one pin, one grenade.
    uint8_t grenade_cooking = 0;
    // The last hit of our shots or spade strokes on a player, for the hit marker.
    float hit_mark_time = -1000.0f; // window_time
    bool hit_mark_head = false;
};
extern GameConnection game_conn;

// Draws one player and/or tests a ray against his body parts; returns the part
// bits crossed (1 torso, 2 head, 4 arms, 8 legs). Installed by the figure module
// at start-up; while null nobody is drawn and no ray crosses any part.
using PlayerRenderFn = int (*)(Player* p, int id, const Ray* ray, int render);
extern PlayerRenderFn player_render_fn;

// Resets every slot (player_reset) and clears every score. At start-up and map start.
void players_init();
// The game floor's part of a new connection: every slot (players_init), a fresh
// game_conn and the full magazine of a fresh start (weapon_refill).
void players_reset_connection();
// The per-frame pass over every other player: smoothing, movement, drawing
// and the crosshair target. Called by the scene once per frame after the local step;
// each player's movement events go to on_events (may be null).
using PlayerEventSink = void (*)(unsigned events, int id);
void player_update(float dt, PlayerEventSink on_events);
