/*
 * Keeps the one gamestate record and answers range-checked lookups on it, so ids and positions
 * straight from a packet can be passed in.
 */
#include "game/gamestate.h"

#include "base/event.h"

#include "game/players.h"

GameState gamestate;

namespace {
bool in_team(uint8_t team) { return team == 0 || team == 1; }
} // namespace

uint32_t gamestate_team_color(uint8_t team) {
    if (!in_team(team))
        return 0;
    const GameStateTeam& t = gamestate.team[team];
    // Red 1, green 2, blue 3 gives 0x00030201.
    return uint32_t(t.red) | uint32_t(t.green) << 8 | uint32_t(t.blue) << 16;
}

const char* gamestate_team_name(uint8_t team) {
    if (in_team(team))
        return gamestate.team[team].name;
    return team == PLAYER_TEAM_SPECTATOR ? "Spectator" : "unknown";
}

bool gamestate_object_placed(PacketVec3 w) {
    // Written so that NaN fails every comparison.
    return w.x >= 0.0f && w.x < 512.0f && w.y >= 0.0f && w.y < 512.0f && w.z >= 0.0f && w.z <= 64.0f;
}

void gamestate_reset() {
    // Cleared before the signal, so a TEAM_COLORS handler reads the empty teams.
    gamestate = GameState{};
    event_signal(EventKind::TEAM_COLORS);
}
