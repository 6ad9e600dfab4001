/*
 * Fires and reloads the local player's gun and shows the shots of the others. weapon_update runs
 * the reload first and returns while one is under way; otherwise it checks the trigger, the
 * blocked gun and the delay, calls weapon_shoot and takes one round. weapon_shoot sends packets
 * for what its rays hit, while weapon_remote_shot produces effects and reports nothing. Magazine,
 * reserve and reload state live in game_conn, the lowered gun in the player.
 */
#include "game/weapon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/rand.h"
#include "game/camera.h"
#include "game/effects.h"
#include "game/player_draw.h"
#include "game/tracer.h"
#include "proto/packets.h"
#include "world/map.h"

namespace {

// Shot and reload sounds, indexed by the weapon byte.
constexpr uint8_t weapon_sounds[3][2] = {
    {EFFECTS_SEMISHOOT, EFFECTS_SEMIRELOAD},
    {EFFECTS_SMGSHOOT, EFFECTS_SMGRELOAD},
    {EFFECTS_SHOTGUNSHOOT, EFFECTS_SHOTGUNRELOAD},
};

constexpr uint8_t MOVE_KEYS = PLAYER_KEY_FORWARD | PLAYER_KEY_BACKWARD | PLAYER_KEY_LEFT | PLAYER_KEY_RIGHT;
constexpr int DEBRIS_PER_HIT = 4;

Player& local() { return players[game_conn.local_player_id]; }

bool aiming(const Player* p) { return p->tool == PLAYER_TOOL_GUN && (p->fire & PLAYER_FIRE_SECONDARY); }

void block_gun(Player* p, float now) {
    p->gun_block_time = now;
    p->gun_lower_time = now;
    p->gun_lowered = 1;
}

} // namespace

void weapon_mark_hit(uint8_t type, float now) {
    game_conn.hit_mark_time = now;
    game_conn.hit_mark_head = type == 1;
}

// One ray may cross several parts but reports one type, the first match in the order head, torso,
// legs, arms. Torso and arms together give 0.
uint8_t weapon_hit_type(uint8_t parts) {
    if (parts & CAMERA_PART_HEAD)
        return 1;
    if (parts & CAMERA_PART_TORSO)
        return 0;
    if (parts & CAMERA_PART_LEGS)
        return 3;
    if (parts & CAMERA_PART_ARMS)
        return 2;
    return PACKET_HIT_NONE;
}

float weapon_blood_height(uint8_t type) {
    switch (type) {
    case 1:
        return 1.0f;
    case 2:
        return 0.25f;
    case 3:
        return -1.0f;
    default:
        return 0.0f;
    }
}

namespace {

// Debris of the block hit, in front of the face the shot came through.
void block_debris(const Hit& hit) {
    const uint32_t color = map_get(static_cast<int>(hit.x), static_cast<int>(hit.y), static_cast<int>(hit.z));
    if (color == MAP_EMPTY)
        return;
    effects_debris(color, hit.prev_x + 0.5f, hit.prev_y + 0.5f, hit.prev_z + 0.5f, DEBRIS_PER_HIT);
}

// The sound and blood of a player hit; the hit type it stands for.
uint8_t player_hit_effects(const Hit& hit) {
    const uint8_t type = weapon_hit_type(hit.parts);
    const Player& t = players[hit.player];
    effects_sound(type == 1 ? EFFECTS_WHACK : EFFECTS_HITPLAYER, EFFECTS_WORLD, t.position.x, t.position.y,
                  t.position.z, hit.player);
    effects_blood(t.eye.x, t.eye.y + weapon_blood_height(type), t.eye.z);
    return type;
}

} // namespace

uint8_t weapon_shoot_sound(uint8_t weapon) { return weapon < 3 ? weapon_sounds[weapon][0] : 0; }
uint8_t weapon_reload_sound(uint8_t weapon) { return weapon < 3 ? weapon_sounds[weapon][1] : 0; }

// The weapon comes from the local slot, so local_player_id and that slot's weapon must be set
// before the call. Any reload under way is dropped.
void weapon_refill() {
    const WeaponInfo* w = weapon_table_get(local().weapon);
    game_conn.local_player_ammo = w ? static_cast<uint8_t>(w->magazine) : 0;
    game_conn.local_player_ammo_reserve = w ? static_cast<uint8_t>(w->reserve) : 0;
    game_conn.weapon_reloading = 0;
}

