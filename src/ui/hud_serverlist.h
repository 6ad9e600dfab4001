#pragma once
// The server browser, the start screen: fetches and shows the server list,
// joins a chosen or typed server, plays a typed map file offline, and tells
// of a newer client version and of why the last game ended.

#include <string_view>

#include "ui/hud.h"

extern Hud hud_serverlist;

// The screen's enter: starts both fetches and clears the typed line.
void hud_serverlist_init();
// Draws the screen at the window's scale.
void hud_serverlist_render(float scalex, float scaley);
void hud_serverlist_keyboard(int action_id, int action, int mods, int key);
void hud_serverlist_mouseclick(int button, int action, int mods);
void hud_serverlist_scroll(double offset);
// Advances both fetches; when the screen changes by itself after drawn (Hud::next_frame).
double hud_serverlist_next_frame(double drawn);
// A path of an existing map or replay file asks for offline play on it (a PLAY_FILE
// event: the session plays it, or the browser stays when it cannot); anything else
// is a server address to connect to. Returns to this screen when both fail.
// Asks for offline play on a map or replay file: a PLAY_FILE event that the session
// plays (or refuses, and the screen stays) once this frame's input is over.
void hud_serverlist_play(std::string_view path);
void hud_serverlist_join(const char* address);
