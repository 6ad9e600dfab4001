#pragma once
// The four tools: which one is held (selection, the wheel, falling back when one
// runs out), the spade of every player (dig, wind-up, melee) and the rules of
// where the local player may build a block or a block line.

#include <cstdint>

#include "game/players.h"

struct BlockHit;

constexpr float TOOL_USE_DELAY = 0.5f;   // a tool acts only this long after tool_time
constexpr float TOOL_REACH_SQ = 25.0f;   // building reach, squared blocks from the camera
constexpr float TOOL_SPADE_RANGE = 4.0f; // spade reach, blocks
constexpr float TOOL_SPADE_CHOP = 0.2f;  // seconds between primary strokes
constexpr float TOOL_SPADE_DIG = 1.0f;   // seconds between secondary strokes
constexpr int TOOL_SPADE_DAMAGE = 50;    // block damage of a primary stroke
constexpr uint8_t TOOL_HIT_MELEE = 4;    // PacketHit type of a spade blow

// What the local player has left of each consumable tool.
struct ToolStock {
    int blocks;
    int rounds; // magazine + reserve
    int grenades;
};
ToolStock tool_stock();

// A switch: the switch sound, and the gun lowered and blocked from now.
void tool_switched(Player* p, float now);
// The select_1 ... select_4 keys: tool 0 ... 3; nothing when already held.
void tool_select(Player* p, uint8_t tool, float now);
// The tool the wheel goes to from held (up: previous), skipping tools with nothing left.
uint8_t tool_wheel_target(uint8_t held, bool up, const ToolStock& s);
// The wheel: moves to tool_wheel_target and plays the switch even when the tool stays.
void tool_wheel(Player* p, float offset, float now);
// A held tool with nothing left falls back: grenade to gun, gun to block, block to spade.
// Every frame in first person; true when it switched.
bool tool_availability(Player* p, float now);

// The spade of one connected player for this frame (packets only for the local player).
void tool_spade(Player* p, int id, float now);

// The empty block b in front of the aimed face may take a block: above height 1 and
// within reach of the camera at (cx, cy, cz).
bool tool_build_reach(const BlockHit* b, float cx, float cy, float cz);
// The same, and not the camera's own block or the one below it (a single placement).
bool tool_build_allowed(const BlockHit* b, float cx, float cy, float cz);
// Blocks of the line between two blocks (client frame), as the server walks it.
int tool_line_count(const int32_t start[3], const int32_t end[3]);
// Finishes a block line at the empty block b: sends PacketBlockLine and takes its
// blocks when enough are left. tool_time is set either way; false when nothing was sent.
bool tool_line_finish(Player* p, const int32_t start[3], const BlockHit* b, float cx, float cy, float cz, float now);
