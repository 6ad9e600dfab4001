#include "sv_rules.h"

#include <algorithm>
#include <cmath>

#include "sim/grenade_flight.h"
#include "sv_game_local.h"
#include "world/map.h"

namespace {

// Spawn areas in wire x and y: the first team in the west, the second in the east.
struct SpawnArea {
    int x0, x1, y0, y1;
};
constexpr SpawnArea SPAWN_AREAS[2] = {{16, 112, 128, 384}, {400, 496, 128, 384}};

} // namespace

const char* sv_rules_move(SvGame* g, int slot, PacketVec3 to, double now) {
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    if (!sv_rules_rate(&p.rate_position, SV_MOVE_REPORTS, 2 * SV_MOVE_REPORTS, 1, now))
        return "too many";
    float dx = to.x - p.position.x, dy = to.y - p.position.y;
    float cost = std::sqrt(dx * dx + dy * dy) + std::max(0.0f, p.position.z - to.z); // z grows downward
    if (!sv_rules_rate(&p.rate_move, SV_MOVE_SPEED, SV_MOVE_SPEED * SV_MOVE_SLACK, cost, now))
        return "too far";
    p.position = to;
    return nullptr;
}

void sv_rules_intel(SvGame* g, int slot, double now) {
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    PacketCtfState& ctf = g->state.ctf;
    int own = p.team, enemy = 1 - p.team;
    auto near = [&](PacketVec3 at) {
        float dx = p.position.x - at.x, dy = p.position.y - at.y;
        return dx * dx + dy * dy <= SV_INTEL_REACH * SV_INTEL_REACH && std::fabs(p.position.z - at.z) < 4;
    };
    if (!(ctf.intel_flags & (1 << enemy)) && near(ctf.intel[enemy].position)) {
        ctf.intel_flags |= static_cast<uint8_t>(1 << enemy);
        ctf.intel[enemy].carrier = static_cast<uint8_t>(slot);
        sv_game_broadcast(g, PacketIntelPickup{static_cast<uint8_t>(slot)});
        sv_log("intel of team %d picked up by %d", enemy, slot);
    }
    if (!near(ctf.base[own]))
        return;
    if ((ctf.intel_flags & (1 << enemy)) && ctf.intel[enemy].carrier == slot) {
        ctf.score[own]++;
        bool winning = ctf.score[own] >= ctf.capture_limit;
        sv_game_broadcast(g, PacketIntelCapture{static_cast<uint8_t>(slot), static_cast<uint8_t>(winning)});
        p.kills += 10;
        ctf.intel_flags &= static_cast<uint8_t>(~(1 << enemy));
        ctf.intel[enemy].position = g->intel_home[enemy];
        sv_game_broadcast(
            g, PacketMoveObject{static_cast<uint8_t>(enemy), static_cast<uint8_t>(enemy), g->intel_home[enemy]});
        sv_log("intel of team %d captured by %d, score %d:%d", enemy, slot, ctf.score[0], ctf.score[1]);
        if (winning && g->restart_at < 0)
            g->restart_at = now + SV_RESTART_DELAY;
    }
}

// A new round on the same map: scores, intel and territories as at start-up, and
// every client gets the map again and joins anew. Bots stay in the game.
void sv_rules_restart(SvGame* g, double now) {
    g->restart_at = -1;
    g->grenades.clear();
    for (SvCapture& c : g->captures)
        c = SvCapture{};
    std::mt19937 rng = g->rng;
    sv_game_init(g, g->options);
    g->rng = rng;
    std::vector<int> humans;
    for (int s = 0; s < SV_SLOTS; s++) {
        SvPlayer& p = g->players[static_cast<size_t>(s)];
        if (p.connected && !p.bot) {
            humans.push_back(s);
            p.joined_before = p.joined_before || p.joined;
            p.joined = false; // so that no client hears of another before it joins again
        }
    }
    for (int s : humans) {
        SvPlayer old = g->players[static_cast<size_t>(s)];
        sv_game_connect(g, s, old.version, now);
        SvPlayer& p = g->players[static_cast<size_t>(s)];
        // Timers of the connection go on.
        p.connected_at = old.connected_at;
        p.kicked = old.kicked;
        p.script_next = old.script_next;
        p.joined_before = old.joined_before;
    }
    sv_log("new round");
}

