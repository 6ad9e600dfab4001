#pragma once
// The player record and the movement physics shared by the local player, everyone
// else and the practice server's bodies. Player vectors are in the client frame
// (y up); the movement step alone works in the wire frame (z down, 0 at the top)
// and converts at its ends.

#include <array>
#include <cstdint>
#include <string_view>

#include "base/vec3.h"
#include "world/map.h"

struct Ray;

constexpr int PLAYERS_MAX = 256;
constexpr int PLAYER_NAME_SIZE = 20; // 19 characters and the terminator

// Movement key bits, as on the wire.
enum : uint8_t {
    PLAYER_KEY_FORWARD = 1 << 0,
    PLAYER_KEY_BACKWARD = 1 << 1,
    PLAYER_KEY_LEFT = 1 << 2,
    PLAYER_KEY_RIGHT = 1 << 3,
    PLAYER_KEY_JUMP = 1 << 4,
    PLAYER_KEY_CROUCH = 1 << 5,
    PLAYER_KEY_SNEAK = 1 << 6,
    PLAYER_KEY_SPRINT = 1 << 7,
};

// Fire bits, as on the wire.
enum : uint8_t {
    PLAYER_FIRE_PRIMARY = 1 << 0,
    PLAYER_FIRE_SECONDARY = 1 << 1,
};

enum : uint8_t {
    PLAYER_TEAM_SPECTATOR = 255,
};

enum : uint8_t {
    PLAYER_TOOL_SPADE = 0,
    PLAYER_TOOL_BLOCK = 1,
    PLAYER_TOOL_GUN = 2,
    PLAYER_TOOL_GRENADE = 3,
};

enum : uint8_t {
    PLAYER_WEAPON_RIFLE = 0,
    PLAYER_WEAPON_SMG = 1,
    PLAYER_WEAPON_SHOTGUN = 2,
};

// Body constants (blocks).
constexpr float PLAYER_HALF_WIDTH = 0.45f;
constexpr float PLAYER_EYE_STANDING = 1.1f; // camera above the eye point
constexpr float PLAYER_EYE_CROUCHING = 1.05f;
constexpr float PLAYER_CROUCH_DROP = 0.9f; // how far crouching lowers the body

// Times are window_time seconds; velocities are blocks per 1/32 s.
struct Player {
    char name[PLAYER_NAME_SIZE];
    Vec3f position;           // body reference point: body spans 2.25 below to 0.45 above (standing)
    Vec3f orientation;        // unit view direction
    Vec3f orientation_smooth; // smoothed view direction
    Vec3f casing_position;    // written while the player is drawn
    Vec3f casing_direction;   // written while the player is drawn
    float shot_time;          // last shot shown (other players only)
    int32_t ammo;             // magazine as far as other players' effects go
    float spade_time;
    uint8_t spade_stroke; // 1 while a stroke is under way
    uint8_t spade_kind;   // 1 primary, 2 secondary, 0 none
    int32_t score;
    uint8_t team;   // 0, 1 or PLAYER_TEAM_SPECTATOR
    uint8_t weapon; // PLAYER_WEAPON_*; from the server unchecked
    uint8_t tool;   // PLAYER_TOOL_*
    uint8_t alive;
    uint8_t connected;
    float tool_time;      // last placement, block line or throw
    float gun_block_time; // the gun fires only 0.5 s after this
    float gun_lower_time;
    uint8_t gun_lowered;
    uint8_t block_red, block_green, block_blue;
    uint8_t keys;       // PLAYER_KEY_* bits
    uint8_t fire;       // PLAYER_FIRE_* bits
    float primary_time; // primary button went down
    float secondary_time;
    uint8_t jump;     // 1 = jump on the next step; set only on the ground: the step does not check
    uint8_t airborne; // written only by the clip move
    uint8_t wade;     // written only by the clip move
    float climb_time; // last automatic climb
    Vec3f velocity;
    Vec3f eye; // position, raised briefly after a climb
    float step_sound_time;
    float step_time; // last step-animation flip
    uint8_t step_phase;
};

// What one movement step did, for its sounds (bit set of PLAYER_EVENT_*).
enum : unsigned {
    PLAYER_EVENT_JUMP = 1 << 0,
    PLAYER_EVENT_WATERJUMP = 1 << 1,
    PLAYER_EVENT_LAND = 1 << 2,
    PLAYER_EVENT_WATERLAND = 1 << 3,
    PLAYER_EVENT_FALLHURT = 1 << 4,
    PLAYER_EVENT_FOOTSTEP = 1 << 5, // on wade: a wading step
    PLAYER_EVENT_CLIMB = 1 << 6,
};

// Clears the per-life state; name, team, weapon, score and position stay.
void player_reset(Player* p);
// Copies a received name, cutting it to 19 characters and terminating it.
void player_set_name(Player* p, std::string_view name);
// 1.05 while crouching, else 1.1: the camera's height above the eye point.
float player_eye_height(const Player* p);
// Solid test in the wire frame: the map edge is a wall, above the map is air,
// wire layer 63 reads as 62 and everything below as solid.
bool player_clip_test(MapView map, float x, float y, float z);
// Whether the four corners of a body at wire (px, py) are free at wire height z.
bool player_corners_free(MapView map, float px, float py, float z);
// A fresh crouch: on the ground the body drops by PLAYER_CROUCH_DROP so the feet stay
// where they are; in the air the legs are pulled up instead. Sets the crouch key bit.
void player_crouch(Player* p);
// 1 when the player may stand (raised if needed), 0 when there is no room.
int player_uncrouch(MapView map, Player* p);
// One movement step of dt seconds (a tumbling body when dead); returns the
// PLAYER_EVENT_* bits for the caller to play.
unsigned player_move(MapView map, Player* p, float dt);
// The same step with an explicit clock (window_time seconds).
unsigned player_move_at(MapView map, Player* p, float dt, float now);
// Blend of a smoothed view and the current one over dt (0.7 / 0.3 per 1/60 s).
Vec3f player_smooth_orientation(Vec3f smooth, Vec3f target, float dt);
