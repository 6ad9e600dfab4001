// The bots' lives: joining and names, teams, the objective of the mode, following a
// planned path with its digs and bridges, getting unstuck, the keys and view that
// drive the game's movement step, and what the clients are told of it.
#include "sv_bot.h"

#include <algorithm>
#include <cmath>

#include "sim/player.h"
#include "sv_bot_local.h"
#include "sv_game_local.h"
#include "sv_log.h"
#include "sv_rules.h"

namespace {

constexpr int MAX_STEPS = 12;          // steps one tick catches up at most (a stalled server skips time)
constexpr double PLAN_PERIOD = 0.5;    // seconds between two plans of one bot
constexpr double STUCK_AFTER = 1.0;    // seconds without getting closer to the waypoint
constexpr size_t SKIP_AHEAD = 10;      // waypoints ahead in which a body that overshot finds itself
constexpr float SKIP_NEAR = 0.9f;      // blocks from a later waypoint that count as there
constexpr float JUMP_LEAD = 0.3f;      // seconds of running between a jump and the face it climbs
constexpr int FIELD_BUDGET = 4000;     // places of a planner's walking field built per step
constexpr float LOOK_TURN = 1.2f;      // radians a second of a standing bot looking about
constexpr float COVER_HEALTH = 35;     // below this a bot under fire looks for cover
constexpr int GRENADE_GROUP = 2;       // enemies close together that are worth a grenade
constexpr double BALANCE_PERIOD = 1.0; // seconds between two looks at the team sizes
constexpr float KNEEL_RANGE = 15;      // blocks beyond which a bot holding ground may kneel to shoot

const SvBotSkill SKILLS[SV_BOT_SKILLS] = {
    // reaction, turn rate, aim error, field, range
    {0.85f, 1.9f, 0.13f, 0.5f, 70},
    {0.6f, 3.2f, 0.085f, 0.34f, 90},
    {0.4f, 4.9f, 0.05f, 0.17f, 110},
    {0.25f, 7.0f, 0.028f, 0.0f, 128},
};

// Read as names, distinct: the n-th bot of a seed takes a stride through the list.
const char* const NAMES[64] = {
    "Ada",    "Bram",  "Cora",   "Dario", "Edda",   "Finn",   "Greta", "Hugo",  "Ines",  "Jonas", "Kira",
    "Lev",    "Mara",  "Nils",   "Olga",  "Piet",   "Quinn",  "Rosa",  "Sven",  "Tilda", "Udo",   "Vera",
    "Wim",    "Xenia", "Yara",   "Zeno",  "Alba",   "Boris",  "Clara", "Dino",  "Elsa",  "Fritz", "Gina",
    "Henrik", "Ilse",  "Jasper", "Katja", "Lars",   "Milla",  "Noah",  "Oskar", "Paula", "Rune",  "Selma",
    "Theo",   "Ulla",  "Viggo",  "Wanda", "Axel",   "Bea",    "Cyril", "Dagny", "Emil",  "Frida", "Gustav",
    "Hedda",  "Ivo",   "Juna",   "Knut",  "Linnea", "Magnus", "Nora",  "Orla",  "Pavel",
};

int feet_of(const SvBotBody& body) { return sv_bot_body_feet(body); }

int team_size(const SvGame* g, int team) {
    int n = 0;
    for (const SvPlayer& p : g->players)
        n += p.connected && p.joined && p.team == team;
    return n;
}

// The objective of the mode for this bot: where it wants to be.
PacketVec3 objective(SvGame* g, int slot, double now) {
    SvBots* bots = sv_bots(g);
    SvBot& b = bots->bots[static_cast<size_t>(slot)];
    const SvPlayer& p = g->players[static_cast<size_t>(slot)];
    const int own = p.team, enemy = 1 - p.team;
    auto wander = [&](PacketVec3 centre, float radius) {
        if (now >= b.goal_until || b.goal_x < 0 ||
            std::hypot(b.goal_x + 0.5f - centre.x, b.goal_y + 0.5f - centre.y) > radius + 2) {
            b.goal_until = now + 6 + 6 * sv_bot_random(bots);
            float a = sv_bot_random(bots) * 2 * SV_BOT_PI, r = radius * sv_bot_random(bots);
            return PacketVec3{centre.x + std::cos(a) * r, centre.y + std::sin(a) * r, centre.z};
        }
        return PacketVec3{b.goal_x + 0.5f, b.goal_y + 0.5f, centre.z};
    };
    if (g->state.mode == PACKET_MODE_CTF) {
        const PacketCtfState& ctf = g->state.ctf;
        bool enemy_taken = ctf.intel_flags & (1 << enemy), own_taken = ctf.intel_flags & (1 << own);
        if (enemy_taken && ctf.intel[enemy].carrier == slot)
            return ctf.base[own];
        if (own_taken && g->players[ctf.intel[own].carrier].connected &&
            (b.role == SvBotRole::DEFEND || std::sqrt(sv_game_distance2(p.position, ctf.intel[own].position)) < 60))
            return g->players[ctf.intel[own].carrier].position;
        if (b.role == SvBotRole::ATTACK) {
            if (!enemy_taken)
                return ctf.intel[enemy].position;
            return wander(g->players[ctf.intel[enemy].carrier].position, 6); // escort the carrier
        }
        return wander(g->intel_home[own], 14);
    }
    if (g->state.mode == PACKET_MODE_TC) {
        const PacketTcState& tc = g->state.tc;
        int best = -1;
        float best_d = 1e9f;
        for (int i = 0; i < tc.territory_count && i < PACKET_TERRITORY_MAX; i++) {
            const SvCapture& c = g->captures[i];
            bool ours = tc.territory[i].team == own;
            bool threatened = ours && c.team == enemy && c.rate > 0;
            if (ours && !threatened)
                continue;
            // Spread out: every bot has its own taste for the posts.
            float d = std::sqrt(sv_game_distance2(p.position, tc.territory[i].position)) +
                      static_cast<float>((slot * 37 + i * 11) % 5) * 12.0f - (threatened ? 30.0f : 0.0f);
            if (d < best_d) {
                best_d = d;
                best = i;
            }
        }
        if (best >= 0)
            return wander(tc.territory[best].position, 6);
        return wander(tc.territory[own == 0 ? 2 : 5].position, 10);
    }
    return wander(p.position, 20);
}

void plan(SvGame* g, int slot, PacketVec3 goal, double now) {
    SvBots* bots = sv_bots(g);
    SvBot& b = bots->bots[static_cast<size_t>(slot)];
    b.plan_at = now;
    b.want_plan = false;
    bots->plans++;
    int gx = std::clamp(static_cast<int>(goal.x), 0, SV_NAV_SIZE - 1),
        gy = std::clamp(static_cast<int>(goal.y), 0, SV_NAV_SIZE - 1);
    b.goal_x = gx;
    b.goal_y = gy;
    int x = std::clamp(static_cast<int>(b.body.position.x), 0, SV_NAV_SIZE - 1),
        y = std::clamp(static_cast<int>(b.body.position.y), 0, 511);
    // Digging is for a bot that keeps getting stuck, or found no walking way: none at all,
    // or none on from the end of a way that went as far as the search looked.
    bool dig = b.stuck >= 2 || (b.partial && (b.no_way || b.next >= b.path.size()));
    b.path = sv_nav_plan(&bots->nav, x, y, feet_of(b.body), gx, gy, dig, b.blocks);
    // Short of the goal: walk there, and plan again from the end or in a while.
    b.partial = bots->nav.partial;
    b.no_way = b.partial && !bots->nav.limited;
    if (b.partial)
        b.plan_at = now + 2;
    b.next = 0;
    b.best = 1e9f;
    b.progress_at = now;
}

void new_life(SvGame* g, int slot, double now) {
    SvBots* bots = sv_bots(g);
    SvBot& b = bots->bots[static_cast<size_t>(slot)];
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    b.alive = true;
    sv_bot_body_place(&b.body, p.position);
    b.yaw = std::atan2(p.orientation.y, p.orientation.x);
    b.pitch = 0;
    b.target = -1;
    b.hurt_by = -1;
    b.last_health = p.health;
    b.cover_until = -1;
    b.magazine = p.ammo;
    b.reserve = p.reserve;
    b.reload_done = -1;
    b.blocks = p.blocks;
    b.grenades = p.grenades;
    b.body.tool = p.tool;
    b.sent_tool = p.tool;
    b.tool_ready = now + 0.5;
    b.path.clear();
    b.want_plan = true;
    b.stuck = 0;
    b.goal_until = 0;
    b.next_grenade = now + 10;
    // Half of each team's bots go for the enemy intel, the others defend.
    int k = 0;
    for (int i = 0; i < slot; i++)
        k += g->players[static_cast<size_t>(i)].bot && g->players[static_cast<size_t>(i)].connected &&
             g->players[static_cast<size_t>(i)].team == p.team;
    b.role = k % 2 == 0 ? SvBotRole::ATTACK : SvBotRole::DEFEND;
}

// A waypoint reached: the next one is the way on, and whatever held the bot up is over.
void reach(SvBot& b, size_t next) {
    b.next = next;
    b.best = 1e9f;
    b.stuck = 0;
}

// Key bits that move along the world direction (dx, dy) with the view at yaw.
uint8_t keys_toward(float yaw, float dx, float dy) {
    if (dx * dx + dy * dy < 1e-6f)
        return 0;
    float a = sv_bot_wrap(std::atan2(dy, dx) - yaw);
    int sector = static_cast<int>(std::lround(a / (SV_BOT_PI / 4))); // -4 ... 4
    // Sector -4 (behind) ... 0 (ahead) ... 4 (behind); left is the yaw less a right angle.
    static const uint8_t KEYS[9] = {0x02, 0x02 | 0x04, 0x04, 0x01 | 0x04, 0x01, 0x01 | 0x08, 0x08, 0x02 | 0x08, 0x02};
    return KEYS[std::clamp(sector + 4, 0, 8)];
}

// The topmost solid voxel of wire z top ... feet - 1 of a column; -1 when all are open.
int first_solid(SvNav* nav, int x, int y, int top, int feet) {
    for (int z = std::max(top, 0); z <= feet - 1; z++)
        if (sv_nav_solid(nav, x, y, z))
            return z;
    return -1;
}

// A spot near the bot that the threat cannot see, for a hurt bot: out of its sight, or
// behind a low wall that hides a crouching body (*low set: crouch there).
PacketVec3 cover_spot(SvGame* g, int slot, int threat, bool* low) {
    SvBots* bots = sv_bots(g);
    const SvPlayer& p = g->players[static_cast<size_t>(slot)];
    float eye[3];
    sv_bot_camera(g->players[static_cast<size_t>(threat)], eye);
    for (int tries = 0; tries < 24; tries++) {
        float a = sv_bot_random(bots) * 2 * SV_BOT_PI, r = 4 + 12 * sv_bot_random(bots);
        int x = static_cast<int>(p.position.x + std::cos(a) * r), y = static_cast<int>(p.position.y + std::sin(a) * r);
        int feet = sv_nav_feet_near(&bots->nav, x, y, p.position.z + 2.25f);
        if (feet < 0 || std::abs(feet - (p.position.z + 2.25f)) > 4)
            continue;
        // The head of one standing there (2.25 above the feet, the head 1.15 above that),
        // then of one crouching, 0.9 lower.
        const Vec3f head = packet_position_to_client({x + 0.5f, y + 0.5f, feet - 2.25f});
        float spot[3] = {head.x, head.y + 1.15f, head.z};
        *low = false;
        if (sv_nav_ray(&bots->nav, eye, spot, nullptr))
            return {x + 0.5f, y + 0.5f, static_cast<float>(feet)};
        spot[1] -= PLAYER_CROUCH_DROP;
        *low = true;
        if (sv_nav_ray(&bots->nav, eye, spot, nullptr))
            return {x + 0.5f, y + 0.5f, static_cast<float>(feet)};
    }
    return {-1, -1, -1};
}

void tell(SvGame* g, int slot) {
    SvBot& b = sv_bots(g)->bots[static_cast<size_t>(slot)];
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    uint8_t keys = b.body.keys | (b.body.jump ? 0x10 : 0);
    if (keys != b.sent_keys) {
        b.sent_keys = keys;
        sv_game_broadcast(g, PacketInputData{static_cast<uint8_t>(slot), keys}, slot);
    }
    if (b.body.fire != b.sent_fire) {
        b.sent_fire = b.body.fire;
        sv_game_broadcast(g, PacketWeaponInput{static_cast<uint8_t>(slot), b.body.fire}, slot);
    }
    p.keys = keys;
    p.fire = b.body.fire;
}

// Tells the clients the keys and fire bits, then runs one movement step of the body.
void move(SvGame* g, int slot, double now) {
    SvBot& b = sv_bots(g)->bots[static_cast<size_t>(slot)];
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    sv_bot_body_crouch(&b.body, &g->map);
    tell(g, slot);
    sv_bot_body_step(&b.body, &g->map, static_cast<float>(SV_BOT_STEP), static_cast<float>(now));
    // The map edge is a wall to the body; nothing else may put it outside.
    b.body.position.x = std::clamp(b.body.position.x, 0.5f, 511.5f);
    b.body.position.y = std::clamp(b.body.position.y, 0.5f, 511.5f);
    p.position = b.body.position;
    p.orientation = b.body.orientation;
}

void step(SvGame* g, int slot, double now) {
    SvBots* bots = sv_bots(g);
    SvBot& b = bots->bots[static_cast<size_t>(slot)];
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    if (!p.alive || !sv_game_active(p)) {
        if (b.alive) {
            b.alive = false;
            b.body.keys = b.body.fire = 0;
            b.body.jump = b.body.crouch = false;
            b.target = -1;
            b.path.clear();
            tell(g, slot);
        }
        return;
    }
    if (!b.alive || sv_game_distance2(p.position, b.body.position) > 4)
        new_life(g, slot, now); // spawned, or put elsewhere by the game

    // Who hurt us: the enemy in sight that looks our way most squarely.
    if (p.health < b.last_health) {
        b.hurt_at = now;
        b.hurt_by = b.target;
        float best = 0.7f;
        for (int i = 0; i < SV_SLOTS && b.hurt_by < 0; i++) {
            const SvPlayer& e = g->players[static_cast<size_t>(i)];
            if (!sv_game_active(e) || e.team == p.team)
                continue;
            PacketVec3 d = {p.position.x - e.position.x, p.position.y - e.position.y, p.position.z - e.position.z};
            float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) + 1e-6f;
            float facing = (d.x * e.orientation.x + d.y * e.orientation.y + d.z * e.orientation.z) / len;
            if (facing > best) {
                best = facing;
                b.hurt_by = i;
            }
        }
    }
    b.last_health = p.health;
    // The rules count rounds, blocks and grenades; the bot reads them as a player reads the HUD.
    b.magazine = p.ammo;
    b.reserve = p.reserve;
    b.reload_done = p.reload_start >= 0 ? 1 : -1;
    b.blocks = p.blocks;
    b.grenades = p.grenades;
    if (g->options.bots_hold) {
        // A practice target: it stands where it is, looks nowhere new and never fires,
        // but still falls to the ground like any body.
        b.body.keys &= PLAYER_KEY_CROUCH;
        b.body.fire = 0;
        b.body.jump = b.body.crouch = false;
        move(g, slot, now);
        return;
    }

