#pragma once
// What the game floor keeps for one map: the grenades and tracers in flight.
// Starting a map is assigning a fresh value; game_map_reset does that for this
// floor and the floors below (falling blocks, debris, damage marks).

#include <array>

#include "game/grenade.h"
#include "game/tracer.h"

struct GameMap {
    std::array<Grenade, GRENADE_MAX> grenades{};
    std::array<Tracer, TRACER_SLOTS> tracers{};
    int tracer_first_free = 0; // no tracer slot below this index is free
};
extern GameMap game_map;

// A fresh game_map, and the map state of the floors below (world_reset_map):
// nothing of the last map flies, falls or smokes on. At a map start, a local map
// and with every connection reset.
void game_map_reset();
