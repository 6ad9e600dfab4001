// A bot acts as a client would: its packets go through the server's own checks and
// rules (sv_game_receive), so bots can do nothing a player could not. Only the key and
// fire bits, which change several times a second, are relayed without the log line.
#include <algorithm>
#include <cmath>

#include "sim/player.h"
#include "sv_bot_local.h"
#include "sv_game_local.h"
#include "sv_rules.h"
#include "world/map.h"

namespace {

// Spread of rifle, SMG and shotgun, as the clients scatter their shots, and the kick of
// one shot: radians of pitch, and the factor of the side kick's yaw.
constexpr float SPREAD[PACKET_WEAPON_COUNT] = {0.006f, 0.012f, 0.024f};
constexpr float RECOIL_UP[PACKET_WEAPON_COUNT] = {0.05f, 0.0125f, 0.1f};
constexpr float RECOIL_SIDE[PACKET_WEAPON_COUNT] = {0.0001f, 0.00005f, 0.0002f};
constexpr float SHOT_RANGE = 128;

template <typename T>
void send(SvGame* g, int slot, const T& p, double now) {
    std::array<uint8_t, 256> buf;
    int n = packet_build(p, buf);
    if (n > 0)
        sv_game_receive(g, slot, std::span<const uint8_t>(buf.data(), static_cast<size_t>(n)), now);
}

// Where a ray from o along d (client frame, unit) enters the box centre c, half sizes h;
// < 0 when it misses.
float ray_box(const float o[3], const float d[3], const float c[3], const float h[3]) {
    float t0 = 0, t1 = SHOT_RANGE;
    for (int k = 0; k < 3; k++) {
        float lo = c[k] - h[k] - o[k], hi = c[k] + h[k] - o[k];
        if (std::fabs(d[k]) < 1e-9f) {
            if (lo > 0 || hi < 0)
                return -1;
            continue;
        }
        float a = lo / d[k], b = hi / d[k];
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1)
            return -1;
    }
    return t0;
}

// The nearest enemy part on the ray before any block: sets the hit type, returns the slot.
int trace(SvGame* g, int shooter, const float o[3], const float d[3], uint8_t* hit_type) {
    float end[3] = {o[0] + d[0] * SHOT_RANGE, o[1] + d[1] * SHOT_RANGE, o[2] + d[2] * SHOT_RANGE};
    float limit = SHOT_RANGE;
    sv_nav_ray(&sv_bots(g)->nav, o, end, &limit);
    const SvPlayer& s = g->players[static_cast<size_t>(shooter)];
    int best = -1;
    for (int i = 0; i < SV_SLOTS; i++) {
        const SvPlayer& p = g->players[static_cast<size_t>(i)];
        if (i == shooter || !sv_game_active(p) || p.team == s.team)
            continue;
        // The drawn figure about the eye point (client frame): legs, torso, head.
        const Vec3f at = packet_position_to_client(p.position);
        const float px = at.x, py = at.y, pz = at.z;
        struct Part {
            float y, half_y, half_w;
            uint8_t type;
        };
        static const Part parts[3] = {{1.15f, 0.3f, 0.3f, 1}, {0.4f, 0.45f, 0.4f, 0}, {-0.65f, 0.6f, 0.35f, 3}};
        for (const Part& part : parts) {
            float c[3] = {px, py + part.y, pz}, h[3] = {part.half_w, part.half_y, part.half_w};
            float t = ray_box(o, d, c, h);
            if (t >= 0 && t < limit) {
                limit = t;
                best = i;
                *hit_type = part.type;
            }
        }
    }
    return best;
}

} // namespace

void sv_bot_act_tool(SvGame* g, int slot, uint8_t tool, double now) {
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    SvBot& b = sv_bots(g)->bots[static_cast<size_t>(slot)];
    if (p.tool == tool)
        return;
    send(g, slot, PacketSetTool{static_cast<uint8_t>(slot), tool}, now);
    b.sent_tool = tool;
    b.body.tool = tool;
    b.tool_ready = now + 0.5; // as a client's tool, it works half a second after the switch
}

