#pragma once
// The rules of the game that every actor goes through: clients' packets, grenades
// and server-side bots alike. Weapons and damage, life, death and respawn, reloads
// and restocks, hits, block actions and lines with their checks and per-player rates.
// Everything applied is also told to the clients (through SvGame::out); a refusal
// changes nothing and returns its reason, which the caller prints.

#include "sim/weapon_table.h"
#include "sv_game.h"

constexpr uint8_t SV_HIT_TORSO = 0, SV_HIT_HEAD = 1, SV_HIT_ARMS = 2, SV_HIT_LEGS = 3, SV_HIT_MELEE = 4;
constexpr uint8_t SV_KILL_WEAPON = 0, SV_KILL_HEADSHOT = 1, SV_KILL_MELEE = 2, SV_KILL_GRENADE = 3, SV_KILL_FALL = 4,
                  SV_KILL_TEAM_CHANGE = 5, SV_KILL_WEAPON_CHANGE = 6;
constexpr int SV_DAMAGE_MELEE = 50;                             // a spade stroke at a player, whatever the weapon
constexpr int SV_SPADE_BLOCK_DAMAGE = 50;                       // a spade stroke at a block
constexpr int SV_BLOCKS = 50, SV_GRENADES = 3, SV_HEALTH = 100; // after a spawn or restock
constexpr double SV_RESTOCK_PERIOD = 15;                        // seconds between two restocks at the tent
constexpr float SV_MOVE_SPEED = 15;                             // blocks a second a report may cover (a sprint is 10.4)
constexpr float SV_MOVE_SLACK = 3;                              // seconds of that speed saved up
constexpr float SV_MOVE_REPORTS = 4;   // position reports a second (a client sends one), 8 at once
constexpr double SV_MOVE_SETTLE = 1.5; // seconds after a spawn or put in which refused reports are not printed

// Health one pellet (or spade stroke, hit type 4) of weapon takes; 0 for an unknown weapon or hit type.
int sv_rules_damage(uint8_t weapon, uint8_t hit_type);

// --- Life and death ---
// (Re)spawns a joined player at a spawn point of its team, full of health, blocks,
// grenades and rounds, and tells everyone (PacketCreatePlayer).
void sv_rules_spawn(SvGame* g, int slot, double now);
// Takes amount of health from victim, which must be active. Below 1 it dies: killer
// (the victim itself for a suicide) is credited and kill_type is announced. Otherwise
// the victim learns its health with source as the direction (PacketSetHp). Grenades
// call it with kill type 3, bots' shots through sv_rules_hit. True when it killed.
bool sv_rules_hurt(SvGame* g, int victim, int amount, int killer, uint8_t kill_type, PacketVec3 source, double now);
// Whether victim is within the spawn protection (options.spawn_protection) of its
// spawn; the first time in a life everyone is told in the chat.
bool sv_rules_protected(SvGame* g, int victim, double now);
// Kills victim at once: PacketKillAction to everyone, a point to killer unless it is the
// victim, the intel it carried falls, and the respawn follows after the server's delay.
void sv_rules_kill(SvGame* g, int victim, int killer, uint8_t kill_type, double now);
// Health, blocks, grenades and rounds back to full, any reload cancelled, PacketRestock
// to the player. At the tent (own base, or a territory of the own team) once a period.
void sv_rules_restock(SvGame* g, int slot, double now);

// --- Acts of a player: checked, applied and announced; null when done, else why not ---
// A pellet of the shooter's gun (hit type 0..3) or a spade stroke (4) hit target.
// Checks: both playing, other teams, the right tool, reach, and the shooter's rate
// (one weapon's shots per second, a stroke per 0.2 s, with a second of slack).
const char* sv_rules_hit(SvGame* g, int shooter, int target, uint8_t hit_type, double now);
// A server-side shooter (a bot) fires one shot: it must hold the gun, not be reloading,
// have a round and wait the weapon's delay. Takes the round; the hits of its pellets
// then go through sv_rules_hit. Clients count their own rounds.
const char* sv_rules_fire(SvGame* g, int slot, double now);
// A reload starts with `magazine` rounds (a client's claim, never more than the server
// counts). Others hear it at once; the player gets the counts after the reload when it
// ends (2.5 s, or 0.5 s a shell). Nothing to load, or no reserve, answers the counts now.
const char* sv_rules_reload(SvGame* g, int slot, int magazine, double now);
// The primary button pressed during a shell-by-shell reload stops it after the shells
// loaded so far, as the clients do. No packet.
void sv_rules_reload_abort(SvGame* g, int slot, double now);
// Block action 0..2 by slot: build (block tool, a block left, an empty voxel in reach),
// destroy (spade in reach, or gun within a shot's range; a spade dig gives a block back),
// destroy three (spade). Rates: builds 2 a second, digs at the tool's block damage per
// second, three-block digs one a second. Action 3 is the server's own (grenades).
const char* sv_rules_block_action(SvGame* g, int slot, uint8_t action, PacketBlock block, double now);
// A block line from start to end: block tool, both ends in reach and above the two
// bottom layers, as many blocks left as the line has, and the build rate.
const char* sv_rules_block_line(SvGame* g, int slot, PacketBlock start, PacketBlock end, double now);
// A position report of an alive player in a team: at most SV_MOVE_REPORTS a second,
// and no farther from the last one than the movement step can go since (horizontal
// and upward blocks at SV_MOVE_SPEED, with SV_MOVE_SLACK seconds of it saved for
// reports that lag and then come together; falling is free). Moves the player.
const char* sv_rules_move(SvGame* g, int slot, PacketVec3 to, double now);
// A grenade thrown: one of the thrower's grenades is used; refused when none is left.
const char* sv_rules_throw(SvGame* g, int slot, double now);

// --- Timers, run by sv_game_tick for every connected slot ---
// Ends reloads whose time is up, and restocks an active player standing at its tent.
void sv_rules_combat_tick(SvGame* g, int slot, double now);

// A token bucket: `burst` tokens at most, refilled at `per_second`. Takes cost when
// there is enough and returns true; else takes nothing.
bool sv_rules_rate(SvRate* r, float per_second, float burst, float cost, double now);

// A spawn point for team (255: spectator) on top of the ground of its area.
PacketVec3 sv_rules_spawn_point(SvGame* g, uint8_t team);
// Where a grenade thrown from p with velocity v (blocks per 1/32 s) lies after fuse seconds,
// bouncing as the clients fly it.
PacketVec3 sv_rules_grenade_flight(const SvMap* map, PacketVec3 p, PacketVec3 v, float fuse);
