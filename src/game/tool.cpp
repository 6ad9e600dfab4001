/*
 * Decides which tool is held and what the spade and block lines do. A switch stamps the player's
 * gun fields, which keeps the gun from firing for a while. tool_spade turns held fire bits into
 * timed strokes: a ray from the player's eye picks the effects, while packets, map damage and
 * block counts are handled for the local player alone. Building passes tool_build_reach first and
 * spends the blocks kept in game_conn.
 */
#include "game/tool.h"

#include <algorithm>

#include "game/camera.h"
#include "game/effects.h"
#include "game/weapon.h"
#include "proto/packets.h"
#include "world/map.h"

namespace {

constexpr int BLOCKS_MAX = 50;
constexpr int DEBRIS_PER_HIT = 4;

// Compares addresses, so p must point into the players table; a copy would count as remote.
bool is_local(const Player* p) { return p == &players[game_conn.local_player_id]; }

PacketBlock wire_block(const int32_t b[3]) { return packet_block_to_wire({b[0], b[1], b[2]}); }

// The spade's ray from a player's eye, range 4.
Hit spade_hit(int id) {
    Hit hit;
    camera_hit_fromplayer(&hit, id, TOOL_SPADE_RANGE);
    return hit;
}

void spade_primary(Player* p, int id, float now) {
    const Hit hit = spade_hit(id);
    const bool local = is_local(p);
    if (hit.type == CAMERA_HIT_BLOCK) {
        const int x = static_cast<int>(hit.x), y = static_cast<int>(hit.y), z = static_cast<int>(hit.z);
        effects_sound(EFFECTS_HITGROUND, EFFECTS_WORLD, x + 0.5f, y + 0.5f, z + 0.5f);
        const uint32_t color = map_get(x, y, z);
        // The local test comes first so that a remote stroke adds no damage here. From 100 on the
        // block counts as destroyed and the digger gains one, capped: 50 + 1 stays 50.
        if (local && map_damage_at(x, y, z, TOOL_SPADE_DAMAGE, now) >= 100) {
            const int32_t b[3] = {x, y, z};
            effects_send_packet(PacketBlockAction{game_conn.local_player_id, PACKET_BLOCK_DESTROY, wire_block(b)});
            game_conn.local_player_blocks =
                static_cast<uint8_t>(std::min(BLOCKS_MAX, game_conn.local_player_blocks + 1));
        } else if (color != MAP_EMPTY) {
            effects_debris(color, hit.prev_x + 0.5f, hit.prev_y + 0.5f, hit.prev_z + 0.5f, DEBRIS_PER_HIT);
        }
    } else if (hit.type == CAMERA_HIT_PLAYER) {
        effects_sound(EFFECTS_WHACK, EFFECTS_WORLD, p->position.x, p->position.y, p->position.z, id);
        const Player& t = players[hit.player];
        effects_blood(t.eye.x, t.eye.y + weapon_blood_height(weapon_hit_type(hit.parts)), t.eye.z);
        if (local) {
            effects_send_packet(PacketHit{hit.player, TOOL_HIT_MELEE});
            weapon_mark_hit(TOOL_HIT_MELEE, now);
        }
    } else {
        effects_sound(EFFECTS_WOOSH, EFFECTS_WORLD, p->position.x, p->position.y, p->position.z, id);
    }
    // Stamped for a miss too, so swinging at air costs the same wait.
    p->spade_kind = 1;
    p->spade_stroke = 1;
    p->spade_time = now;
}

void spade_secondary(Player* p, int id, float now) {
    // The first press only winds up; the dig comes with the next stroke.
    if (p->spade_stroke == 1) {
        const Hit hit = spade_hit(id);
        if (hit.type == CAMERA_HIT_BLOCK) {
            const int32_t b[3] = {static_cast<int32_t>(hit.x), static_cast<int32_t>(hit.y),
                                  static_cast<int32_t>(hit.z)};
            effects_sound(EFFECTS_HITGROUND, EFFECTS_WORLD, b[0] + 0.5f, b[1] + 0.5f, b[2] + 0.5f);
            // Unlike the primary stroke, this touches neither the map damage nor the block count.
            if (is_local(p))
                effects_send_packet(PacketBlockAction{game_conn.local_player_id, PACKET_BLOCK_DESTROY3, wire_block(b)});
        } else {
            effects_sound(EFFECTS_WOOSH, EFFECTS_WORLD, p->position.x, p->position.y, p->position.z, id);
        }
    }
    p->spade_kind = 2;
    p->spade_stroke = 1;
    p->spade_time = now;
}

} // namespace

ToolStock tool_stock() {
    return {game_conn.local_player_blocks, game_conn.local_player_ammo + game_conn.local_player_ammo_reserve,
            game_conn.local_player_grenades};
}

void tool_switched(Player* p, float now) {
    effects_sound(EFFECTS_SWITCH, EFFECTS_LOCAL, 0.0f, 0.0f, 0.0f, game_conn.local_player_id);
    p->gun_block_time = now;
    p->gun_lower_time = now;
    p->gun_lowered = 1;
}

void tool_select(Player* p, uint8_t tool, float now) {
    if (tool > PLAYER_TOOL_GRENADE || p->tool == tool)
        return;
    p->tool = tool;
    tool_switched(p, now);
}

