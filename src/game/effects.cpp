#include "game/effects.h"

EffectsHooks effects = {nullptr, nullptr, nullptr, nullptr, nullptr};

void effects_sound(uint8_t sound, uint8_t kind, float x, float y, float z, int follow) {
    if (effects.sound && sound < EFFECTS_SOUND_COUNT)
        effects.sound(sound, kind, x, y, z, 0.0f, 0.0f, 0.0f, follow);
}

void effects_sound_moving(uint8_t sound, float x, float y, float z, float vx, float vy, float vz) {
    if (effects.sound && sound < EFFECTS_SOUND_COUNT)
        effects.sound(sound, EFFECTS_WORLD, x, y, z, vx, vy, vz, -1);
}

void effects_sound_local(uint8_t sound) { effects_sound(sound, EFFECTS_LOCAL, 0.0f, 0.0f, 0.0f, -1); }

void effects_send(uint8_t id, std::span<const uint8_t> payload) {
    if (effects.send)
        effects.send(id, payload.data(), static_cast<int>(payload.size()));
}

void effects_debris(uint32_t color, float x, float y, float z, int count) {
    if (effects.debris)
        effects.debris(color, x, y, z, count);
}

void effects_blood(float x, float y, float z) {
    if (effects.blood)
        effects.blood(x, y, z);
}

void effects_casing(uint8_t weapon, const Player* p) {
    if (effects.casing)
        effects.casing(weapon, p);
}
