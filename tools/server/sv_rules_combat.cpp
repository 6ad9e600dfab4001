// Fighting, digging and building: the weapon table, damage, deaths and respawns,
// reloads, restocks and the checks and rates of every act (sv_rules.h).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "sv_game_local.h"
#include "sv_rules.h"
#include "world/map.h"

namespace {

// Rates allow this many seconds of acts arriving at once: reliable packets queue up
// behind a lost one and then come together.
constexpr float RATE_SLACK = 1.0f;
constexpr float STROKE_PERIOD = 0.2f;      // seconds between spade strokes
constexpr float BUILD_PERIOD = 0.5f;       // seconds between blocks or lines placed
constexpr float DIG3_PERIOD = 1.0f;        // seconds between three-block digs
// A destroyed block costs 100 of this allowance, so 500 lets five finished blocks arrive together
// before the weapon's own damage rate becomes the limit.
constexpr float DIG_BURST = 500;           // block damage: a few blocks hit earlier and finished now
constexpr float LINE_REACH = 12;           // blocks to either end of a line (the player walks while dragging)
constexpr float TENT_REACH = 3;            // blocks (horizontal) from a tent to restock
constexpr float SHOT_REACH = SV_GUN_REACH; // the clients' hit-scan reaches 128 blocks

// Also cancels a running reload, so combat_tick can't later move rounds on top of a full magazine.
// An unknown weapon ends up with no rounds at all.
void refill(SvPlayer& p) {
    const WeaponInfo* w = weapon_table_get(p.weapon);
    p.ammo = w ? w->magazine : 0;
    p.reserve = w ? w->reserve : 0;
    p.reload_start = -1;
    p.reload_amount = 0;
}

// Reports the counts as they stand, so it must run after the ammo and reserve have been settled.
// Each count travels in one byte, hence the clamps.
void send_reload(SvGame* g, int slot, int to, int except) {
    const SvPlayer& p = g->players[static_cast<size_t>(slot)];
    PacketWeaponReload r = {static_cast<uint8_t>(slot), static_cast<uint8_t>(std::clamp(p.ammo, 0, 255)),
                            static_cast<uint8_t>(std::clamp(p.reserve, 0, 255))};
    sv_game_queue(g, r, to, except);
}

// Rounds a reload adds now: as many as fit and the reserve holds, shells one at a time.
int reload_amount(const SvPlayer& p, const WeaponInfo& w) {
    // With a magazine of 10, 7 rounds in it and 50 in reserve, the smallest of 50, 10 and 3 gives
    // 3. The outer max turns a magazine filled beyond its size into 0 instead of a negative load.
    return std::max(0, std::min({p.reserve, w.magazine, w.magazine - p.ammo}));
}

// Moves `loaded` rounds of the running reload from the reserve to the magazine.
void reload_finish(SvPlayer& p, int loaded) {
    // An aborted reload passes a count worked out from elapsed time, which may exceed what was
    // asked for; the clamp keeps the reserve from paying for more than reload_amount.
    loaded = std::clamp(loaded, 0, p.reload_amount);
    p.ammo += loaded;
    p.reserve -= loaded;
    p.reload_start = -1;
    p.reload_amount = 0;
}

// reload_time is per round for shell weapons and for the whole magazine otherwise: at 0.5 s, four
// shells take 2 s, while a magazine takes 0.5 s however many rounds it lacks.
double reload_duration(const WeaponInfo& w, int amount) {
    return w.shell_reload ? w.reload_time * amount : w.reload_time;
}

bool at_tent(const SvGame* g, const SvPlayer& p) {
    // The reach is a circle on the ground, compared as squares to spare the root; height is judged
    // apart, with less than 4 blocks of difference allowed either way.
    auto near = [&](PacketVec3 at) {
        float dx = p.position.x - at.x, dy = p.position.y - at.y;
        return dx * dx + dy * dy <= TENT_REACH * TENT_REACH && std::fabs(p.position.z - at.z) < 4;
    };
    // Only teams 0 and 1 have a base, so this must come before team is used as an index below.
    if (p.team > 1)
        return false;
    if (g->state.mode == PACKET_MODE_CTF)
        return near(g->state.ctf.base[p.team]);
    const PacketTcState& tc = g->state.tc;
    // Any territory the player's team holds at this moment serves as a tent. The second bound
    // keeps the loop inside the array whatever the count says.
    for (int i = 0; i < tc.territory_count && i < PACKET_TERRITORY_MAX; i++)
        if (tc.territory[i].team == p.team && near(tc.territory[i].position))
            return true;
    return false;
}

} // namespace

