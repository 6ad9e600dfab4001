#pragma once
// Input dispatch: the window's key, character and mouse events become action
// key states and go to the active screen.

#include "render/window.h"

// The handlers window_init installs.
WindowInput input_handlers();

// Event handlers, as the GLFW callbacks call them; callable directly in tests.
void input_on_key(int key, int scancode, int action, int mods);
void input_on_char(unsigned int codepoint);
void input_on_mouseclick(int button, int action, int mods);
void input_on_mouselocation(double x, double y);
void input_on_scroll(double dx, double dy);
