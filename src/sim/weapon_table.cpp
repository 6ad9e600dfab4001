/*
 * Turns a weapon byte into a pointer to a constant row that stays valid for the whole run; bytes
 * from 3 up give null, so callers test first.
 */
#include "sim/weapon_table.h"

namespace {

// Indexed by the weapon byte: rifle, SMG, shotgun.
constexpr WeaponInfo weapon_table[3] = {
    {"Rifle", 10, 50, 0.5f, 0.006f, 1, 50, 0.05f, 0.0001f, false, 2.5f, 0.3f, {49, 100, 33, 33}},
    {"SMG", 30, 120, 0.1f, 0.012f, 1, 34, 0.0125f, 0.00005f, false, 2.5f, 0.125f, {29, 75, 18, 18}},
    {"Shotgun", 6, 48, 1.0f, 0.024f, 8, 20, 0.1f, 0.0002f, true, 0.5f, 0.75f, {27, 37, 16, 16}},
};

} // namespace

const WeaponInfo* weapon_table_get(uint8_t weapon) { return weapon < 3 ? &weapon_table[weapon] : nullptr; }
