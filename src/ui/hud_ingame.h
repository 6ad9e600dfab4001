#pragma once
// The in-game screen: the Hud table hud_ingame, its screen state and its input
// operations (exit question, mouse look, camera keys while playing a local map).

#include <cstdint>

#include "ui/hud.h"

extern Hud hud_ingame;

// What the screen keeps for one connection; a fresh value at every connection reset.
struct UiConnection {
    int32_t selection_menu = 0;      // 0 none, 1 team selection, 2 weapon selection
    uint8_t blockline_active = 0;    // 1 while a block line is being dragged
    int32_t blockline_start[3] = {}; // its first block, map frame
};
extern UiConnection ui_conn;

// Screen state, zero at start.
extern int32_t exit_prompt;   // 1 while the exit question is shown
extern double cursor_last[2]; // last cursor position seen

// The screen's enter: closes the chat line and the exit question, captures the cursor.
void hud_ingame_init();
// Every key event: action id (0 = unbound), GLFW action (0 release, 1 press, 2 repeat), mods, key.
void hud_ingame_keyboard(int action_id, int action, int mods, int key);
// Mouse look from the cursor's movement since the last event, in every camera mode.
void hud_ingame_mouselocation(double x, double y);
// The next cursor event only sets where the cursor is (after a focus change or a
// recapture, whose jump must not turn the view).
void hud_ingame_drop_motion();
// The button rules of each tool (program codes); the app keeps which buttons are held.
void hud_ingame_mouseclick(int button, int action, int mods);
// The wheel: previous (up) or next tool in first person.
void hud_ingame_scroll(double offset);
// The exit question over the world.
void hud_ingame_render(float scalex, float scaley);