// Returns 0 for an unknown weapon or hit type, which sv_rules_hit turns into a refusal. Melee
// damage is the same for all weapons, but the weapon must still be a known one.
int sv_rules_damage(uint8_t weapon, uint8_t hit_type) {
    const WeaponInfo* w = weapon_table_get(weapon);
    if (!w)
        return 0;
    if (hit_type == SV_HIT_MELEE)
        return SV_DAMAGE_MELEE;
    return hit_type < 4 ? w->damage[hit_type] : 0;
}

// A bucket that refills at per_second up to burst and pays cost for each accepted act. Building
// uses 2 per second, burst 3 and cost 1: three blocks may come at once, then one each half second.
// A negative level or a clock that went back starts with a full bucket.
bool sv_rules_rate(SvRate* r, float per_second, float burst, float cost, double now) {
    if (r->level < 0 || now < r->at)
        r->level = burst;
    else
        r->level = std::min(burst, r->level + static_cast<float>(now - r->at) * per_second);
    // Stored even when the act is refused, because the time up to now is already credited to
    // level; keeping the old time would credit it twice on the next call.
    r->at = now;
    if (r->level < cost)
        return false;
    r->level -= cost;
    return true;
}

// Starts a fresh life. Team, weapon and name must be set beforehand, since the spawn point, the
// ammunition and the broadcast are taken from them.
void sv_rules_spawn(SvGame* g, int slot, double now) {
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    p.alive = true;
    p.health = SV_HEALTH;
    p.blocks = SV_BLOCKS;
    p.grenades = SV_GRENADES;
    refill(p);
    // Negative means no shot yet in this life, so sv_rules_fire skips the delay check for the
    // first one.
    p.last_shot = -1;
    p.rate_hit = p.rate_melee = p.rate_build = p.rate_dig_gun = p.rate_dig_spade = p.rate_dig3 = p.rate_move = SvRate{};
    p.placed_at = now;
    // Starts the protection period; clearing protection_told below lets it be announced once more
    // for this life.
    p.spawned_at = now;
    p.protection_told = false;
    p.keys = p.fire = 0;
    p.tool = SV_TOOL_GUN;
    p.respawn_at = -1;
    p.position = sv_rules_spawn_point(g, p.team);
    // Team 0 looks along +x and the other team along -x.
    p.orientation = {p.team == 0 ? 1.0f : -1.0f, 0, 0};
    p.restock_at = now;
    PacketCreatePlayer c = {};
    c.player_id = static_cast<uint8_t>(slot);
    c.weapon = p.weapon;
    c.team = p.team;
    c.position = p.position;
    c.player_name = p.name;
    sv_game_broadcast(g, c);
    sv_log("spawned %d in team %d at (%.1f,%.1f,%.1f)", slot, p.team, p.position.x, p.position.y, p.position.z);
}

// Takes the player out of play and sets the time of the respawn. Clearing reload_start matters
// because the tick finishes due reloads without asking whether the player is alive.
void sv_rules_kill(SvGame* g, int victim, int killer, uint8_t kill_type, double now) {
    SvPlayer& v = g->players[static_cast<size_t>(victim)];
    v.alive = false;
    v.health = 0;
    v.keys = v.fire = 0;
    v.reload_start = -1;
    // A kill counts only for another player in a valid slot. Any other killer, such as -1, is
    // replaced by the victim, so the packet always names a real slot and nobody scores.
    if (killer != victim && killer >= 0 && killer < SV_SLOTS)
        g->players[static_cast<size_t>(killer)].kills++;
    else
        killer = victim;
    // Clients get whole seconds in one byte, rounded up, while the server keeps the exact time: a
    // delay of 2.5 is sent as 3, but respawn_at is 2.5 s ahead.
    uint8_t delay = static_cast<uint8_t>(std::clamp(static_cast<int>(std::ceil(g->options.respawn_delay)), 0, 255));
    PacketKillAction k = {static_cast<uint8_t>(victim), static_cast<uint8_t>(killer), kill_type, delay};
    sv_game_broadcast(g, k);
    v.respawn_at = now + g->options.respawn_delay;
    sv_log("killed %d by %d (type %d)", victim, killer, kill_type);
    sv_game_drop_intel(g, victim);
}

