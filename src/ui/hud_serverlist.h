#pragma once
// The server browser, the start screen: fetches and shows the server list,
// joins a chosen or typed server, plays a typed map file offline, and tells
// of a newer client version and of why the last game ended.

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
// A path of an existing map file starts offline play on it; anything else is
// a server address to connect to. Returns to this screen when both fail.
void hud_serverlist_join(const char* address);
// Plays a map file typed into the address line; installed by the program
// (session_play_map). False when the map cannot be played: the browser stays.
extern bool (*hud_serverlist_play_map)(const char* path);