void weapon_update(float dt, float now, bool menu_open) {
    (void)dt;
    Player& p = local();
    const WeaponInfo* w = weapon_table_get(p.weapon);
    if (!w)
        return;
    if (game_conn.weapon_reloading) {
        if (!w->shell_reload) {
            // Limited by the reserve and the free room: magazine 10, 3 loaded and 5 in reserve
            // gives 5, leaving 8 and 0. The floor of 0 covers a count above the magazine size,
            // where the room would be negative.
            const int amount = std::max(0, std::min({int(game_conn.local_player_ammo_reserve), int(w->magazine),
                                                     int(w->magazine) - int(game_conn.local_player_ammo)}));
            if (now - game_conn.weapon_reload_start >= w->reload_time) {
                game_conn.local_player_ammo = static_cast<uint8_t>(game_conn.local_player_ammo + amount);
                game_conn.local_player_ammo_reserve =
                    static_cast<uint8_t>(game_conn.local_player_ammo_reserve - amount);
                game_conn.weapon_reloading = 0;
            }
        } else if (now - game_conn.weapon_reload_start >= w->reload_time) {
            // One shell per reload_time. The start moves to now for the next shell until the
            // magazine is full or the reserve is empty; 4 of 6 loaded with enough reserve takes
            // two passes.
            if (game_conn.local_player_ammo_reserve > 0) {
                game_conn.local_player_ammo++;
                game_conn.local_player_ammo_reserve--;
            }
            if (game_conn.local_player_ammo < w->magazine && game_conn.local_player_ammo_reserve > 0) {
                game_conn.weapon_reload_start = now;
                effects_sound_local(EFFECTS_SHOTGUNRELOAD);
            } else {
                game_conn.weapon_reloading = 0;
                effects_sound_local(EFFECTS_COCK);
            }
        }
        // Stamped again in each frame of the reload, so the gun stays blocked for
        // WEAPON_GUN_BLOCKED after it ends.
        if (p.tool == PLAYER_TOOL_GUN)
            block_gun(&p, now);
        return;
    }
    if (menu_open || now - p.gun_block_time < WEAPON_GUN_BLOCKED || !(p.fire & PLAYER_FIRE_PRIMARY) ||
        p.tool != PLAYER_TOOL_GUN || game_conn.local_player_ammo == 0 || now - game_conn.weapon_last_shot < w->delay)
        return;
    weapon_shoot(now);
    if (game_conn.local_player_ammo > 0)
        game_conn.local_player_ammo--;
    game_conn.weapon_last_shot = now;
}

// The difference of two draws centres on zero, making small deviations likelier than large ones.
// Aiming and crouching each halve it, together a quarter, but crouching does nothing for the
// shotgun. The result is not normalized again.
void weapon_spread(const Player* p, Vec3f* d) {
    const WeaponInfo* w = weapon_table_get(p->weapon);
    if (!w)
        return;
    float f = aiming(p) ? 0.5f : 1.0f;
    if ((p->keys & PLAYER_KEY_CROUCH) && p->weapon != PLAYER_WEAPON_SHOTGUN)
        f *= 0.5f;
    const float s = w->spread * WEAPON_SPREAD_UNIT * f;
    float* c[3] = {&d->x, &d->y, &d->z};
    for (float* v : c) {
        // Separate statements fix the order of the draws, which a single expression would leave
        // open.
        const int a = ms_rand();
        const int b = ms_rand();
        *v += static_cast<float>(a - b) * s;
    }
}

WeaponRecoil weapon_recoil(const WeaponInfo& w, float now, uint8_t keys, bool airborne, bool aim) {
    const int64_t ms = static_cast<int64_t>(now * 1000.0f);
    float v = w.recoil_up;
    float h = (static_cast<float>(ms & 511) - 255.5f) * w.recoil_side;
    if ((ms & 1023) <= 511)
        h = -h;
    // The factors multiply: moving without aim while airborne gives 4, moving crouched without aim
    // gives 1. In the air crouching has no effect, since its halving sits in the else branch.
    if ((keys & MOVE_KEYS) && !aim) {
        v *= 2.0f;
        h *= 2.0f;
    }
    if (airborne) {
        v *= 2.0f;
        h *= 2.0f;
    } else if (keys & PLAYER_KEY_CROUCH) {
        v *= 0.5f;
        h *= 0.5f;
    }
    return {v, h};
}

