/*
 * Runs the game's own player movement for a bot without a client. Each call copies the bot's body
 * from the wire frame into a temporary Player, lets the game code act on it, and copies back what
 * that call may change. Without a usable map the crouch and step calls leave the body as it was.
 */
#include "sv_bot_body.h"

#include <cmath>

#include "sim/player.h"
#include "world/map.h"

void sv_bot_body_place(SvBotBody* b, PacketVec3 position) {
    // Only the view direction outlives a new life; keys, speed, jump and climb state return to
    // their defaults.
    SvBotBody fresh;
    fresh.position = position;
    fresh.orientation = b->orientation;
    *b = fresh;
}

namespace {

Player to_player(const SvBotBody* b) {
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
    return p;
}

} // namespace

void sv_bot_body_crouch(SvBotBody* b, const SvMap* map) {
    const bool crouched = (b->keys & PLAYER_KEY_CROUCH) != 0;
    if (b->crouch == crouched || !sv_map_usable(map))
        return;
    Player p = to_player(b);
    // When there is no room to stand, the key bit stays set, so it still differs from `crouch` and
    // the next call tries again.
    if (b->crouch)
        player_crouch(&p);
    else if (player_uncrouch(sv_map_view(map), &p))
        p.keys &= ~PLAYER_KEY_CROUCH;
    b->position = packet_position_to_wire(p.position);
    b->keys = p.keys;
}

int sv_bot_body_feet(const SvBotBody& b) {
    // Standing, the feet are 2.25 below the position; crouched, the body is 0.9 shorter.
    const float below = (b.keys & PLAYER_KEY_CROUCH) ? 2.25f - PLAYER_CROUCH_DROP : 2.25f;
    // The 0.05 absorbs small float errors: standing at z 60.72 gives 63.02 and so voxel 63, where
    // a bare 62.97 would give 62.
    return static_cast<int>(std::floor(b.position.z + below + 0.05f));
}

unsigned sv_bot_body_step(SvBotBody* b, const SvMap* map, float dt, float now) {
    if (!sv_map_usable(map))
        return 0;
    Player p = to_player(b);
    unsigned events = player_move_at(sv_map_view(map), &p, dt, now);
    b->position = packet_position_to_wire(p.position);
    b->velocity = packet_direction_to_wire(p.velocity);
    b->jump = p.jump;
    b->airborne = p.airborne;
    b->wade = p.wade;
    b->climb_time = p.climb_time;
    return events;
}