// More than a query: the first attempt on a protected player also tells everyone in chat, once per
// life. With a protection time of 0 the elapsed time is never below it, so nobody is protected.
bool sv_rules_protected(SvGame* g, int victim, double now) {
    SvPlayer& v = g->players[static_cast<size_t>(victim)];
    const double protection = g->options.spawn_protection;
    if (v.spawned_at < 0 || now - v.spawned_at >= protection)
        return false;
    if (!v.protection_told) {
        v.protection_told = true;
        char seconds[32];
        snprintf(seconds, sizeof seconds, "%g", protection);
        const std::string line = v.name + " is protected for " + seconds + " s after spawning";
        sv_game_broadcast(g, PacketChatMessage{255, PACKET_CHAT_SYSTEM, line});
        sv_log("protected %d", victim);
    }
    return true;
}

// Returns true only when this damage killed; false covers both a survivor and damage that was
// refused. Spawn protection doesn't cover damage players do to themselves.
bool sv_rules_hurt(SvGame* g, int victim, int amount, int killer, uint8_t kill_type, PacketVec3 source, double now) {
    SvPlayer& v = g->players[static_cast<size_t>(victim)];
    if (!sv_game_active(v) || amount <= 0)
        return false;
    if (killer != victim && sv_rules_protected(g, victim, now))
        return false;
    v.health -= amount;
    if (v.health <= 0) {
        sv_rules_kill(g, victim, killer, kill_type, now);
        return true;
    }
    // Type 1 makes the client play the hit sound and show where it came from.
    uint8_t type = kill_type <= SV_KILL_GRENADE ? 1 : 0;
    // Health is above zero here, since the fatal case has returned, so the cast can't wrap a
    // negative value into a large one.
    PacketSetHp hp = {static_cast<uint8_t>(v.health), type, source};
    sv_game_queue(g, hp, victim);
    return false;
}

void sv_rules_restock(SvGame* g, int slot, double now) {
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    p.health = SV_HEALTH;
    p.blocks = SV_BLOCKS;
    p.grenades = SV_GRENADES;
    refill(p);
    // Without this wait the tick would restock a player standing at a tent on every step.
    p.restock_at = now + SV_RESTOCK_PERIOD;
    sv_game_queue(g, PacketRestock{static_cast<uint8_t>(slot)}, slot);
    sv_log("restocked %d", slot);
}

// Returns nullptr when the hit is accepted, otherwise the reason for refusing it. The slot numbers
// are checked before they index players, and the rate comes last so that a refused hit uses up
// none of the allowance.
const char* sv_rules_hit(SvGame* g, int shooter, int target, uint8_t hit_type, double now) {
    if (shooter < 0 || shooter >= SV_SLOTS || target < 0 || target >= SV_SLOTS)
        return "no such player";
    SvPlayer& s = g->players[static_cast<size_t>(shooter)];
    if (!sv_game_active(s))
        return "shooter not playing";
    if (target == shooter || !sv_game_active(g->players[static_cast<size_t>(target)]))
        return "no such target";
    SvPlayer& t = g->players[static_cast<size_t>(target)];
    if (t.team == s.team)
        return "same team";
    // sv_rules_hurt checks this too; asking here gives the shooter's hit a reason and leaves its
    // rate untouched.
    if (sv_rules_protected(g, target, now))
        return "spawn protection";
    const WeaponInfo* w = weapon_table_get(s.weapon);
    if (!w)
        return "unknown weapon";
    bool melee = hit_type == SV_HIT_MELEE;
    int amount = sv_rules_damage(s.weapon, hit_type);
    if (amount <= 0)
        return "unknown hit type";
    if (s.tool != (melee ? SV_TOOL_SPADE : SV_TOOL_GUN))
        return "wrong tool";
    float reach = melee ? SV_MELEE_REACH : SHOT_REACH;
    if (sv_game_distance2(s.position, t.position) > reach * reach)
        return "out of reach";
    // Each hit costs 1, and one shot may score once per pellet. A weapon with 8 pellets and a
    // delay of 1 s gets 8 hits per second and a burst of 8 * (1 + 1) = 16: one full shot plus a
    // second's worth of late packets.
    bool in_rate = melee ? sv_rules_rate(&s.rate_melee, 1 / STROKE_PERIOD, 1 + RATE_SLACK / STROKE_PERIOD, 1, now)
                         : sv_rules_rate(&s.rate_hit, w->pellets / w->delay,
                                         static_cast<float>(w->pellets) * (1 + RATE_SLACK / w->delay), 1, now);
    if (!in_rate)
        return "too fast";
    uint8_t kill_type = melee ? SV_KILL_MELEE : hit_type == SV_HIT_HEAD ? SV_KILL_HEADSHOT : SV_KILL_WEAPON;
    if (!sv_rules_hurt(g, target, amount, shooter, kill_type, s.position, now))
        sv_log("hurt %d by %d (type %d): health %d", target, shooter, hit_type, t.health);
    return nullptr;
}

