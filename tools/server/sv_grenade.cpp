// Grenade blasts on the practice server.
#include "sv_grenade.h"

#include <algorithm>
#include <cmath>

#include "sv_game_local.h"
#include "sv_log.h"
#include "sv_rules.h"
#include "world/map.h"

namespace {

// A wire coordinate's block; far values stay far (the points come from the flight).
int block_of(float v) { return v > -1e6f && v < 1e6f ? static_cast<int>(std::floor(v)) : 0; }

constexpr float SV_GRENADE_BODY = 1.0f; // wire z from the eye down to the body's middle

} // namespace

bool sv_grenade_line_of_sight(const SvMap* map, PacketVec3 from, PacketVec3 to) {
    Point points[64];
    const int n = map_cube_line(block_of(from.x), block_of(from.y), block_of(from.z), block_of(to.x), block_of(to.y),
                                block_of(to.z), points);
    for (int i = 1; i + 1 < n; i++)
        if (sv_map_get(map, points[i].x, points[i].y, points[i].z) != MAP_EMPTY)
            return false;
    return true;
}

int sv_grenade_damage(float d2) {
    if (!(d2 < SV_GRENADE_RADIUS * SV_GRENADE_RADIUS))
        return 0;
    return static_cast<int>(std::min(100.0f, 2000.0f / std::max(d2, 1.0f)));
}

void sv_grenade_explode(SvGame* g, const SvGrenade& n, double now) {
    const PacketBlock b = {block_of(n.position.x), block_of(n.position.y), block_of(n.position.z)};
    for (int z = b.z - 1; z <= b.z + 1; z++)
        for (int y = b.y - 1; y <= b.y + 1; y++)
            for (int x = b.x - 1; x <= b.x + 1; x++)
                if (z <= SV_BUILD_Z_MAX)
                    sv_game_clear(g, x, y, z);
    sv_game_broadcast(g, PacketBlockAction{n.owner, PACKET_BLOCK_GRENADE, b});
    sv_log("grenade of %d exploded at (%d,%d,%d)", n.owner, b.x, b.y, b.z);
    const SvPlayer& owner = g->players[n.owner];
    for (int i = 0; i < SV_SLOTS; i++) {
        SvPlayer& p = g->players[static_cast<size_t>(i)];
        // No harm to the thrower's team mates; the thrower himself is not spared.
        if (!sv_game_active(p) || (i != n.owner && owner.joined && p.team == owner.team))
            continue;
        const int amount = sv_grenade_damage(sv_game_distance2(p.position, n.position));
        if (amount <= 0)
            continue;
        // The eye or the middle of the body must be in the open from the blast.
        const PacketVec3 body = {p.position.x, p.position.y, p.position.z + SV_GRENADE_BODY};
        if (!sv_grenade_line_of_sight(&g->map, n.position, p.position) &&
            !sv_grenade_line_of_sight(&g->map, n.position, body))
            continue;
        sv_log("grenade of %d hurt %d by %d", n.owner, i, amount);
        sv_rules_hurt(g, i, amount, n.owner, SV_KILL_GRENADE, n.position, now);
    }
}
