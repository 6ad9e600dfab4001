#pragma once
// The controls screen: every key binding that has a display text, in columns
// of 13; a clicked key box takes the next key event or mouse button, saved at once.

#include "ui/config.h"
#include "ui/hud.h"

extern Hud hud_controls;

// The binding waiting for its new key; null when none.
extern KeyBinding* controls_selected;

void hud_controls_render(float scalex, float scaley);
// While a binding is selected, any key event binds that key and saves config.ini.
void hud_controls_keyboard(int action_id, int action, int mods, int key);
// Binds code (a key, or WINDOW_MOUSE_KEY + button) to the waiting binding and saves;
// nothing when none waits.
void hud_controls_bind(int code);
// Acts on WINDOW_PRESS only: drops the selection, then tabs and key boxes.
void hud_controls_mouseclick(int button, int action, int mods);
// The click of hud_controls_mouseclick at window pixel (x, y), y from the top.
void hud_controls_click(double x, double y);
// The key boxes' part of a click, y from the bottom: selects the box hit, if any.
void hud_controls_click_boxes(double x, double y);
