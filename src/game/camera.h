#pragma once
// The viewpoint: the four camera modes and their controllers, the view matrix,
// the frustum planes, and the rays that find the block or player under the
// crosshair. Everything is in the client frame (y up); angles are radians.

#include <cstdint>

#include "game/local_player.h"
#include "game/players.h"

enum : uint8_t {
    CAMERA_MODE_OVERVIEW = 0,    // looking down on the map before joining
    CAMERA_MODE_FIRSTPERSON = 1, // the local player's eyes
    CAMERA_MODE_FREE = 2,        // spectator flight
    CAMERA_MODE_FOLLOW = 3,      // behind a team mate after death
};

// camera_raycast modes.
enum : int {
    CAMERA_RAY_EMPTY = 0, // the empty block in front of the face hit
    CAMERA_RAY_SOLID = 1, // the solid block hit, and the one before it
};

enum : uint8_t {
    CAMERA_HIT_NONE = 0,
    CAMERA_HIT_BLOCK = 1,
    CAMERA_HIT_PLAYER = 2,
};

// Body-part bits of Hit.parts.
enum : uint8_t {
    CAMERA_PART_TORSO = 1 << 0,
    CAMERA_PART_HEAD = 1 << 1,
    CAMERA_PART_ARMS = 1 << 2,
    CAMERA_PART_LEGS = 1 << 3,
};

extern uint8_t camera_mode;                // CAMERA_MODE_*; starts free
extern float camera_x, camera_y, camera_z; // starts (256, 60, 256)
extern float camera_rot_x;                 // yaw
extern float camera_rot_y;                 // pitch: 0 up, pi/2 level, pi down
extern float camera_fov;                   // vertical, degrees
extern float camera_speed;                 // free flight, blocks per second
extern float camera_size;                  // free camera box width and depth
extern float camera_height;                // free camera box height
extern Vec3f camera_velocity;              // movement of the last frame (listener velocity)
extern int camera_follow;                  // player id followed in follow mode
extern float frustum[6][4];                // planes a, b, c, d with |(a, b, c)| = 1; inside when > 0

// Crosshair target found by player_update: a player and his part
// (-1 none, 0 torso, 1 head, 2 arms, 3 legs).
extern int camera_target_player;
extern int camera_target_part;

struct BlockHit {
    int32_t x, y, z;                // the block found
    int32_t prev_x, prev_y, prev_z; // the block the ray was in just before
};

struct Hit {
    uint8_t type;                   // CAMERA_HIT_*
    float x, y, z;                  // block corner or the player's position
    float distance;                 // squared distance from the origin; FLT_MAX for nothing
    int32_t prev_x, prev_y, prev_z; // empty block in front of the hit block
    uint8_t player;                 // player hit
    uint8_t parts;                  // CAMERA_PART_* crossed
};

// Unit view direction from yaw and pitch.
Vec3f camera_direction();
// Clamps the pitch and wraps the yaw; call after every change of the angles.
void camera_apply();
// Field of view for the projection, narrower while aiming down the sights.
float camera_fov_current();
// Runs the controller of camera_mode and loads the view matrix. Once per frame;
// in first person the local player samples what in holds (the app builds it).
void camera_update(float dt, const LocalPlayerInput& in);
// One free-flight step towards dir (zero: keep gliding), stopping per axis at
// solid voxels, the map sides and the bottom; moves the camera.
void camera_free_step(Vec3f dir, float dt);
// Follow-camera distance behind target t along d: 5 in the open, shorter before a
// wall, negative when t itself is inside something.
float camera_follow_distance(Vec3f t, Vec3f d);
// Recomputes frustum from projection x view x model. Once per frame, after the matrices.
void camera_extract_frustum();
// Box of half-width s reaching from y to y + h against the frustum:
// 0 outside, 1 partly inside, 2 fully inside.
int camera_cube_in_frustum(float x, float y, float z, float s, float h);
// Grid walk of at most 128 direction lengths; a static result, or null for none.
const BlockHit* camera_raycast(int mode, float x, float y, float z, float dx, float dy, float dz);
// camera_raycast from the camera along its direction.
const BlockHit* camera_hit_block(int mode);
// Hit-scan for blocks and players within range; ignore < 0 ignores nobody.
void camera_hit(Hit* hit, int ignore, float x, float y, float z, float dx, float dy, float dz, float range);
// camera_hit from a player's eye, ignoring him: along the camera for the local
// player, along his orientation for the others.
void camera_hit_fromplayer(Hit* hit, int id, float range);
