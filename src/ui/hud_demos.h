#pragma once
// The replays screen, reached from the browser: the recordings of the demos
// folder (file, server, date, length, size), newest first; a click plays one.

#include <cstdint>
#include <string>

#include "ui/hud.h"

extern Hud hud_demos;

// "12.3 MB", "456 KB", "789 B" of a byte count, into out.
void hud_demos_size(long long bytes, char* out, int size);
// The browser's way in: "Replays" under its list (at scale s), and its hit in
// top-down window pixels.
void hud_demos_entry_render(float s);
bool hud_demos_entry_hit(double x, double y, float s);