    PacketVec3 chase = {-1, -1, -1};
    bool fighting = sv_bot_fight(g, slot, now, &chase);
    // Hurt and under fire: cover first, a reload there.
    if (fighting && p.health < COVER_HEALTH && b.cover_until < now && b.target >= 0 && now - b.hurt_at < 1) {
        bool low = false;
        PacketVec3 spot = cover_spot(g, slot, b.target, &low);
        if (spot.x >= 0) {
            b.cover_until = now + 4;
            b.cover_low = low;
            plan(g, slot, spot, now);
        }
    }
    bool covering = b.cover_until >= now;
    if (!fighting && weapon_table_get(p.weapon) && b.magazine < weapon_table_get(p.weapon)->magazine / 2)
        sv_bot_act_reload(g, slot, now);
    if (!fighting && b.reload_done < 0 && now >= b.tool_ready && p.tool != SV_TOOL_GUN && b.stuck < 5 &&
        (b.path.empty() || b.next >= b.path.size() ||
         (b.path[b.next].move != SvNavMove::DIG && b.path[b.next].move != SvNavMove::BRIDGE)))
        sv_bot_act_tool(g, slot, SV_TOOL_GUN, now);

    // A grenade at a group of enemies close together, now and then.
    if (fighting && b.target >= 0 && b.grenades > 0 && now >= b.next_grenade && now - b.target_seen < 0.2) {
        const SvPlayer& t = g->players[static_cast<size_t>(b.target)];
        float d = std::sqrt(sv_game_distance2(p.position, t.position));
        int group = 0;
        for (const SvPlayer& e : g->players)
            group += sv_game_active(e) && e.team == t.team && sv_game_distance2(e.position, t.position) < 25;
        if (group >= GRENADE_GROUP && d > 12 && d < 30) {
            // A lob: the horizontal speed covers the distance in the fuse; gravity adds one
            // unit of speed a second, so the rise is what 16 fuse^2 blocks of fall leave.
            float fuse = 2.5f, s = 32 * fuse;
            PacketVec3 v = {(t.position.x - p.position.x) / s, (t.position.y - p.position.y) / s,
                            ((t.position.z - p.position.z) - 16 * fuse * fuse) / s};
            sv_bot_act_grenade(g, slot, v, now);
            b.next_grenade = now + 12;
        }
    }

