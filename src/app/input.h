#pragma once
// Input dispatch: the window's key, character and mouse events become action
// key states and go to the active screen.

#include <array>
#include <cstdint>

#include "game/local_player.h"
#include "render/window.h"

// The mouse buttons held in game (primary, secondary, middle): pressed and released
// on the in-game screen. Connection lifetime: session_reset_connection releases them.
extern std::array<uint8_t, 3> input_buttons;
// The local player's input record of this frame: held keys, buttons, the chat line.
LocalPlayerInput input_local_player();

// The handlers window_init installs.
WindowInput input_handlers();

// Event handlers, as the GLFW callbacks call them; callable directly in tests.
void input_on_key(int key, int scancode, int action, int mods);
void input_on_char(unsigned int codepoint);
void input_on_mouseclick(int button, int action, int mods);
void input_on_mouselocation(double x, double y);
void input_on_scroll(double dx, double dy);
