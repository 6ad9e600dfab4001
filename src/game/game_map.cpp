/*
 * Holds the single game_map and empties it between maps.
 */
#include "game/game_map.h"

#include "render/world.h"

GameMap game_map;

void game_map_reset() {
    game_map = {};
    world_reset_map();
}