// Going down, the first tool with stock wins: from the spade with 0 blocks, 0 rounds and 2
// grenades the answer is the grenade. Going up from spade or grenade, the last choice is returned
// without a stock check, and tool_availability moves on from it if it is empty. The spade needs no
// stock, so it ends the downward chains.
uint8_t tool_wheel_target(uint8_t held, bool up, const ToolStock& s) {
    const bool block = s.blocks > 0, gun = s.rounds > 0, grenade = s.grenades > 0;
    switch (held) {
    case PLAYER_TOOL_SPADE:
        if (up)
            return grenade ? PLAYER_TOOL_GRENADE : PLAYER_TOOL_GUN;
        return block ? PLAYER_TOOL_BLOCK : gun ? PLAYER_TOOL_GUN : grenade ? PLAYER_TOOL_GRENADE : PLAYER_TOOL_SPADE;
    case PLAYER_TOOL_BLOCK:
        if (up)
            return PLAYER_TOOL_SPADE;
        return gun ? PLAYER_TOOL_GUN : grenade ? PLAYER_TOOL_GRENADE : PLAYER_TOOL_SPADE;
    case PLAYER_TOOL_GUN:
        if (up)
            return block ? PLAYER_TOOL_BLOCK : PLAYER_TOOL_SPADE;
        return grenade ? PLAYER_TOOL_GRENADE : PLAYER_TOOL_SPADE;
    case PLAYER_TOOL_GRENADE:
        if (up)
            return gun ? PLAYER_TOOL_GUN : PLAYER_TOOL_BLOCK;
        return PLAYER_TOOL_SPADE;
    default:
        return held;
    }
}

void tool_wheel(Player* p, float offset, float now) {
    if (offset == 0.0f)
        return;
    p->tool = tool_wheel_target(p->tool, offset > 0.0f, tool_stock());
    tool_switched(p, now);
}

bool tool_availability(Player* p, float now) {
    const ToolStock s = tool_stock();
    const uint8_t before = p->tool;
    // The order of the three tests lets one call fall all the way: with no grenades, rounds or
    // blocks left, a held grenade becomes gun, block and then spade in the same frame.
    if (p->tool == PLAYER_TOOL_GRENADE && s.grenades == 0)
        p->tool = PLAYER_TOOL_GUN;
    if (p->tool == PLAYER_TOOL_GUN && s.rounds == 0)
        p->tool = PLAYER_TOOL_BLOCK;
    if (p->tool == PLAYER_TOOL_BLOCK && s.blocks == 0)
        p->tool = PLAYER_TOOL_SPADE;
    if (p->tool == before)
        return false;
    p->gun_block_time = now;
    p->gun_lower_time = now;
    p->gun_lowered = 1;
    return true;
}

void tool_spade(Player* p, int id, float now) {
    const bool primary = p->fire & PLAYER_FIRE_PRIMARY, secondary = p->fire & PLAYER_FIRE_SECONDARY;
    // Release ends the stroke. After a dig the time is cleared while the kind stays 2, so the next
    // press need not wait out TOOL_SPADE_DIG; it winds up again because the stroke is 0.
    if (!primary && !secondary) {
        p->spade_stroke = 0;
        if (p->spade_kind == 1)
            p->spade_kind = 0;
        else if (p->spade_kind == 2)
            p->spade_time = 0.0f;
        return;
    }
    if (!p->alive || p->tool != PLAYER_TOOL_SPADE || now - p->tool_time < TOOL_USE_DELAY)
        return;
    // With both buttons held the dig cannot run: when the 0.2 s test fails, the 1 s test fails as
    // well.
    if (primary && now - p->spade_time > TOOL_SPADE_CHOP)
        spade_primary(p, id, now);
    else if (secondary && now - p->spade_time > TOOL_SPADE_DIG)
        spade_secondary(p, id, now);
}

bool tool_build_reach(const BlockHit* b, float cx, float cy, float cz) {
    if (!b || b->y <= 1)
        return false;
    const float dx = cx - b->x, dy = cy - b->y, dz = cz - b->z;
    // Measured to the block's coordinates, not its centre, and the limit is exclusive: offsets of
    // 3, 4 and 0 give 25 and are refused.
    return dx * dx + dy * dy + dz * dz < TOOL_REACH_SQ;
}

bool tool_build_allowed(const BlockHit* b, float cx, float cy, float cz) {
    if (!tool_build_reach(b, cx, cy, cz))
        return false;
    const int x = static_cast<int>(cx), y = static_cast<int>(cy), z = static_cast<int>(cz);
    // With the camera at height 10.6, y is 10, so blocks 10 and 9 of its own column are refused.
    return !(b->x == x && b->z == z && (b->y == y || b->y == y - 1));
}

int tool_line_count(const int32_t start[3], const int32_t end[3]) {
    const PacketBlock s = wire_block(start), e = wire_block(end);
    return map_cube_line(s.x, s.y, s.z, e.x, e.y, e.z, nullptr);
}

bool tool_line_finish(Player* p, const int32_t start[3], const BlockHit* b, float cx, float cy, float cz, float now) {
    if (!tool_build_reach(b, cx, cy, cz))
        return false;
    const int32_t end[3] = {b->x, b->y, b->z};
    const int count = tool_line_count(start, end);
    bool sent = false;
    // All or nothing: 5 blocks left for a line of 6 sends nothing. The test also keeps the
    // subtraction from wrapping below zero.
    if (game_conn.local_player_blocks >= count) {
        effects_send_packet(PacketBlockLine{game_conn.local_player_id, wire_block(start), wire_block(end)});
        game_conn.local_player_blocks = static_cast<uint8_t>(game_conn.local_player_blocks - count);
        sent = true;
    }
    p->tool_time = now;
    return sent;
}
