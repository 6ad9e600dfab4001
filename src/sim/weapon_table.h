#pragma once
// The weapon table: the figures of the rifle, SMG and shotgun that the client's
// guns and the practice server's rules both read, indexed by the weapon byte.

#include <cstdint>

// Hit types of PacketHit that index WeaponInfo::damage.
constexpr int WEAPON_TABLE_BODY_PARTS = 4; // 0 torso, 1 head, 2 arms, 3 legs

struct WeaponInfo {
    const char* name;                    // kill-feed name
    int magazine;                        // rounds after a refill
    int reserve;                         // reserve after a refill
    float delay;                         // seconds between shots
    float spread;                        // scaled by WEAPON_SPREAD_UNIT per random difference
    int pellets;                         // hit-scans per shot
    int block_damage;                    // per pellet, out of 100
    float recoil_up;                     // radians of pitch per shot
    float recoil_side;                   // yaw factor of the side kick
    bool shell_reload;                   // one shell per reload_time, else the whole magazine
    float reload_time;                   // seconds
    float kick;                          // view-model travel back at a shot, blocks
    int damage[WEAPON_TABLE_BODY_PARTS]; // health one pellet takes, by hit type
};

// The table entry of a weapon byte; null for a value outside the table (the
// byte comes from the other side unchecked).
const WeaponInfo* weapon_table_get(uint8_t weapon);
