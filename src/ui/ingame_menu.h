#pragma once
// The in-game keys that talk to the server: the team and weapon menus that
// join the game or change team and weapon, and the chat line (open, edit, send).
// The in-game screen's keyboard operation calls ingame_menu_keyboard first.

#include <cstdint>
#include <string>
#include <string_view>

// Values of selection_menu (declared by the in-game screen).
enum : int32_t {
    INGAME_MENU_NONE = 0,
    INGAME_MENU_TEAM = 1,
    INGAME_MENU_WEAPON = 2,
};

extern uint8_t selected_team; // chosen in the team menu, held until the weapon is chosen

// Score of a candidate for a typed word: per position 2 for the same character,
// 1 for the same ignoring case or a "*" in the word, and 0 at the first mismatch.
int chat_complete_score(std::string_view word, std::string_view candidate);
// The best completion of a word among the connected players' names and "#id",
// the team names and the commands; empty when nothing scores above 0.
std::string chat_complete(std::string_view word);

// One key event: action id (0 = unbound), GLFW action (0 release, 1 press,
// 2 repeat), modifier bits, GLFW key. True when the event was consumed here;
// while the chat line is open every event is (the release of view_score completes the last word).
bool ingame_menu_keyboard(int action_id, int action, int mods, int key);
