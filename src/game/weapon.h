#pragma once
// The guns: the local player's magazine, reload, automatic
// fire, spread, recoil and shots, and the effects of other players' shots. The
// server decides damage; a shot sends hits and block breaks and shows its
// effects at once. Times are window_time seconds passed in by the caller.

#include <cstdint>

#include "game/players.h"
#include "sim/weapon_table.h"

constexpr float WEAPON_RANGE = 128.0f;               // hit-scan reach of a shot, blocks
constexpr float WEAPON_GUN_BLOCKED = 0.5f;           // no shot this soon after gun_block_time
constexpr float WEAPON_EMPTY_DELAY = 0.5f;           // no empty click this soon after tool_time
constexpr float WEAPON_SPREAD_UNIT = 0.00006103888f; // spread per ms_rand difference (about 1/16384)

// Sounds of a weapon's shot and reload (EFFECTS_*); 0 for a byte outside the table.
uint8_t weapon_shoot_sound(uint8_t weapon);
uint8_t weapon_reload_sound(uint8_t weapon);

// Magazine and reserve to the table values of the local player's weapon; ends any reload.
void weapon_refill();
// Reload progress and automatic fire of the local player, once per frame in first person.
// menu_open: a team or weapon selection is shown (no shots then).
void weapon_update(float dt, float now, bool menu_open);
// One shot of the local player: every pellet, then recoil, sound and casing.
void weapon_shoot(float now);
// Starts a reload (the reload key): sound and PacketWeaponReload; nothing when it cannot add a round.
void weapon_reload(float now);
// The primary button while the shotgun reloads: keeps the shells loaded so far.
void weapon_reload_abort();
// Adds the weapon's random spread to the direction d in place (draws six ms_rand values).
void weapon_spread(const Player* p, Vec3f* d);
// The primary button pressed with the gun: aborts a shotgun reload, and clicks empty
// (the sound; the caller shows "RELOAD") when the magazine is empty. True when it clicked.
bool weapon_empty_click(Player* p, float now);

// Recoil of one shot: pitch up v and yaw h (radians) for the clock, keys and stance.
struct WeaponRecoil {
    float v, h;
};
WeaponRecoil weapon_recoil(const WeaponInfo& w, float now, uint8_t keys, bool airborne, bool aiming);

// Another player's shot, when he holds the gun with the primary bit set and the
// shot delay has passed: sound, one ray, tracer, casing and the hit's effects (no packets).
void weapon_remote_shot(Player* p, int id, float now);

// Seconds the crosshair's hit marker shows.
constexpr float WEAPON_HIT_MARK_TIME = 0.3f;
// Notes a hit of the local player's shot or stroke on a player, of PacketHit type
// (1 head), at now: game_conn's hit mark.
void weapon_mark_hit(uint8_t type, float now);

// PacketHit type of a ray's part bits: head 1, else torso 0, legs 3, arms 2, else 255.
uint8_t weapon_hit_type(uint8_t parts);
// Height above the target's eye where the blood of a hit of that type shows.
float weapon_blood_height(uint8_t type);

// What the view model's kick and the scope need of the local gun.
struct WeaponTiming {
    float last_shot; // window_time of the last local shot
    float delay;     // shot delay of the held weapon, seconds; 0 for an unknown one
    int magazine;    // rounds left
};
WeaponTiming weapon_timing();
