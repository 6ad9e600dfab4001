#pragma once
// What the parts of the game rules share: sv_game.cpp (slots, connections,
// packets from clients), sv_rules.cpp (spawns, grenades, intel, territories,
// rounds) and sv_rules_combat.cpp (sv_rules.h). Not for other modules.

#include <array>

#include "sv_game.h"
#include "sv_log.h"
#include "sv_rules.h"

constexpr int SV_BUILD_Z_MAX = 61;   // wire z: nothing is built into the two bottom layers
constexpr int SV_DESTROY_Z_MAX = 62; // wire z: the bottom layer cannot be destroyed

// Queues packet p for slot `to` (or, with to < 0, every slot but `except`, of `team` if >= 0).
template <typename T>
void sv_game_queue(SvGame* g, const T& p, int to, int except = -1, int team = -1) {
    static std::array<uint8_t, 2 * SV_MAP_CHUNK> buf; // room for a whole map chunk and the id
    int n = packet_build(p, buf);
    if (n < 0) {
        sv_log("cannot encode %s", T::name);
        return;
    }
    SvOut o;
    o.to = to;
    o.except = except;
    o.team = team;
    o.bytes.assign(buf.begin(), buf.begin() + n);
    g->out.push_back(std::move(o));
}

// Queues packet p for every connected slot but except.
template <typename T>
void sv_game_broadcast(SvGame* g, const T& p, int except = -1) {
    sv_game_queue(g, p, -1, except);
}

// Joined, alive and in a team: may build, shoot and be hit.
bool sv_game_active(const SvPlayer& p);
float sv_game_distance2(PacketVec3 a, PacketVec3 b);
// Where an object stands on column (x, y): its centre on the highest solid voxel.
PacketVec3 sv_game_ground(const SvMap* map, int x, int y);
// The intel carried by slot falls where the carrier is.
void sv_game_drop_intel(SvGame* g, int slot);
// Empties a voxel and lets what it held up fall.
void sv_game_clear(SvGame* g, int x, int y, int z);

// Timed rules, run by sv_game_tick.
void sv_rules_intel(SvGame* g, int slot, double now);
void sv_rules_territories(SvGame* g, double dt, double now);
void sv_rules_restart(SvGame* g, double now);