    // Where to walk: the chase point in the open, else the objective along a path.
    PacketVec3 goal = covering ? PacketVec3{b.goal_x + 0.5f, b.goal_y + 0.5f, 0} : objective(g, slot, now);
    if (!covering && chase.x >= 0)
        goal = chase;
    // Gunfire draws the attackers, and defenders when it is near what they defend.
    bool carrying = g->state.mode == PACKET_MODE_CTF && (g->state.ctf.intel_flags & (1 << (1 - p.team))) &&
                    g->state.ctf.intel[1 - p.team].carrier == slot;
    if (!covering && chase.x < 0 && !carrying && now - b.heard_at < 4 &&
        (b.role == SvBotRole::ATTACK || sv_game_distance2(b.heard, goal) < 40 * 40))
        goal = b.heard;
    // So does an enemy a teammate called out nearby.
    else if (!covering && chase.x < 0 && !carrying && p.team < 2 && now - bots->spotted_at[p.team] < 3 &&
             sv_game_distance2(bots->spotted[p.team], p.position) < 70 * 70 &&
             (b.role == SvBotRole::ATTACK || sv_game_distance2(bots->spotted[p.team], goal) < 40 * 40))
        goal = bots->spotted[p.team];
    bool goal_moved = std::hypot(goal.x - (b.goal_x + 0.5f), goal.y - (b.goal_y + 0.5f)) > 4;
    // A way short of the goal is planned again in a while (plan() holds it off), from
    // further on and maybe with the goal's walking field ready by then.
    if ((b.want_plan || goal_moved || b.partial ||
         (b.next >= b.path.size() && std::hypot(goal.x - p.position.x, goal.y - p.position.y) > 2)) &&
        now - b.plan_at >= PLAN_PERIOD && bots->plans < 1)
        plan(g, slot, goal, now);

