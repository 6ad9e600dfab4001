#pragma once
// The server list as data: rows parsed from the list service's JSON, the
// fixed local row, their order, and the browser's pure layout rules.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/version.h"

// Text fields hold at most one character less than their size, zero-terminated.
struct ServerEntry {
    int32_t players_current; // -1 for the local row
    int32_t players_max;
    char name[32];
    char map[21];
    char game_mode[8];
    int32_t latency;     // milliseconds, as the service reports it
    char identifier[32]; // "zpl://host:port"
    char country[4];
};

constexpr const char* SERVERLIST_VERSION = "v" SW_VERSION;
constexpr const char* SERVERLIST_LOCAL_NAME = "localhost on 32887";
constexpr const char* SERVERLIST_LOCAL_ADDRESS = "zpl://16777343:32887"; // 127.0.0.1 as one integer

// The row for a server on this machine.
ServerEntry serverlist_local_entry();
// Replaces rows with the local row followed by one row per object in the array
// of body (none when body is no JSON array); players gets the sum of the fetched
// players_current. Missing or mistyped fields become 0 or empty text.
void serverlist_parse(std::string_view body, std::vector<ServerEntry>* rows, int32_t* players);
// The row of a LAN game from its answer to "HELLOLAN" (a JSON object: name,
// players_current, players_max, map, game_mode, game_version) at identifier;
// false when the answer is no JSON object.
bool serverlist_parse_lan(std::string_view body, const char* identifier, ServerEntry* out);
// Strict order: local row first, then more players first, ties by lower latency.
bool serverlist_before(const ServerEntry& a, const ServerEntry& b);
void serverlist_sort(std::span<ServerEntry> rows);
// Grey level of a row's text: 1 when hovered, live, or the local row; 0.5 when empty or full.
float serverlist_brightness(const ServerEntry& e, bool hovered);
// True when the version body is exactly the running version.
bool serverlist_version_current(std::string_view body);
// Keeps scroll (pixels) within the rows of count entries at scale s; returns
// the bar position r between 0 (top) and 1 (bottom).
float serverlist_scroll_clamp(float* scroll, int32_t count, float s);
// True when the typed text names a regular file, a map to play without a server;
// folders, pipes and devices are not (they cannot be read whole).
bool serverlist_map_file(const char* path);
// The row under the cursor (y bottom-up), or -1.
int32_t serverlist_row_at(double x, double y, float x0, float s, float scroll, int32_t count);
