#pragma once
// What the server's game messages do to the game floor once a reader has decoded
// them: the players and scores, the game state, the local player, the chat log,
// kill feed and centred notice, with their sounds. The readers (net/read.cpp) call these.

#include <cstdint>
#include <span>
#include <string_view>

#include "proto/packets.h"

// "<name> joined the <team> team" (the team's name alone when it ends in "team").
void apply_joined(std::string_view name, uint8_t team);
// A kill (any kill type: script ones name no cause): the victim down, the killer's
// point, the local player's death, the kill feed's line (with --verbose also on the
// console, stamped with session_time: seconds into the session or its replay).
void apply_kill(const PacketKillAction& p, double session_time);
// A chat line with its sender's prefix and colour, also on the console.
void apply_chat(const PacketChatMessage& p);
// The player's slot empties: "<name> disconnected".
void apply_player_left(uint8_t id);
// Territory control: a capture with its line, sound and the winner's notice.
void apply_territory_capture(const PacketTerritoryCapture& p);
// Capture the intel (the game mode already checked): capture, pickup, drop.
void apply_intel_capture(const PacketIntelCapture& p);
void apply_intel_pickup(const PacketIntelPickup& p);
void apply_intel_drop(const PacketIntelDrop& p);
// A notice centred on the screen for `seconds` (connection trouble, a server's reason).
void apply_notice(const char* text, float seconds);
// A line of the client's own in the chat log, in red: what became of something asked for.
void apply_own_line(const char* text);
// A whole VXL map becomes the world (store and meshes); false when it is refused, and
// the map already loaded stays.
bool apply_map(std::span<const uint8_t> vxl);