    float mx = 0, my = 0; // wished horizontal move
    bool jump = false, sprint = false;
    uint8_t want_tool = 0xFF;
    PacketVec3& pos = b.body.position;
    if (b.next < b.path.size()) {
        const SvNavPoint& w = b.path[b.next];
        float tx = w.x + 0.5f, ty = w.y + 0.5f;
        float dist = std::hypot(tx - pos.x, ty - pos.y);
        int feet = feet_of(b.body);
        mx = tx - pos.x;
        my = ty - pos.y;
        // A dig up a ramp also opens the voxel over the head for the next step.
        int top = w.feet - (b.next > 0 && b.path[b.next - 1].feet > w.feet ? 4 : 3);
        int solid = w.move == SvNavMove::DIG ? first_solid(&bots->nav, w.x, w.y, top, w.feet) : -1;
        if (solid >= 0) {
            // Face the wall and dig one three-block stroke a second, from the top down.
            if (dist < 1.7f) {
                mx = my = 0;
                b.yaw = std::atan2(ty - pos.y, tx - pos.x);
                want_tool = SV_TOOL_SPADE;
                if (p.tool == SV_TOOL_SPADE && now >= b.tool_ready && now >= b.dig_at) {
                    b.dig_at = now + 1.0;
                    sv_bot_act_dig(g, slot, {w.x, w.y, std::min(solid + 1, w.feet - 2)}, now);
                }
            }
        } else if (w.move == SvNavMove::BRIDGE && b.next > 0) {
            const SvNavPoint& from = b.path[b.next - 1];
            int sx = (w.x > from.x) - (w.x < from.x), sy = (w.y > from.y) - (w.y < from.y);
            if (!sv_nav_solid(&bots->nav, from.x + sx, from.y + sy, w.feet)) {
                float fx = from.x + 0.5f, fy = from.y + 0.5f;
                mx = fx - pos.x;
                my = fy - pos.y;
                if (std::hypot(mx, my) < 0.5f) {
                    mx = my = 0;
                    b.yaw = std::atan2(static_cast<float>(sy), static_cast<float>(sx));
                    want_tool = SV_TOOL_BLOCK;
                    if (p.tool == SV_TOOL_BLOCK && now >= b.tool_ready) {
                        PacketBlock s = {from.x + sx, from.y + sy, w.feet}, e = {w.x - sx, w.y - sy, w.feet};
                        if (!sv_bot_act_line(g, slot, s, e, now))
                            b.want_plan = true; // too few blocks: go around
                        b.tool_ready = now + 0.5;
                    }
                }
            }
        } else {
            // A jump up two blocks (or out of the water) leaves early enough for the feet to
            // be a block up when the body meets the face, so that it climbs on instead of
            // stopping dead against it: the faster, the earlier.
            const float speed = 32 * std::hypot(b.body.velocity.x, b.body.velocity.y); // blocks a second
            for (size_t k = b.next; k < b.path.size() && k < b.next + 2 && !b.body.airborne; k++) {
                const SvNavPoint& q = b.path[k];
                float gap = std::hypot(q.x + 0.5f - pos.x, q.y + 0.5f - pos.y) - 0.5f - PLAYER_HALF_WIDTH;
                if (q.move == SvNavMove::JUMP && gap < std::max(0.3f, speed * JUMP_LEAD) &&
                    std::abs(q.feet - feet) == 2)
                    jump = true;
                if (q.move != SvNavMove::WALK)
                    break;
            }
            // Reached: this waypoint or one a little further along the same ground.
            for (size_t k = b.next; k < b.path.size() && k < b.next + 3; k++) {
                const SvNavPoint& q = b.path[k];
                if (k > b.next && (q.move != SvNavMove::WALK || q.feet != w.feet))
                    break;
                if (std::hypot(q.x + 0.5f - pos.x, q.y + 0.5f - pos.y) < 0.5f && std::abs(q.feet - feet) <= 1)
                    reach(b, k + 1);
            }
            // Ahead of the plan, as after running off an edge or down a slope: in (or over)
            // the column of a later waypoint, it goes on from there instead of turning back.
            size_t end = b.next;
            while (end < b.path.size() && end < b.next + SKIP_AHEAD && b.path[end].move != SvNavMove::DIG &&
                   b.path[end].move != SvNavMove::BRIDGE)
                end++;
            const int cx = static_cast<int>(std::floor(pos.x)), cy = static_cast<int>(std::floor(pos.y));
            for (size_t k = end; k-- > b.next + 1;) {
                const SvNavPoint& q = b.path[k];
                if ((q.x != cx || q.y != cy) &&
                    (b.body.airborne || std::hypot(q.x + 0.5f - pos.x, q.y + 0.5f - pos.y) > SKIP_NEAR))
                    continue;
                if (!b.body.airborne && std::abs(q.feet - feet) <= 1) {
                    reach(b, k + 1);
                    break;
                }
                if (b.body.airborne && q.feet >= feet - 1) {
                    reach(b, k);
                    break;
                }
            }
            // Steer at a point a few waypoints on while the way runs straight on level ground:
            // no zigzag, and no corner cut that would rub the body along a wall.
            size_t aim = b.next;
            const bool on = b.next < b.path.size();
            const int sx = on ? b.path[b.next].x - (b.next > 0 ? b.path[b.next - 1].x : cx) : 0;
            const int sy = on ? b.path[b.next].y - (b.next > 0 ? b.path[b.next - 1].y : cy) : 0;
            while (on && aim + 1 < b.path.size() && aim < b.next + 4 && b.path[aim + 1].move == SvNavMove::WALK &&
                   b.path[aim + 1].feet == feet && b.path[aim].feet == feet &&
                   b.path[aim + 1].x - b.path[aim].x == sx && b.path[aim + 1].y - b.path[aim].y == sy)
                aim++;
            if (aim < b.path.size()) {
                mx = b.path[aim].x + 0.5f - pos.x;
                my = b.path[aim].y + 0.5f - pos.y;
            }
            // Sprint on the flat (a sprinting body does not climb), and not while held up by
            // an edge the body rubs against: walking, it steps up that.
            sprint = !fighting && dist > 0.2f && std::hypot(b.body.velocity.x, b.body.velocity.y) > 0.08f;
            for (size_t k = b.next; k < b.path.size() && k < b.next + 2; k++)
                sprint = sprint && b.path[k].feet >= feet && b.path[k].move == SvNavMove::WALK;
            sprint = sprint && !jump;
        }
        if (dist < b.best - 0.25f) {
            b.best = dist;
            b.progress_at = now;
        }
    } else if (chase.x >= 0) {
        mx = chase.x - pos.x;
        my = chase.y - pos.y;
    }
    if (want_tool != 0xFF)
        sv_bot_act_tool(g, slot, want_tool, now);

