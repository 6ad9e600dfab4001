// Team and weapon menus, and the chat line: typed keys become join requests,
// team and weapon changes and chat messages.
#include "ui/ingame_menu.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "game/chat.h"
#include "game/players.h"
#include "net/network.h"
#include "net/read.h"
#include "render/window.h"
#include "ui/config.h"
#include "ui/hud_ingame.h"

// Holds the team picked by a player who has not joined until the weapon menu sends both in one
// join packet; a joined player's team change does not touch it.
uint8_t selected_team;

namespace {

constexpr int KEY_RELEASE = 0; // GLFW's action codes as keyboard operations get them
constexpr int KEY_REPEAT = 2;

// Options 1, 2, 3 of the menus.
constexpr uint8_t team_options[3] = {0, 1, PLAYER_TEAM_SPECTATOR};
constexpr uint8_t weapon_options[3] = {PLAYER_WEAPON_RIFLE, PLAYER_WEAPON_SMG, PLAYER_WEAPON_SHOTGUN};

// 0, 1, 2 for select_1 .. select_3, else -1.
int option_of(int action_id) {
    // Relies on the three select actions having consecutive ids, since the difference is the index
    // into team_options and weapon_options.
    if (action_id >= CONFIG_ACTION_SELECT_1 && action_id <= CONFIG_ACTION_SELECT_3)
        return action_id - CONFIG_ACTION_SELECT_1;
    return -1;
}

void send_join(uint8_t team, uint8_t weapon) {
    const Player& p = players[game_conn.local_player_id];
    PacketExistingPlayer join{};
    join.player_id = game_conn.local_player_id;
    join.team = team;
    join.weapon = weapon;
    join.tool = PLAYER_TOOL_GUN;
    join.kills = 0;
    join.color = packet_color_rgb(p.block_red, p.block_green, p.block_blue);
    // strnlen stops at the end of the field, so a name without a closing zero is not read past it.
    join.player_name = std::string_view(settings.name, strnlen(settings.name, sizeof settings.name));
    network_send_packet(join);
}

// A player who has not joined a connected game cannot leave the menu.
void close_menu() {
    if (!(network_connected && !network_joined))
        ui_conn.selection_menu = INGAME_MENU_NONE;
}

// Opened on the key's release: its character arrived with the press, while
// nobody was typing, so nothing is left to swallow (swallowing would eat the
// player's first real character).
void open_chat(int32_t mode, const char* text) {
    // From here on the non-zero mode sends each key to typing_key. Mode 2 writes to the team, 1 to
    // all.
    chat_input_mode = mode;
    chat_input_swallow = 0;
    snprintf(chat[0][0], CHAT_LINE_SIZE, "%s", text);
}

constexpr size_t COMPLETED_LINE_MAX = 127;

// Order matters on a tie: "/s" scores 4 with both "/squad" and "/streak", and the earlier one is
// taken.
const char* const chat_commands[12] = {"/help",   "/medkit", "/squad", "/votekick", "/login", "/airstrike",
                                       "/streak", "/ratio",  "/intel", "/time",     "/admin", "/ping"};

// Tab: the last word of the line becomes its best completion, when one fits.
void complete_line() {
    char* line = chat[0][0];
    const size_t length = strnlen(line, CHAT_LINE_SIZE - 1);
    if (length == 0)
        return;
    // In "hi #3" the last space is at 2, so the word starts at 3 and "hi " is kept. After a
    // trailing space the word is empty and nothing is completed.
    const char* space = static_cast<const char*>(memrchr(line, ' ', length));
    const size_t start = space ? static_cast<size_t>(space - line) + 1 : 0;
    const std::string completion = chat_complete(std::string_view(line + start, length - start));
    // length still counts the word being replaced, so the finished line ends up no longer than the
    // limit.
    if (completion.empty() || completion.size() + length > COMPLETED_LINE_MAX)
        return;
    snprintf(line + start, CHAT_LINE_SIZE - start, "%s", completion.c_str());
}

// Reports each key as taken, even one it ignores, and ingame_menu_keyboard returns before its
// menus, so typing a message opens none of them.
bool typing_key(int action_id, int action, int mods) {
    if (action == KEY_RELEASE && action_id == CONFIG_ACTION_VIEW_SCORE)
        complete_line();
    if (action != KEY_RELEASE && action != KEY_REPEAT)
        return true;
    char* line = chat[0][0];
    size_t length = strnlen(line, CHAT_LINE_SIZE - 1);
    if (action_id == CONFIG_ACTION_CHAT_PASTE && mods) {
        const char* clip = window_clipboard();
        if (clip) // UTF-8 to code page 437, cut at 255 characters
            snprintf(line + length, CHAT_LINE_SIZE - length, "%s", cp437_from_utf8(clip).c_str());
    }
    if (action_id == CONFIG_ACTION_QUIT_GAME || action_id == CONFIG_ACTION_CHAT_SEND) {
        if (action_id == CONFIG_ACTION_CHAT_SEND && length > 0) {
            uint8_t type = chat_input_mode == 2 ? PACKET_CHAT_TEAM : PACKET_CHAT_ALL;
            network_send_chat(type, std::string_view(line, length));
        }
        // Cleared after the send, which picks team or all from it. The quit key comes here too and
        // drops the text unsent.
        chat_input_mode = 0;
        return true;
    }
    // The line holds code page 437, one byte per character, so cutting one byte removes one
    // character.
    if (action_id == CONFIG_ACTION_CHAT_ERASE && length > 0)
        line[length - 1] = 0;
    return true;
}

// Returns whether the key was used. Before joining, a team leads to the weapon menu and the weapon
// sends the join; after joining, either choice sends its own change packet and closes the menu.
bool menu_key(int action_id) {
    int option = option_of(action_id);
    if (ui_conn.selection_menu == INGAME_MENU_NONE) {
        if (action_id == CONFIG_ACTION_CHANGE_TEAM)
            ui_conn.selection_menu = INGAME_MENU_TEAM;
        else if (action_id == CONFIG_ACTION_CHANGE_WEAPON)
            ui_conn.selection_menu = INGAME_MENU_WEAPON;
        else
            return false;
        return true;
    }
    if (ui_conn.selection_menu == INGAME_MENU_TEAM) {
        if (option >= 0) {
            uint8_t team = team_options[option];
            if (network_joined) {
                network_send_packet(PacketChangeTeam{game_conn.local_player_id, team});
                ui_conn.selection_menu = INGAME_MENU_NONE;
            } else if (team != PLAYER_TEAM_SPECTATOR) {
                selected_team = team;
                ui_conn.selection_menu = INGAME_MENU_WEAPON;
            } else {
                // Spectators skip the weapon menu, but the join packet has a weapon field, so the
                // rifle fills it.
                send_join(team, PLAYER_WEAPON_RIFLE);
                ui_conn.selection_menu = INGAME_MENU_NONE;
            }
            return true;
        }
        if (action_id == CONFIG_ACTION_CHANGE_TEAM) {
            close_menu();
            return true;
        }
        return false;
    }
    if (ui_conn.selection_menu == INGAME_MENU_WEAPON) {
        if (option >= 0) {
            uint8_t weapon = weapon_options[option];
            if (network_joined)
                network_send_packet(PacketChangeWeapon{game_conn.local_player_id, weapon});
            else
                send_join(selected_team, weapon);
            ui_conn.selection_menu = INGAME_MENU_NONE;
            return true;
        }
        if (action_id == CONFIG_ACTION_CHANGE_WEAPON) {
            close_menu();
            return true;
        }
    }
    return false;
}

} // namespace

