#pragma once
// The timed and positional rules of the game: spawn points, grenade flight and
// blasts, the intel, territory captures, bots and new rounds (run by sv_game_tick).

#include "sv_game.h"

// A spawn point for team (255: spectator) on top of the ground of its area.
PacketVec3 sv_rules_spawn_point(SvGame* g, uint8_t team);
// Where a grenade thrown from p with velocity v (blocks per 1/32 s) lies after fuse seconds,
// bouncing as the clients fly it.
PacketVec3 sv_rules_grenade_flight(const SvMap* map, PacketVec3 p, PacketVec3 v, float fuse);
