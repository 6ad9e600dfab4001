/*
 * Turns each request into an event for the frame's queue; nothing is played or drawn here. Sounds
 * outside the known set are dropped silently, and packets go through event_send while the rest use
 * event_push.
 */
#include "game/effects.h"

#include "sim/player.h"

void effects_sound(uint8_t sound, uint8_t kind, float x, float y, float z, int follow) {
    if (sound >= EFFECTS_SOUND_COUNT)
        return;
    Event e{};
    e.kind = EventKind::SOUND;
    // A follow id outside the player range becomes -1, so a bad id still gives a sound, one that
    // follows nobody.
    e.sound = {sound, kind, static_cast<int16_t>(follow >= 0 && follow < PLAYERS_MAX ? follow : -1), x, y, z};
    event_push(e);
}

void effects_sound_moving(uint8_t sound, float x, float y, float z, float vx, float vy, float vz) {
    if (sound >= EFFECTS_SOUND_COUNT)
        return;
    Event e{};
    e.kind = EventKind::SOUND;
    e.sound = {sound, EFFECTS_WORLD, -1, x, y, z, vx, vy, vz};
    event_push(e);
}

void effects_sound_local(uint8_t sound) { effects_sound(sound, EFFECTS_LOCAL, 0.0f, 0.0f, 0.0f, -1); }

void effects_send(uint8_t id, std::span<const uint8_t> payload) { event_send(id, payload); }

void effects_fire(uint8_t fire) {
    Event e{};
    e.kind = EventKind::FIRE;
    e.fire = fire;
    event_push(e);
}

void effects_debris(uint32_t color, float x, float y, float z, int count) {
    Event e{};
    e.kind = EventKind::DEBRIS;
    e.debris = {color, x, y, z, count};
    event_push(e);
}

void effects_blood(float x, float y, float z) {
    Event e{};
    e.kind = EventKind::BLOOD;
    e.at[0] = x;
    e.at[1] = y;
    e.at[2] = z;
    event_push(e);
}

void effects_casing(uint8_t weapon, const Player* p) {
    Event e{};
    e.kind = EventKind::CASING;
    // Positions and directions are copied out of the player, so the event keeps this moment even
    // if he moves or turns before the queue is drained.
    e.casing = {weapon,
                {p->casing_position.x, p->casing_position.y, p->casing_position.z},
                {p->orientation.x, p->orientation.y, p->orientation.z},
                {p->casing_direction.x, p->casing_direction.y, p->casing_direction.z}};
    event_push(e);
}
