// Grenades: slots, flight, drawing, explosion, and the local pin and throw.
#include "game/grenade.h"
#include "game/game_map.h"

#include <cmath>

#include "base/num.h"
#include "game/effects.h"
#include "proto/packets.h"
#include "render/kv6.h"
#include "render/matrix.h"
#include "render/particle.h"
#include "render/window.h"
#include "world/map.h"

namespace {

constexpr float GRENADE_TUMBLE = 0.05f;      // faster on every axis: the model tumbles
constexpr uint32_t GRENADE_SMOKE = 0x505050; // debris of a blast on land

bool finite3(PacketVec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void explode(const Grenade& g) {
    const Vec3f& p = g.position;
    // Client y points up, so this is a blast inside the bottom block layer. It takes the colour of
    // the map block there, or stays smoke grey when that block is empty.
    const bool water = p.y < 1.0f;
    const Vec3f& v = g.velocity;
    effects_sound_moving(water ? EFFECTS_WATEREXPLODE : EFFECTS_EXPLODE, p.x, p.y, p.z, v.x, v.y, v.z);
    uint32_t color = GRENADE_SMOKE;
    if (water) {
        // The bottom block under it; truncated towards zero like every conversion here
        // (the position is the server's: it may lie anywhere).
        const uint32_t c = map_get(num_trunc(p.x), 0, num_trunc(p.z));
        if (c != MAP_EMPTY)
            color = c;
    }
    particle_create(color, p.x, p.y + 1.5f, p.z, 20.0f, 1.5f, 64, 0.1f, 0.5f);
}

void draw(const Grenade& g, float now) {
    const Kv6Model& m = model_grenade;
    matrix_push();
    matrix_translate(g.position.x, g.position.y + m.zpiv * m.scale, g.position.z);
    const Vec3f& v = g.velocity;
    // The axis is horizontal and at right angles to the flight, so the model rolls along its path
    // at two turns per second. One slow component is enough to stop the spin, which also keeps a
    // resting grenade from rotating about a zero axis.
    if (std::fabs(v.x) > GRENADE_TUMBLE && std::fabs(v.y) > GRENADE_TUMBLE && std::fabs(v.z) > GRENADE_TUMBLE)
        matrix_rotate(-720.0f * now, -v.z, 0.0f, v.x);
    matrix_upload();
    kv6_render(&model_grenade, 0);
    matrix_pop();
}

// Sends a grenade of the local player and creates it here at once.
void launch(const Player& p, float fuse, Vec3f velocity, float now) {
    PacketGrenade g{};
    g.player_id = game_conn.local_player_id;
    g.fuse = fuse;
    g.position = packet_position_to_wire(p.position);
    g.velocity = packet_direction_to_wire(velocity);
    // The same packet goes to the server and to grenade_spawn, so the local copy passes through
    // the same checks and frame conversion as one the server announces.
    effects_send_packet(g);
    grenade_spawn(g, now);
}

} // namespace

Grenade* grenade_new(float now) {
    for (Grenade& g : game_map.grenades)
        if (!g.active) {
            g.active = 1;
            g.created = now;
            return &g;
        }
    return &game_map.grenades[GRENADE_MAX - 1];
}

void grenade_spawn(const PacketGrenade& p, float now) {
    // Tested before a slot is taken. An infinite fuse would never run out and would hold its slot
    // until the map is reset.
    if (!std::isfinite(p.fuse) || !finite3(p.position) || !finite3(p.velocity))
        return;
    Grenade* g = grenade_new(now);
    // Set again because grenade_new returns the last slot untouched when all are in use, still
    // with the old grenade's creation time.
    g->active = 1;
    g->created = now;
    g->owner = p.player_id;
    g->fuse = p.fuse;
    g->position = packet_position_to_client(p.position);
    g->velocity = packet_direction_to_client(p.velocity);
}

int grenade_move(Grenade* g, float dt) {
    // The flight step works in the wire frame, so position and velocity are converted there and
    // back on each step.
    Vec3f pos = packet_position_to_wire(g->position), vel = packet_direction_to_wire(g->velocity);
    const int result = grenade_flight_step(map_store_view(), &pos, &vel, dt);
    g->position = packet_position_to_client(pos);
    g->velocity = packet_direction_to_client(vel);
    return result;
}

void grenade_update(float dt) { grenade_update_at(dt, static_cast<float>(window_time()), 1); }

void grenade_update_at(float dt, float now, int draw_them) {
    for (Grenade& g : game_map.grenades) {
        if (!g.active)
            continue;
        // Created at 10 with fuse 3, it still flies at 13 and explodes on the first update after
        // that. With fuse 0 it goes off on the first update whose clock is past its creation.
        if (now - g.created <= g.fuse) {
            if (grenade_move(&g, dt) == 2)
                effects_sound_moving(EFFECTS_GRENADEBOUNCE, g.position.x, g.position.y, g.position.z, g.velocity.x,
                                     g.velocity.y, g.velocity.z);
            if (draw_them)
                draw(g, now);
        } else {
            explode(g);
            g.active = 0;
        }
    }
}

void grenade_pin(Player* p, float now) {
    effects_sound(EFFECTS_PIN, EFFECTS_LOCAL, 0.0f, 0.0f, 0.0f, game_conn.local_player_id);
    // The fuse burns from here: grenade_throw and grenade_held both measure the cooking time from
    // primary_time.
    p->primary_time = now;
    game_conn.grenade_cooking = 1;
}

void grenade_throw(Player* p, float now) {
    // A grenade that went off in the hand is not thrown as well.
    if (!game_conn.grenade_cooking)
        return;
    game_conn.grenade_cooking = 0;
    game_conn.local_player_grenades = game_conn.local_player_grenades > 0 ? game_conn.local_player_grenades - 1 : 0;
    if (now - p->primary_time < GRENADE_FUSE) {
        const Vec3f v = {p->orientation.x + p->velocity.x, p->orientation.y + p->velocity.y,
                         p->orientation.z + p->velocity.z};
        // Only the rest of the fuse is sent: pin out at 10, released at 11.2, leaves 1.8 s. The
        // throw adds the player's own velocity to the view direction.
        launch(*p, p->primary_time + GRENADE_FUSE - now, v, now);
    } else {
        launch(*p, 0.0f, {0.0f, 0.0f, 0.0f}, now);
    }
    p->tool_time = now;
}

void grenade_held(Player* p, float now) {
    if (!game_conn.grenade_cooking || now - p->primary_time <= GRENADE_FUSE)
        return;
    // Clearing this makes the later button release a no-op in grenade_throw, so one pin costs one
    // grenade.
    game_conn.grenade_cooking = 0;
    game_conn.local_player_grenades = game_conn.local_player_grenades < 2 ? 0 : game_conn.local_player_grenades - 1;
    launch(*p, 0.0f, {0.0f, 0.0f, 0.0f}, now);
    // The hand is drawn back in proportion to the time since primary_time while the button is
    // down, so this returns it to its start.
    p->primary_time = now;
}