bool sv_bot_act_fire(SvGame* g, int slot, PacketVec3 dir, double now) {
    SvBots* bots = sv_bots(g);
    SvBot& b = bots->bots[static_cast<size_t>(slot)];
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    const WeaponInfo* w = weapon_table_get(p.weapon);
    // The rules count the rounds and keep the weapon's delay.
    if (!w || p.tool != SV_TOOL_GUN || now < b.tool_ready || sv_rules_fire(g, slot, now))
        return false;
    b.magazine = p.ammo;
    float o[3];
    sv_bot_camera(p, o);
    // The clients' spread: each component moves by (a - b) * spread / 16384, halved crouching.
    float s = SPREAD[p.weapon] * 0.00006103888f * ((b.body.keys & PLAYER_KEY_CROUCH) && p.weapon != 2 ? 0.5f : 1.0f);
    const Vec3f aim = packet_direction_to_client(dir);
    for (int k = 0; k < w->pellets; k++) {
        float d[3] = {aim.x, aim.y, aim.z};
        for (float& c : d)
            c += static_cast<float>(sv_bot_random_int(bots, 0, 32767) - sv_bot_random_int(bots, 0, 32767)) * s;
        float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (float& c : d)
            c /= len;
        uint8_t type = 0;
        int target = trace(g, slot, o, d, &type);
        if (target >= 0)
            send(g, slot, PacketHit{static_cast<uint8_t>(target), type}, now);
    }
    // The kick, as a client's view takes it: doubled walking or in the air, halved
    // crouching on the ground; the side kick swings with the clock.
    const int64_t ms = static_cast<int64_t>(now * 1000.0);
    float up = RECOIL_UP[p.weapon], side = (static_cast<float>(ms & 511) - 255.5f) * RECOIL_SIDE[p.weapon];
    if ((ms & 1023) <= 511)
        side = -side;
    float f =
        (b.body.keys & (PLAYER_KEY_FORWARD | PLAYER_KEY_BACKWARD | PLAYER_KEY_LEFT | PLAYER_KEY_RIGHT)) ? 2.0f : 1.0f;
    if (b.body.airborne)
        f *= 2.0f;
    else if (b.body.keys & PLAYER_KEY_CROUCH)
        f *= 0.5f;
    b.pitch = std::clamp(b.pitch + up * f, -1.5f, 1.5f);
    b.yaw += side * f;
    return true;
}

void sv_bot_act_stroke(SvGame* g, int slot, int target, double now) {
    send(g, slot, PacketHit{static_cast<uint8_t>(target), 4}, now);
}

void sv_bot_act_reload(SvGame* g, int slot, double now) {
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    const WeaponInfo* w = weapon_table_get(p.weapon);
    if (!w || p.reload_start >= 0 || p.reserve <= 0 || p.ammo >= w->magazine)
        return;
    send(g, slot,
         PacketWeaponReload{static_cast<uint8_t>(slot), static_cast<uint8_t>(p.ammo),
                            static_cast<uint8_t>(std::min(p.reserve, 255))},
         now);
}

void sv_bot_act_dig(SvGame* g, int slot, PacketBlock block, double now) {
    send(g, slot, PacketBlockAction{static_cast<uint8_t>(slot), PACKET_BLOCK_DESTROY3, block}, now);
}

bool sv_bot_act_line(SvGame* g, int slot, PacketBlock start, PacketBlock end, double now) {
    const SvPlayer& p = g->players[static_cast<size_t>(slot)];
    int n = map_cube_line(start.x, start.y, start.z, end.x, end.y, end.z, nullptr);
    if (n > p.blocks)
        return false;
    send(g, slot, PacketBlockLine{static_cast<uint8_t>(slot), start, end}, now);
    return true;
}

void sv_bot_act_grenade(SvGame* g, int slot, PacketVec3 velocity, double now) {
    const SvPlayer& p = g->players[static_cast<size_t>(slot)];
    if (p.grenades <= 0)
        return;
    PacketGrenade n = {static_cast<uint8_t>(slot), 2.5f, {p.position.x, p.position.y, p.position.z - 1.1f}, velocity};
    send(g, slot, n, now);
}
