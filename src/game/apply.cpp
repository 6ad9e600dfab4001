/*
 * Carries out decoded server packets: each changes the shared players, gamestate or game_conn and
 * tells the player through chat lines, popups and local sounds. State is generally changed first
 * and the text formatted afterwards, so a line can show the new values. Chat list 0 takes messages
 * and announcements, list 1 the kill feed. Player ids index players directly, so callers must pass
 * ids within that array. Teams are checked with in_team where a number other than 0 or 1 would
 * reach a team array or the 1 - team arithmetic.
 */
#include "game/apply.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "base/clock.h"
#include "base/console.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/effects.h"
#include "game/gamestate.h"
#include "game/players.h"
#include "game/weapon.h"
#include "render/world.h"

namespace {

float now() { return float(window_time()); }

// Players can carry other team values, for which 1 - team would not name an opponent.
bool in_team(uint8_t team) { return team == 0 || team == 1; }

// Territory grid cell "A0" .. "H7" from a wire position; never outside the grid
// (NaN counts as 0).
char grid_letter(float v, char first) {
    // Cells are 64 blocks wide: 130.5 gives 130 / 64 = 2, so 'A' becomes 'C'. The range is tested
    // before the conversion because converting NaN or a float beyond int's range is undefined; the
    // negated comparison is what catches NaN.
    int cell = !(v >= 0.0f) ? 0 : (v >= 511.0f ? 7 : int(v) / 64);
    return char(first + cell);
}

// The kill feed's line of a kill.
void kill_line(const PacketKillAction& p, const Player& killer, const Player& victim, char* line, size_t size) {
    const char* k = killer.name;
    const char* v = victim.name;
    // The server names the victim as his own killer: a suicide, not "X killed X".
    if (p.killer == p.victim && p.kill_type <= 3) {
        // Indexed by kill_type, which the condition above limits to 3; type 3 gives "X committed
        // suicide (Grenade)".
        static constexpr const char* how[4] = {"", " (Headshot)", " (Spade)", " (Grenade)"};
        snprintf(line, size, "%s committed suicide%s", v, how[p.kill_type]);
        return;
    }
    switch (p.kill_type) {
    case 0: {
        // The packet's cause does not say which gun it was, so the name comes from the weapon the
        // killer holds when the packet is applied.
        const WeaponInfo* w = weapon_table_get(killer.weapon);
        snprintf(line, size, "%s killed %s (%s)", k, v, w ? w->name : "unknown");
        break;
    }
    case 1:
        snprintf(line, size, "%s killed %s (Headshot)", k, v);
        break;
    case 2:
        snprintf(line, size, "%s killed %s (Spade)", k, v);
        break;
    case 3:
        snprintf(line, size, "%s killed %s (Grenade)", k, v);
        break;
    // Types 4 to 6 name only the victim, and they get here even when killer and victim are the
    // same, since the suicide case stops at 3.
    case 4:
        snprintf(line, size, "%s fell to far", v);
        break;
    case 5:
        snprintf(line, size, "%s changed teams", v);
        break;
    case 6:
        snprintf(line, size, "%s changed weapons", v);
        break;
    default: // kill types of server scripts: the kill without its cause
        if (p.killer == p.victim)
            snprintf(line, size, "%s died", v);
        else
            snprintf(line, size, "%s killed %s", k, v);
        break;
    }
}

} // namespace

// Servers name their teams "Blue Team": the line adds "team" only when the name
// does not end in it already.
void apply_joined(std::string_view name, uint8_t team) {
    const char* team_name = gamestate_team_name(team);
    // A name that is just "Team" counts as well; testing n == 4 first keeps the unsigned n - 5
    // from wrapping round.
    const size_t n = strlen(team_name);
    // The word "team", not a name such as "Steam" that only ends in its letters.
    const bool ends_in_team = n >= 4 && strncasecmp(team_name + n - 4, "team", 4) == 0 &&
                              (n == 4 || !isalpha(static_cast<unsigned char>(team_name[n - 5])));
    char line[CHAT_LINE_SIZE];
    // A string_view need not end in a zero byte, so its length is passed as the precision.
    snprintf(line, sizeof line, "%.*s joined the %s%s", int(name.size()), name.data(), team_name,
             ends_in_team ? "" : " team");
    chat_add(0, CHAT_RED, line);
}