    // Stopping to shoot: at range a gun that gains from it (half the spread and the recoil)
    // fires kneeling now and then; the walk goes on after.
    const bool in_sight = fighting && chase.x < 0 && b.target >= 0 && now - b.target_seen < 0.3;
    if (!in_sight || covering || carrying) {
        b.kneel = false;
    } else if (now >= b.kneel_until) {
        // A few shots down, then up and moving again for a while before the next time.
        const float kneel = p.weapon == 0 ? 0.6f : p.weapon == 1 ? 0.4f : 0.0f;
        const float far = std::sqrt(sv_game_distance2(p.position, g->players[static_cast<size_t>(b.target)].position));
        b.kneel = !b.kneel && far > KNEEL_RANGE && sv_bot_random(bots) < kneel;
        b.kneel_until = now + (b.kneel ? 1.0 + 0.8 * sv_bot_random(bots) : 1.2 + 0.6 * sv_bot_random(bots));
    }
    if (b.kneel) {
        mx = my = 0;
        jump = sprint = false;
        b.progress_at = now;
    }

    // Stuck: jump, then dig ahead, then another route.
    if (b.next < b.path.size() && now - b.progress_at > STUCK_AFTER && (mx != 0 || my != 0)) {
        b.progress_at = now;
        b.stuck++;
        if (b.stuck == 1 || b.stuck == 3) {
            jump = true;
        } else if (b.stuck == 2 || b.stuck == 4) {
            b.want_plan = true;
        } else {
            // Hemmed in: dig out where the body faces, then wander off.
            int fx = static_cast<int>(std::floor(pos.x + std::cos(b.yaw))),
                fy = static_cast<int>(std::floor(pos.y + std::sin(b.yaw)));
            sv_bot_act_tool(g, slot, SV_TOOL_SPADE, now);
            if (p.tool == SV_TOOL_SPADE && now >= b.tool_ready)
                sv_bot_act_dig(g, slot, {fx, fy, feet_of(b.body) - 2}, now);
            b.goal_until = 0;
            b.want_plan = true;
            if (b.stuck > 8)
                b.stuck = 1;
        }
    }

