#pragma once
// The server browser: the start screen.

#include "core/hud.h"

extern Hud hud_serverlist;