void apply_kill(const PacketKillAction& p, double session_time) {
    Player& victim = players[p.victim];
    Player& killer = players[p.killer];
    if (p.victim == game_conn.local_player_id) {
        camera_mode = CAMERA_MODE_FOLLOW;
        camera_follow = game_conn.local_player_id;
        game_conn.local_player_death_time = now();
        game_conn.local_player_respawn_delay = p.respawn_time;
        effects_sound_local(EFFECTS_DEATH);
        // A death by one's own hand leaves the hurt time and source as they were, for there is no
        // other player to point at.
        if (p.killer != p.victim) {
            game_conn.local_player_hurt_time = game_conn.local_player_death_time;
            game_conn.local_player_hurt_source = killer.position;
        }
    }
    // Held keys and fire bits are cleared with the life, so the dead player does not go on moving
    // or shooting on old input.
    victim.alive = 0;
    victim.keys = 0;
    victim.fire = 0;
    // Decided by the ids alone, whatever the kill type; a suicide earns nothing.
    if (p.killer != p.victim)
        killer.score += 1;

    char line[CHAT_LINE_SIZE];
    kill_line(p, killer, victim, line, sizeof line);
    if (console_verbose) { // the same line live and in its replay: tests compare the two
        char said[CHAT_LINE_SIZE + 64], shown[CHAT_LINE_SIZE + 64];
        // The score has already been raised, so the line reports the new total.
        snprintf(said, sizeof said, "%s; %s has %d", line, killer.name, int(killer.score));
        console_debug("Kill feed at %.1f s: %s", session_time,
                      console_printable(said, sizeof said, shown, sizeof shown));
    }
    // Kills that involve the local player stand out in red. Others take the killer's team colour,
    // and get no line when the killer is on neither team.
    if (p.killer == game_conn.local_player_id || p.victim == game_conn.local_player_id)
        chat_add(1, CHAT_RED, line);
    else if (in_team(killer.team))
        chat_add(1, gamestate_team_color(killer.team), line);
}

void apply_chat(const PacketChatMessage& p) {
    const Player& sender = players[p.player_id];
    char line[CHAT_LINE_SIZE];
    int used = 0;
    if (p.chat_type != PACKET_CHAT_SYSTEM) {
        if (sender.connected)
            used = snprintf(line, sizeof line, "%s (%s): ", sender.name, gamestate_team_name(sender.team));
        else
            used = snprintf(line, sizeof line, ": ");
    }
    if (used < 0)
        used = 0;
    // snprintf returns the length the whole prefix would have had, which can exceed the buffer;
    // unclamped, the subtraction below would wrap to a huge room.
    if (used > int(sizeof line) - 1)
        used = int(sizeof line) - 1;
    // The text is cut so that prefix and text fit one 255-character line.
    size_t room = sizeof line - 1 - size_t(used);
    size_t n = p.text.size() < room ? p.text.size() : room;
    // The text carries its own length and no terminator is relied on, hence the explicit zero
    // after it.
    memcpy(line + used, p.text.data(), n);
    line[size_t(used) + n] = 0;
    // Names and text come from the server: no escape sequence reaches the terminal.
    char shown[CHAT_LINE_SIZE];
    printf("%s\n", console_printable(line, sizeof line, shown, sizeof shown));

    // Team chat from a sender who is not connected takes the local player's team colour, as such a
    // slot has no current team to go by.
    uint32_t color = CHAT_WHITE;
    if (p.chat_type == PACKET_CHAT_TEAM)
        color = gamestate_team_color(sender.connected ? sender.team : players[game_conn.local_player_id].team);
    else if (p.chat_type == PACKET_CHAT_SYSTEM)
        color = CHAT_RED;
    chat_add(0, color, line);
}