// Spends one round when all checks pass; a refused shot changes nothing. Damage is dealt
// separately, through sv_rules_hit.
const char* sv_rules_fire(SvGame* g, int slot, double now) {
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    const WeaponInfo* w = weapon_table_get(p.weapon);
    if (!sv_game_active(p))
        return "not playing";
    if (!w || p.tool != SV_TOOL_GUN)
        return "wrong tool";
    if (p.reload_start >= 0)
        return "reloading";
    if (p.ammo <= 0)
        return "magazine empty";
    if (p.last_shot >= 0 && now - p.last_shot < w->delay)
        return "too fast";
    p.ammo--;
    p.last_shot = now;
    return nullptr;
}

// Only starts the reload. The rounds move later, in sv_rules_combat_tick when the time is up or in
// sv_rules_reload_abort for the shells done by then.
const char* sv_rules_reload(SvGame* g, int slot, int magazine, double now) {
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    const WeaponInfo* w = weapon_table_get(p.weapon);
    if (!sv_game_active(p))
        return "not playing";
    if (!w)
        return "unknown weapon";
    if (p.reload_start >= 0)
        return "already reloading";
    // The client's count may lower the server's but never raise it: with 6 rounds here, a claim of
    // 4 gives 4 and a claim of 9 stays 6.
    p.ammo = std::clamp(magazine, 0, p.ammo);
    int amount = reload_amount(p, *w);
    if (amount < 1) {
        send_reload(g, slot, slot, -1); // the client's counts were off: these are the server's
        return "nothing to load";
    }
    p.reload_start = now;
    p.reload_amount = amount;
    // The others hear the reload now and count the rounds it will give.
    PacketWeaponReload r = {static_cast<uint8_t>(slot), static_cast<uint8_t>(p.ammo + amount),
                            static_cast<uint8_t>(std::clamp(p.reserve - amount, 0, 255))};
    sv_game_queue(g, r, -1, slot);
    return nullptr;
}

// Only shell reloads can stop halfway and keep what went in; for other weapons this does nothing
// and the reload runs on.
void sv_rules_reload_abort(SvGame* g, int slot, double now) {
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    const WeaponInfo* w = weapon_table_get(p.weapon);
    if (p.reload_start < 0 || !w || !w->shell_reload)
        return;
    // Only whole shells count: 1.3 s into a reload at 0.5 s each, 2.6 rounds down to 2 loaded.
    reload_finish(p, static_cast<int>(std::floor((now - p.reload_start) / w->reload_time)));
    sv_log("reload of %d stopped: ammo %d reserve %d", slot, p.ammo, p.reserve);
}

