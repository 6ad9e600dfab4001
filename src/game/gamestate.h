#pragma once
// The state of the running game that the server sends: teams, mode, scores,
// intel, territories, progress. The readers write it; screens and drawing read it.

#include <cstdint>

#include "proto/packets.h"

struct GameStateTeam {
    char name[PACKET_TEAM_NAME_LENGTH + 1]; // always terminated
    uint8_t red, green, blue;
};

// Positions of intel, bases and territories stay in the wire frame.
struct GameState {
    GameStateTeam team[2];
    uint8_t mode;       // PacketMode; other values keep the last mode data
    PacketCtfState ctf; // mode 0
    PacketTcState tc;   // mode 1; territory_count never above 16
    uint8_t progress_team;
    uint8_t progress_territory;
    float progress;       // 0..1 at progress_start
    float progress_rate;  // signed, per second
    float progress_start; // window_time of the last PacketProgressBar
    // Set by the first state packet of a connection: players announced before it
    // get their joined line then, once the team names are known.
    bool named = false;
};
extern GameState gamestate;

// Team colour packed 0x00BBGGRR; 0 (black) for a team other than 0 and 1.
uint32_t gamestate_team_color(uint8_t team);
// Team name for 0 and 1, "Spectator" for 255, "unknown" otherwise.
const char* gamestate_team_name(uint8_t team);
// Whether an intel, base or territory at this wire position is placed: finite and
// inside the map. What is not placed is not drawn.
bool gamestate_object_placed(PacketVec3 wire);
// Back to the state before any server spoke: no teams, no mode data (a TEAM_COLORS event).
void gamestate_reset();