void apply_player_left(uint8_t id) {
    Player& pl = players[id];
    pl.connected = 0;
    pl.alive = 0;
    char line[CHAT_LINE_SIZE];
    // Only the flags were cleared, so the slot still holds the name for this line.
    snprintf(line, sizeof line, "%s disconnected", pl.name);
    chat_add(0, CHAT_RED, line);
}

void apply_territory_capture(const PacketTerritoryCapture& p) {
    if (gamestate.mode != PACKET_MODE_TC || p.territory >= gamestate.tc.territory_count)
        return;
    PacketTerritory& t = gamestate.tc.territory[p.territory];
    t.team = p.team;
    // A team other than 1 is named as team 0, which keeps the index in range; the territory itself
    // stores the number as sent.
    const char* team = gamestate.team[p.team == 1 ? 1 : 0].name;
    char line[CHAT_LINE_SIZE];
    // The x position gives the letter and y the digit: 130, 450 reads "C7".
    snprintf(line, sizeof line, "%s have captured %c%c", team, grid_letter(t.position.x, 'A'),
             grid_letter(t.position.y, '0'));
    chat_add(0, CHAT_RED, line);
    effects_sound_local(p.winning ? EFFECTS_HORN : EFFECTS_PICKUP);
    if (p.winning) {
        snprintf(line, sizeof line, "%s Team Wins!", team);
        chat_showpopup(line, 5.0f);
    }
}

void apply_intel_capture(const PacketIntelCapture& p) {
    Player& carrier = players[p.player_id];
    carrier.score += 10;
    effects_sound_local(p.winning ? EFFECTS_HORN : EFFECTS_PICKUP);
    // The score and the sound apply to a carrier of any team, but a team score and a line need
    // team 0 or 1.
    if (!in_team(carrier.team))
        return;
    uint8_t team = carrier.team;
    gamestate.ctf.score[team]++;
    char line[CHAT_LINE_SIZE];
    snprintf(line, sizeof line, "%s has captured the %s Intel", carrier.name, gamestate.team[1 - team].name);
    chat_add(0, CHAT_RED, line);
    if (p.winning) {
        snprintf(line, sizeof line, "%s Team Wins!", gamestate.team[team].name);
        chat_showpopup(line, 5.0f);
    }
}

void apply_intel_pickup(const PacketIntelPickup& p) {
    const Player& pl = players[p.player_id];
    effects_sound_local(EFFECTS_PICKUP);
    if (!in_team(pl.team))
        return;
    int intel = 1 - pl.team; // a player carries the other team's intel
    // Bit n is set while intel n is being carried. A player of team 0 takes intel 1, which sets
    // bit value 2.
    gamestate.ctf.intel_flags |= uint8_t(1 << intel);
    gamestate.ctf.intel[intel].carrier = p.player_id;
    char line[CHAT_LINE_SIZE];
    snprintf(line, sizeof line, "%s has the %s Intel", pl.name, gamestate.team[intel].name);
    chat_add(0, CHAT_RED, line);
}

void apply_intel_drop(const PacketIntelDrop& p) {
    const Player& pl = players[p.player_id];
    if (!in_team(pl.team))
        return;
    int intel = 1 - pl.team;
    // Clears only this intel's bit: with both carried, flags 3 become 1 when intel 1 is dropped.
    // From then on its place is the dropped position, not the carrier.
    gamestate.ctf.intel_flags &= uint8_t(~(1 << intel));
    gamestate.ctf.intel[intel].position = p.position;
    char line[CHAT_LINE_SIZE];
    snprintf(line, sizeof line, "%s has dropped the %s Intel", pl.name, gamestate.team[intel].name);
    chat_add(0, CHAT_RED, line);
}

void apply_notice(const char* text, float seconds) { chat_showpopup(text, seconds); }

// Joins the same list, in the same colour, as the join and leave lines.
void apply_own_line(const char* text) { chat_add(0, CHAT_RED, text); }

bool apply_map(std::span<const uint8_t> vxl) { return world_load_vxl(vxl); }