const char* sv_rules_block_action(SvGame* g, int slot, uint8_t action, PacketBlock b, double now) {
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    if (!sv_game_active(p))
        return "not playing";
    if (!sv_map_inside(b.x, b.y, b.z))
        return "outside the map";
    const WeaponInfo* w = weapon_table_get(p.weapon);
    // Destroying with the gun in hand gets the long reach of a shot; every other act must be
    // within building reach.
    bool shot = p.tool == SV_TOOL_GUN && action == PACKET_BLOCK_DESTROY;
    float reach = shot ? SHOT_REACH : SV_BUILD_REACH;
    if (sv_game_block_distance2(p.position, b) > reach * reach)
        return "out of reach";
    switch (action) {
    case PACKET_BLOCK_BUILD:
        if (p.tool != SV_TOOL_BLOCK)
            return "wrong tool";
        if (p.blocks < 1)
            return "no blocks left";
        // z grows downwards, so this limit keeps players from building in the lowest layers.
        if (b.z > SV_BUILD_Z_MAX || sv_map_get(&g->map, b.x, b.y, b.z) != MAP_EMPTY)
            return "no room";
        if (!sv_rules_rate(&p.rate_build, 1 / BUILD_PERIOD, 1 + RATE_SLACK / BUILD_PERIOD, 1, now))
            return "too fast";
        sv_map_set(&g->map, b.x, b.y, b.z, packet_color_to_client(p.color));
        p.blocks--;
        break;
    case PACKET_BLOCK_DESTROY:
        // The shot branch below reads w, so a gun needs a known weapon to get past this line.
        if (p.tool != SV_TOOL_SPADE && !(shot && w))
            return "wrong tool";
        if (b.z > SV_DESTROY_Z_MAX || sv_map_get(&g->map, b.x, b.y, b.z) == MAP_EMPTY)
            return "nothing to destroy";
        if (shot) {
            // Damage per second the weapon can do to blocks, against 100 per block: 50 damage, one
            // pellet and a 0.5 s delay make 100, or one block each second once the burst is spent.
            float per_second = static_cast<float>(w->block_damage * w->pellets) / w->delay;
            if (!sv_rules_rate(&p.rate_dig_gun, per_second, DIG_BURST, 100, now))
                return "too fast";
        } else {
            if (!sv_rules_rate(&p.rate_dig_spade, SV_SPADE_BLOCK_DAMAGE / STROKE_PERIOD, DIG_BURST, 100, now))
                return "too fast";
            p.blocks = std::min(p.blocks + 1, SV_BLOCKS); // the spade keeps what it digs
        }
        sv_game_clear(g, b.x, b.y, b.z);
        break;
    case PACKET_BLOCK_DESTROY3:
        if (p.tool != SV_TOOL_SPADE)
            return "wrong tool";
        if (!sv_rules_rate(&p.rate_dig3, 1 / DIG3_PERIOD, 1 + RATE_SLACK / DIG3_PERIOD, 1, now))
            return "too fast";
        // Clears the block with its neighbours above and below, leaving out layers under the
        // building limit: aimed at SV_BUILD_Z_MAX itself, it takes two. Unlike a single dig, it
        // gives no block back.
        for (int z = b.z - 1; z <= b.z + 1; z++)
            if (z <= SV_BUILD_Z_MAX)
                sv_game_clear(g, b.x, b.y, z);
        break;
    default:
        return "unknown action";
    }
    // Reached only by accepted acts, after the server's own map has changed.
    sv_game_broadcast(g, PacketBlockAction{static_cast<uint8_t>(slot), action, b});
    return nullptr;
}

const char* sv_rules_block_line(SvGame* g, int slot, PacketBlock start, PacketBlock end, double now) {
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    if (!sv_game_active(p))
        return "not playing";
    if (p.tool != SV_TOOL_BLOCK)
        return "wrong tool";
    // Both ends must pass before the line is traced, which also bounds its length.
    for (PacketBlock b : {start, end}) {
        if (!sv_map_inside(b.x, b.y, b.z) || b.z > SV_BUILD_Z_MAX)
            return "outside the map";
        if (sv_game_block_distance2(p.position, b) > LINE_REACH * LINE_REACH)
            return "out of reach";
    }
    // Ends within 12 blocks of the player are at most 24 apart, so even a path stepping along one
    // axis at a time has about 42 points. Check this size again before raising LINE_REACH.
    Point points[64];
    int n = map_cube_line(start.x, start.y, start.z, end.x, end.y, end.z, points);
    if (p.blocks < n)
        return "not enough blocks";
    // Shares its allowance with single blocks, and a whole line costs the same one act as a block.
    if (!sv_rules_rate(&p.rate_build, 1 / BUILD_PERIOD, 1 + RATE_SLACK / BUILD_PERIOD, 1, now))
        return "too fast";
    p.blocks -= n;
    uint32_t color = packet_color_to_client(p.color);
    for (int i = 0; i < n; i++)
        if (points[i].z <= SV_BUILD_Z_MAX)
            sv_map_set(&g->map, points[i].x, points[i].y, points[i].z, color);
    sv_game_broadcast(g, PacketBlockLine{static_cast<uint8_t>(slot), start, end});
    return nullptr;
}

// Only the grenade count limits throws; the time is unused.
const char* sv_rules_throw(SvGame* g, int slot, double) {
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    if (!sv_game_active(p))
        return "not playing";
    if (p.grenades < 1)
        return "no grenades left";
    p.grenades--;
    return nullptr;
}

// A due reload is settled before the restock, because refill would cancel it. Its counts go to the
// player alone, as the others were told when it began.
void sv_rules_combat_tick(SvGame* g, int slot, double now) {
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    const WeaponInfo* w = weapon_table_get(p.weapon);
    if (p.reload_start >= 0 && w && now - p.reload_start >= reload_duration(*w, p.reload_amount)) {
        reload_finish(p, p.reload_amount);
        send_reload(g, slot, slot, -1);
        sv_log("reloaded %d: ammo %d reserve %d", slot, p.ammo, p.reserve);
    }
    if (sv_game_active(p) && now >= p.restock_at && at_tent(g, p))
        sv_rules_restock(g, slot, now);
}