    // The view: on the target while fighting, else along the way, turning at the skill's rate.
    const SvBotSkill& skill = sv_bot_skill(g->options.bot_skill);
    if (!fighting && (mx != 0 || my != 0)) {
        float want = std::atan2(my, mx), d = sv_bot_wrap(want - b.yaw),
              limit = skill.turn_rate * static_cast<float>(SV_BOT_STEP);
        b.yaw = sv_bot_wrap(b.yaw + std::clamp(d, -limit, limit));
        b.pitch += std::clamp(-0.05f - b.pitch, -limit, limit);
    } else if (!fighting && !b.kneel && b.next >= b.path.size()) {
        // Standing guard: looking about, now this way, now that, as a player would.
        if (now >= b.look_until) {
            b.look_yaw = sv_bot_wrap(b.yaw + (sv_bot_random(bots) - 0.5f) * 2.5f);
            b.look_until = now + 1.5 + 2.0 * sv_bot_random(bots);
        }
        float d = sv_bot_wrap(b.look_yaw - b.yaw), limit = LOOK_TURN * static_cast<float>(SV_BOT_STEP);
        b.yaw = sv_bot_wrap(b.yaw + std::clamp(d, -limit, limit));
    }
    uint8_t keys = keys_toward(b.yaw, mx, my);
    const bool arrived = b.next >= b.path.size();
    if (fighting && arrived && chase.x < 0 && !b.kneel) {
        // Holding ground in a fight: strafe from side to side.
        if (now >= b.strafe_until) {
            b.strafe = sv_bot_random_int(bots, -1, 1);
            b.strafe_until = now + 0.4 + 0.8 * sv_bot_random(bots);
        }
        keys = b.strafe < 0 ? 0x04 : b.strafe > 0 ? 0x08 : 0;
    }
    // Kneeling, or behind a low wall: down while there.
    const bool crouch = b.kneel || (covering && b.cover_low && arrived);
    if (sprint && (keys & 0x01) && !crouch)
        keys |= 0x80;
    b.body.crouch = crouch;
    b.body.keys = static_cast<uint8_t>(keys | (b.body.keys & PLAYER_KEY_CROUCH));
    if (jump && !b.body.airborne)
        b.body.jump = true;
    b.body.orientation = {std::cos(b.pitch) * std::cos(b.yaw), std::cos(b.pitch) * std::sin(b.yaw), -std::sin(b.pitch)};
    move(g, slot, now);
}

