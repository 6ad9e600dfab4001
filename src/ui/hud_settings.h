#pragma once
// The settings screen: one row per config_settings entry, edited in
// settings_tmp; "Apply" makes the copy live, applies it and saves config.ini.

#include <cstddef>

#include "ui/config.h"
#include "ui/hud.h"

extern Hud hud_settings;

// The row whose value is being typed into the edit line (chat[0][0]); null when none.
extern SettingDescriptor* settings_edit;

// The screen's enter: settings_tmp := settings, no row edited.
void hud_settings_init();
void hud_settings_render(float scalex, float scaley);
// Backspace (release or repeat) shortens the edit line while a row is edited.
void hud_settings_keyboard(int action_id, int action, int mods, int key);
// Acts on WINDOW_PRESS only: ends an edit, then tabs, "Apply" and the rows.
void hud_settings_mouseclick(int button, int action, int mods);
// The click of hud_settings_mouseclick at window pixel (x, y), y from the top.
void hud_settings_click(double x, double y);
// Commits the edit line into the edited row when it was typed into; no row is edited after.
void hud_settings_end_edit();
// The rows' part of a click (value areas, check boxes, arrows), y from the bottom.
void hud_settings_click_rows(double x, double y);

// Stores a typed line into the row's field when it fits the row's type;
// returns false (field unchanged) when it does not.
bool hud_settings_commit(const SettingDescriptor* row, const char* line);
// Steps a number row up (direction > 0) or down, within 0 ... max.
void hud_settings_step(const SettingDescriptor* row, int direction);
// The row's value as shown: the text, "%i" or "%0.2f".
void hud_settings_format(const SettingDescriptor* row, char* out, size_t size);
// Integer value of an integer row (the multisamples row is an 8-bit field).
int hud_settings_int(const SettingDescriptor* row);
