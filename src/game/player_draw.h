#pragma once
// The jointed player figure: the KV6 parts placed from a player's state, the
// same placements tested against rays (the hit boxes are the drawn parts), the
// held tool with its first-person animation, and name tags for spectators.

#include "game/players.h"

struct Kv6Model;
struct Ray;

// Height of the drawn body above the eye point for players other than the local one.
constexpr float PLAYER_DRAW_BODY_STANDING = 0.85f;
constexpr float PLAYER_DRAW_BODY_CROUCHING = 0.8f;
constexpr float PLAYER_DRAW_TOOL_SETTLE = 0.5f;       // seconds after a tool use before the view model is free
constexpr float PLAYER_DRAW_TAG_SCALE = 0.010869565f; // name-tag text units to blocks
constexpr float PLAYER_DRAW_TAG_SIZE = 64.0f;

// Spade swing (degrees) about x and y: set while drawing, or by player_spade_angles_at alone.
extern float player_spade_angle_x;
extern float player_spade_angle_y;

// The model of a weapon's gun; null for a weapon outside the table (from the server
// unchecked): no gun is shown.
Kv6Model* player_gun_model(uint8_t weapon);
// Draws the player (render != 0) and/or tests the ray against his parts; returns
// the CAMERA_PART_* bits crossed. Dead players and spectators report nothing.
// The current model matrix is the parent when drawing; without drawing the
// parts are placed in world space. Installed as player_render_fn.
int player_render(Player* p, int id, const Ray* ray, int render);
// player_render with an explicit clock (window_time seconds).
int player_render_at(Player* p, int id, const Ray* ray, int render, float now);
// View-model offset of the local player's held tool in first person at now
// (window_time seconds); zero otherwise.
Vec3f player_tool_translation_at(const Player* p, float now);
// Sets player_spade_angle_x/y for the spade stroke under way at now (unchanged once it is over).
void player_spade_angles_at(const Player* p, float now);
// Name-tag colour (0 ... 1 each): the team colour blended toward the fog by
// horizontal distance over the render distance (clamped to the fog colour).
Vec3f player_tag_color(const uint8_t team_rgb[3], const float fog[3], float distance, float render_distance);