void weapon_shoot(float now) {
    Player& p = local();
    const WeaponInfo* w = weapon_table_get(p.weapon);
    if (!w)
        return;
    const Vec3f eye = {p.eye.x, p.eye.y + player_eye_height(&p), p.eye.z};
    for (int pellet = 0; pellet < w->pellets; pellet++) {
        // Each pellet spreads from the unchanged aim; the recoil comes after the loop and cannot
        // bend this shot.
        Vec3f d = p.orientation;
        weapon_spread(&p, &d);
        Hit hit;
        camera_hit(&hit, game_conn.local_player_id, eye.x, eye.y, eye.z, d.x, d.y, d.z, WEAPON_RANGE);

        effects_fire(p.fire & (PLAYER_FIRE_PRIMARY | PLAYER_FIRE_SECONDARY));
        // Carries the aim without spread, and goes out ahead of the hit or block packet it belongs
        // to.
        effects_send_packet(PacketOrientationData{packet_direction_to_wire(p.orientation)});

        if (hit.type == CAMERA_HIT_BLOCK) {
            const int x = static_cast<int>(hit.x), y = static_cast<int>(hit.y), z = static_cast<int>(hit.z);
            if (map_damage_at(x, y, z, w->block_damage, now) >= 100)
                effects_send_packet(PacketBlockAction{game_conn.local_player_id, PACKET_BLOCK_DESTROY,
                                                      packet_block_to_wire({x, y, z})});
            else
                block_debris(hit);
        } else if (hit.type == CAMERA_HIT_PLAYER) {
            // A ray that named no body part shows its effects but is no hit to report.
            const uint8_t type = player_hit_effects(hit);
            if (type != PACKET_HIT_NONE) {
                effects_send_packet(PacketHit{hit.player, type});
                weapon_mark_hit(type, now);
            }
        }
        const Vec3f v = tracer_pvelocity(d, &p);
        tracer_add(p.weapon, eye.x, eye.y, eye.z, v.x, v.y, v.z, now);
    }

    const WeaponRecoil r = weapon_recoil(*w, now, p.keys, p.airborne != 0, (p.fire & PLAYER_FIRE_SECONDARY) != 0);
    const float oy = p.orientation.y;
    // Scales the sideways kick by the pitch: 1 looking level, about 0.97 at oy 0.5, 0 straight up
    // or down. fmax keeps rounding past 1 from giving the root of a negative number.
    camera_rot_x += std::sqrt(std::fmax(0.0f, 1.0f - oy * oy * oy * oy)) * r.h;
    camera_rot_y -= r.v;
    camera_apply();
    effects_sound_local(weapon_shoot_sound(p.weapon));
    effects_casing(p.weapon, &p);
}

void weapon_reload(float now) {
    const WeaponInfo* w = weapon_table_get(local().weapon);
    if (!w || game_conn.local_player_ammo_reserve == 0 || game_conn.weapon_reloading)
        return;
    // No rounds move here; weapon_update does that when the time is up. A full magazine gives 0
    // and starts nothing.
    const int amount = std::min({int(w->magazine), int(game_conn.local_player_ammo_reserve),
                                 int(w->magazine) - int(game_conn.local_player_ammo)});
    if (amount < 1)
        return;
    game_conn.weapon_reload_start = now;
    game_conn.weapon_reloading = 1;
    effects_sound_local(weapon_reload_sound(local().weapon));
    effects_send_packet(PacketWeaponReload{game_conn.local_player_id, game_conn.local_player_ammo,
                                           game_conn.local_player_ammo_reserve});
}

// Ends a shell-by-shell reload alone; a magazine reload runs on. Shells already loaded stay, and
// clearing the two times lifts the block on the gun.
void weapon_reload_abort() {
    Player& p = local();
    const WeaponInfo* w = weapon_table_get(p.weapon);
    if (!w || !w->shell_reload || !game_conn.weapon_reloading)
        return;
    game_conn.weapon_reloading = 0;
    p.gun_lowered = 0;
    p.gun_block_time = 0.0f;
    p.gun_lower_time = 0.0f;
}

// Aborts a shell reload before looking at the ammunition, so that happens even when the result is
// false.
bool weapon_empty_click(Player* p, float now) {
    if (game_conn.weapon_reloading)
        weapon_reload_abort();
    if (game_conn.local_player_ammo != 0 || now - p->tool_time < WEAPON_EMPTY_DELAY)
        return false;
    effects_sound_local(EFFECTS_EMPTY);
    return true;
}

// Driven by the slot's fire bits and weapon, with p->ammo as that player's own count; at 0 nothing
// is shown. One ray and one tracer stand for the shot whatever the pellet count.
void weapon_remote_shot(Player* p, int id, float now) {
    const WeaponInfo* w = weapon_table_get(p->weapon);
    if (!w || !p->alive || p->tool != PLAYER_TOOL_GUN || !(p->fire & PLAYER_FIRE_PRIMARY))
        return;
    if (!(now - p->shot_time > w->delay) || p->ammo <= 0)
        return;
    p->ammo--;
    effects_sound(weapon_shoot_sound(p->weapon), EFFECTS_WORLD, p->position.x, p->position.y, p->position.z, id);
    Vec3f d = p->orientation;
    weapon_spread(p, &d);
    const Vec3f eye = {p->eye.x, p->eye.y + player_eye_height(p), p->eye.z};
    Hit hit;
    camera_hit(&hit, id, eye.x, eye.y, eye.z, d.x, d.y, d.z, WEAPON_RANGE);
    const Vec3f v = tracer_pvelocity(d, p);
    tracer_add(p->weapon, eye.x, eye.y, eye.z, v.x, v.y, v.z, now);
    effects_casing(p->weapon, p);
    if (hit.type == CAMERA_HIT_BLOCK)
        block_debris(hit);
    else if (hit.type == CAMERA_HIT_PLAYER)
        player_hit_effects(hit);
    p->shot_time = now;
}

// An unknown weapon reports a delay of 0.
WeaponTiming weapon_timing() {
    const WeaponInfo* w = weapon_table_get(local().weapon);
    return {game_conn.weapon_last_shot, w ? w->delay : 0.0f, game_conn.local_player_ammo};
}
