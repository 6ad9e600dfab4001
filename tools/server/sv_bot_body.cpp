#include "sv_bot_body.h"

#include "game/player.h"
#include "world/map.h"

void sv_bot_body_place(SvBotBody* b, PacketVec3 position) {
    SvBotBody fresh;
    fresh.position = position;
    fresh.orientation = b->orientation;
    *b = fresh;
}

unsigned sv_bot_body_step(SvBotBody* b, const SvMap* map, float dt, float now) {
    if (map->colors.size() != (size_t)map_size_x * map_size_y * map_size_z)
        return 0;
    SvMapScope scope(map);
    Player p = {};
    p.alive = 1;
    p.connected = 1;
    p.team = 0;
    p.position = p.eye = packet_position_to_client(b->position);
    p.velocity = packet_direction_to_client(b->velocity);
    p.orientation = p.orientation_smooth = packet_direction_to_client(b->orientation);
    p.keys = b->keys;
    p.fire = b->fire;
    p.tool = b->tool;
    p.jump = b->jump;
    p.airborne = b->airborne;
    p.wade = b->wade;
    p.climb_time = b->climb_time;
    unsigned events = player_move_at(&p, dt, now);
    b->position = packet_position_to_wire(p.position);
    b->velocity = packet_direction_to_wire(p.velocity);
    b->jump = p.jump;
    b->airborne = p.airborne;
    b->wade = p.wade;
    b->climb_time = p.climb_time;
    return events;
}
