#pragma once
// Window glue over GLFW: the one window and its GL context, the clock,
// the clipboard, the cursor mode, and the action key states.

#include <cstdint>

// The program's own input codes (screens' keyboard operations get GLFW's instead).
constexpr int WINDOW_PRESS = 0;
constexpr int WINDOW_RELEASE = 1;
constexpr int WINDOW_REPEAT = -1;
constexpr int WINDOW_MOUSE_LMB = 0; // and every button beyond the third
constexpr int WINDOW_MOUSE_MMB = 1;
constexpr int WINDOW_MOUSE_RMB = 2;

constexpr const char* WINDOW_TITLE = "Stonewick v0.1.3";

// 1 while an action's key is held (toggle bindings: while toggled on), by action id.
extern int32_t key_state[64];

// Opens the window from `settings` and makes its context current; exits 1 on failure.
void window_init();
// Applies xres, yres, fullscreen, multisamples and vsync of `settings` to the open window.
void window_fromsettings();
void window_deinit();
// Swaps buffers, then polls events: every input callback runs in here.
void window_update();
bool window_closed();
// Seconds since the window library started: the program's only clock.
double window_time();
// The clipboard text, or null.
const char* window_clipboard();
int window_key_down(int action);
// 1 = cursor visible and free, 0 = hidden and captured; changes only from the opposite state.
void window_mousemode(int mode);
void window_mouseloc(double* x, double* y);
void window_swapping(int interval);
// Refresh rate of the primary monitor in Hz; 0 when unknown.
int window_refresh_rate();
// Flips between full screen on the primary monitor and an 800 x 600 window.
void window_toggle_fullscreen();

// Event handlers, called by the GLFW callbacks; callable directly in tests.
void window_on_key(int key, int scancode, int action, int mods);
void window_on_char(unsigned int codepoint);
void window_on_mouseclick(int button, int action, int mods);
void window_on_mouselocation(double x, double y);
void window_on_scroll(double dx, double dy);