void sv_rules_territories(SvGame* g, double dt, double now) {
    PacketTcState& tc = g->state.tc;
    for (int i = 0; i < tc.territory_count && i < PACKET_TERRITORY_MAX; i++) {
        PacketTerritory& t = tc.territory[i];
        SvCapture& c = g->captures[i];
        int near[2] = {0, 0};
        int first[2] = {0, 0}; // the lowest slot of each team near it: the capturer named
        for (int s = SV_SLOTS - 1; s >= 0; s--) {
            const SvPlayer& p = g->players[static_cast<size_t>(s)];
            if (sv_game_active(p) &&
                sv_game_distance2(p.position, t.position) < SV_TERRITORY_REACH * SV_TERRITORY_REACH) {
                near[p.team]++;
                first[p.team] = s;
            }
        }
        // Only an uncontested team that does not own it takes a territory.
        int attacker = -1;
        for (int team = 0; team < 2; team++)
            if (near[team] > 0 && near[1 - team] == 0 && t.team != team)
                attacker = team;
        int rate = attacker < 0 ? 0 : std::min(near[attacker], 127);
        if (attacker >= 0 && attacker != c.team) {
            c.team = attacker;
            c.progress = 0;
            c.rate = 0; // so the new team's bar goes out even at the old rate
        }
        c.progress = std::min(1.0f, c.progress + static_cast<float>(rate * 0.05 * dt));
        if (c.team >= 0 && c.progress >= 1) {
            t.team = static_cast<uint8_t>(c.team);
            c = SvCapture{};
            bool winning = true;
            for (int k = 0; k < tc.territory_count && k < PACKET_TERRITORY_MAX; k++)
                winning = winning && tc.territory[k].team == t.team;
            // The 4-byte form of real servers, with the capturer.
            sv_game_broadcast(g, PacketTerritoryCapture{static_cast<uint8_t>(i), static_cast<uint8_t>(winning), t.team,
                                                        true, static_cast<uint8_t>(first[t.team])});
            sv_log("territory %d captured by team %d%s", i, t.team, winning ? ", game won" : "");
            if (winning && g->restart_at < 0)
                g->restart_at = now + SV_RESTART_DELAY;
            continue;
        }
        if (c.team >= 0 && rate != c.rate) {
            c.rate = rate;
            sv_game_broadcast(g, PacketProgressBar{static_cast<uint8_t>(i), static_cast<uint8_t>(c.team),
                                                   static_cast<int8_t>(rate), c.progress});
        }
    }
}

PacketVec3 sv_rules_spawn_point(SvGame* g, uint8_t team) {
    if (team > 1) {
        int top = sv_map_top(&g->map, 256, 256);
        return {256.5f, 256.5f, static_cast<float>(std::max(top - 10, 0))};
    }
    const SpawnArea& a = SPAWN_AREAS[team];
    int x = a.x0, y = a.y0, top = 64;
    // Prefer dry land: the two bottom layers are water in most maps.
    for (int tries = 0; tries < 64; tries++) {
        x = std::uniform_int_distribution<int>(a.x0, a.x1 - 1)(g->rng);
        y = std::uniform_int_distribution<int>(a.y0, a.y1 - 1)(g->rng);
        top = sv_map_top(&g->map, x, y);
        if (top < 62)
            break;
    }
    // The eye 2.4 blocks above the ground puts the feet (eye + 2.25) just on it.
    return {x + 0.5f, y + 0.5f, std::min(top, 64) - 2.4f};
}

PacketVec3 sv_rules_grenade_flight(const SvMap* map, PacketVec3 p, PacketVec3 v, float fuse) {
    if (!sv_map_usable(map))
        return p;
    const float dt = 1.0f / 60;
    for (float t = 0; t < fuse; t += dt)
        grenade_flight_step(sv_map_view(map), &p, &v, dt);
    return p;
}