// Adds 2 for an equal character and 1 for a match in other case or a '*' in the word; one mismatch
// makes the result 0. "Al" against "alice" gives 1 + 2 = 3. Only the shared length is compared, so
// "/pings" still scores 10 with "/ping".
int chat_complete_score(std::string_view word, std::string_view candidate) {
    int score = 0;
    for (size_t k = 0; k < word.size() && k < candidate.size(); k++) {
        // std::tolower is undefined for negative values other than EOF, which a plain char above
        // 127 may become.
        const unsigned char a = static_cast<unsigned char>(word[k]), b = static_cast<unsigned char>(candidate[k]);
        if (a == b) {
            score += 2;
        } else if (std::tolower(a) == std::tolower(b) || a == '*') {
            score += 1;
        } else {
            return 0;
        }
    }
    return score;
}

std::string chat_complete(std::string_view word) {
    std::vector<std::string> candidates;
    for (int id = 0; id < PLAYERS_MAX; id++) {
        if (!players[id].connected)
            continue;
        candidates.emplace_back(players[id].name);
        char tag[8];
        snprintf(tag, sizeof(tag), "#%d", id);
        candidates.emplace_back(tag);
    }
    candidates.emplace_back(gamestate.team[0].name);
    candidates.emplace_back(gamestate.team[1].name);
    for (const char* c : chat_commands)
        candidates.emplace_back(c);
    // The first candidate with the highest score wins.
    const std::string* best = nullptr;
    int best_score = 0;
    // best points into the vector, so no candidate may be added from here on. An empty word scores
    // 0 everywhere and yields an empty string.
    for (const std::string& c : candidates) {
        const int score = chat_complete_score(word, c);
        if (score > best_score && !c.empty()) {
            best = &c;
            best_score = score;
        }
    }
    return best ? *best : std::string();
}

// Typing is checked first and sees presses and repeats as well; the menus and the keys that open
// the chat act on release only. False means the key was not used here.
bool ingame_menu_keyboard(int action_id, int action, int mods, int key) {
    (void)key;
    if (chat_input_mode != 0)
        return typing_key(action_id, action, mods);
    if (action != KEY_RELEASE)
        return false;
    switch (action_id) {
    case CONFIG_ACTION_CHAT_GLOBAL:
        open_chat(1, "");
        return true;
    case CONFIG_ACTION_CHAT_COMMAND:
        open_chat(1, "/");
        return true;
    case CONFIG_ACTION_CHAT_TEAM:
        if (exit_prompt)
            return false; // Y answers the exit question
        open_chat(2, "");
        return true;
    default:
        break;
    }
    return menu_key(action_id);
}