// Moves a bot of the bigger team over when the teams differ by two or more.
void balance(SvGame* g, double now) {
    SvBots* bots = sv_bots(g);
    if (now < bots->next_balance)
        return;
    bots->next_balance = now + BALANCE_PERIOD;
    int a = team_size(g, 0), b = team_size(g, 1);
    if (std::abs(a - b) < 2)
        return;
    int big = a > b ? 0 : 1;
    for (int i = SV_SLOTS - 1; i >= 0; i--) {
        SvPlayer& p = g->players[static_cast<size_t>(i)];
        if (p.bot && p.connected && p.joined && p.team == big) {
            std::array<uint8_t, 8> buf;
            int n = packet_build(PacketChangeTeam{static_cast<uint8_t>(i), static_cast<uint8_t>(1 - big)}, buf);
            if (n > 0)
                sv_game_receive(g, i, std::span<const uint8_t>(buf.data(), static_cast<size_t>(n)), now);
            return;
        }
    }
}

} // namespace

SvBots* sv_bots(SvGame* g) {
    if (!g->bots) {
        g->bots = std::make_shared<SvBots>();
        g->bots->rng = 0x9E3779B97F4A7C15ull * (g->options.seed + 1);
    }
    return g->bots.get();
}

float sv_bot_random(SvBots* b) { return static_cast<float>(sv_bot_random_int(b, 0, 0xFFFFFF)) / 16777216.0f; }

int sv_bot_random_int(SvBots* b, int lo, int hi) {
    // xorshift64*: the same numbers on every machine, unlike the library's distributions.
    b->rng ^= b->rng >> 12;
    b->rng ^= b->rng << 25;
    b->rng ^= b->rng >> 27;
    uint64_t r = (b->rng * 0x2545F4914F6CDD1Dull) >> 32;
    return lo + static_cast<int>(r % static_cast<uint64_t>(hi - lo + 1));
}

