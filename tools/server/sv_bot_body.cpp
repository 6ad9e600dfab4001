#include "sv_bot_body.h"

#include "game/player.h"
#include "world/map.h"

namespace {

// The movement step reads the voxel store through map_get: for the length of a step it
// looks at the server's map instead of whatever the process held there.
struct MapScope {
    uint32_t* saved;
    explicit MapScope(const SvMap* map) : saved(map_colors) {
        map_locks_init();
        map_colors = const_cast<uint32_t*>(map->colors.data());
    }
    ~MapScope() { map_colors = saved; }
};

Vec3f client_position(PacketVec3 w) { return {w.x, 63.0f - w.z, w.y}; }
PacketVec3 wire_position(Vec3f c) { return {c.x, c.z, 63.0f - c.y}; }
Vec3f client_direction(PacketVec3 w) { return {w.x, -w.z, w.y}; }
PacketVec3 wire_direction(Vec3f c) { return {c.x, c.z, -c.y}; }

} // namespace

void sv_bot_body_place(SvBotBody* b, PacketVec3 position) {
    SvBotBody fresh;
    fresh.position = position;
    fresh.orientation = b->orientation;
    *b = fresh;
}

unsigned sv_bot_body_step(SvBotBody* b, const SvMap* map, float dt, float now) {
    if (map->colors.size() != (size_t)map_size_x * map_size_y * map_size_z)
        return 0;
    MapScope scope(map);
    Player p = {};
    p.alive = 1;
    p.connected = 1;
    p.team = 0;
    p.position = p.eye = client_position(b->position);
    p.velocity = client_direction(b->velocity);
    p.orientation = p.orientation_smooth = client_direction(b->orientation);
    p.keys = b->keys;
    p.fire = b->fire;
    p.tool = b->tool;
    p.jump = b->jump;
    p.airborne = b->airborne;
    p.wade = b->wade;
    p.climb_time = b->climb_time;
    unsigned events = player_move_at(&p, dt, now);
    b->position = wire_position(p.position);
    b->velocity = wire_direction(p.velocity);
    b->jump = p.jump;
    b->airborne = p.airborne;
    b->wade = p.wade;
    b->climb_time = p.climb_time;
    return events;
}
