#pragma once
// The in-game keys that talk to the server: the team and weapon menus that
// join the game or change team and weapon, and the chat line (open, edit, send).
// The in-game screen's keyboard operation calls ingame_menu_keyboard first.

#include <cstdint>

// Values of selection_menu (declared by the in-game screen).
enum : int32_t {
    INGAME_MENU_NONE = 0,
    INGAME_MENU_TEAM = 1,
    INGAME_MENU_WEAPON = 2,
};

extern uint8_t selected_team; // chosen in the team menu, held until the weapon is chosen

// One key event: action id (0 = unbound), GLFW action (0 release, 1 press,
// 2 repeat), modifier bits, GLFW key. True when the event was consumed here;
// while the chat line is open every event is, except the release of view_score
// (left to command completion).
bool ingame_menu_keyboard(int action_id, int action, int mods, int key);