const SvBotSkill& sv_bot_skill(int level) { return SKILLS[std::clamp(level, 0, SV_BOT_SKILLS - 1)]; }

const char* sv_bot_name(uint32_t seed, int n) {
    uint32_t stride = (seed * 2654435761u >> 7) % 32 * 2 + 1; // odd: a permutation of the 64
    return NAMES[(seed % 64 + static_cast<uint32_t>(n) * stride) % 64];
}

int sv_game_add_bot(SvGame* g, double now) {
    int slot = sv_game_free_slot(g);
    if (slot < 0)
        return -1;
    SvBots* bots = sv_bots(g);
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    p = SvPlayer{};
    p.connected = true;
    p.bot = true;
    p.connected_at = now;
    bots->bots[static_cast<size_t>(slot)] = SvBot{};
    bots->bots[static_cast<size_t>(slot)].used = true;
    int n = bots->added++;
    // The smaller team; on a tie, the teams take turns.
    int a = team_size(g, 0), b = team_size(g, 1);
    PacketExistingPlayer j = {};
    j.team = static_cast<uint8_t>(a < b ? 0 : b < a ? 1 : n % 2);
    j.weapon = static_cast<uint8_t>((n + g->options.seed) % PACKET_WEAPON_COUNT); // every weapon in turn
    j.tool = SV_TOOL_GUN;
    j.color = {static_cast<uint8_t>(sv_bot_random_int(bots, 40, 200)),
               static_cast<uint8_t>(sv_bot_random_int(bots, 40, 200)),
               static_cast<uint8_t>(sv_bot_random_int(bots, 40, 200))};
    std::string name = sv_bot_name(g->options.seed, n % 64);
    if (n >= 64)
        name += std::to_string(n / 64 + 1);
    j.player_name = name;
    std::array<uint8_t, 64> buf;
    int len = packet_build(j, buf);
    if (len > 0)
        sv_game_receive(g, slot, std::span<const uint8_t>(buf.data(), static_cast<size_t>(len)), now);
    return slot;
}

void sv_bot_put(SvGame* g, int slot, PacketVec3 at) {
    g->players[static_cast<size_t>(slot)].position = at;
    // Its next step starts over from there, as after a spawn: no old path or target.
    sv_bots(g)->bots[static_cast<size_t>(slot)].alive = false;
}

int sv_bots_make_room(SvGame* g, double now) {
    // The bot of the bigger team goes, a dead one before one that is playing.
    int a = team_size(g, 0), b = team_size(g, 1);
    int best = -1, best_score = -1;
    for (int i = 0; i < g->options.max_players && i < SV_SLOTS; i++) {
        const SvPlayer& p = g->players[static_cast<size_t>(i)];
        if (!p.connected || !p.bot)
            continue;
        int score = (p.team == (a >= b ? 0 : 1) ? 2 : 0) + (p.alive ? 0 : 1);
        if (score > best_score) {
            best_score = score;
            best = i;
        }
    }
    if (best < 0)
        return -1;
    sv_log("bot %d gives its place to a player", best);
    sv_game_disconnect(g, best, now);
    sv_bots(g)->bots[static_cast<size_t>(best)] = SvBot{};
    return best;
}

void sv_bots_tick(SvGame* g, double now) {
    SvBots* bots = sv_bots(g);
    bool any = false;
    for (int s = 0; s < SV_SLOTS; s++) {
        SvPlayer& p = g->players[static_cast<size_t>(s)];
        if (!p.connected || !p.bot) {
            bots->bots[static_cast<size_t>(s)].used = false;
            continue;
        }
        any = true;
    }
    if (bots->clock < 0 || now - bots->clock > MAX_STEPS * SV_BOT_STEP)
        bots->clock = now - SV_BOT_STEP; // the first tick, or a stall: no catching up
    if (!any) {
        bots->clock = now;
        return;
    }
    balance(g, now);
    while (bots->clock + SV_BOT_STEP <= now + 1e-9) {
        bots->clock += SV_BOT_STEP;
        sv_nav_sync(&bots->nav, &g->map);
        sv_nav_work(&bots->nav, FIELD_BUDGET);
        if (!bots->nav.changed_list.empty()) {
            // A changed column on a remaining path asks for a new plan.
            for (SvBot& b : bots->bots)
                for (size_t k = b.next; b.used && k < b.path.size() && !b.want_plan; k++)
                    if (bots->nav.changed[static_cast<size_t>(b.path[k].x + SV_NAV_SIZE * b.path[k].y)])
                        b.want_plan = true;
        }
        bots->plans = 0;
        for (int s = 0; s < SV_SLOTS; s++)
            if (g->players[static_cast<size_t>(s)].connected && g->players[static_cast<size_t>(s)].bot)
                step(g, s, bots->clock);
    }
}
