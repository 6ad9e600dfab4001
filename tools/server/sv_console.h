#pragma once
// Operator commands typed on the server's standard input, one per line:
// "players", "kick SLOT [REASON]", "say TEXT", "put SLOT X Y [Z]", "help".

#include <string>
#include <string_view>

#include "sv_game.h"

// Runs one command line against the game; returns the answer to print (no newline).
std::string sv_console_run(SvGame* g, std::string_view line);
// Reads what standard input holds without waiting and runs each complete line.
// Stops reading for good at end of input.
void sv_console_poll(SvGame* g);
