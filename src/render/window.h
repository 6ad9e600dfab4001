#pragma once
// Window glue over GLFW: the one window and its GL context, the clipboard,
// the cursor mode, the action key states, and the names of GLFW's key and
// action codes. Input goes to the handlers the program installs.

#include <array>
#include <cstdint>

#include "base/clock.h"
#include "base/version.h"

// The program's own input codes (screens' keyboard operations get GLFW's instead).
constexpr int WINDOW_PRESS = 0;
constexpr int WINDOW_RELEASE = 1;
constexpr int WINDOW_REPEAT = -1;
constexpr int WINDOW_MOUSE_LMB = 0; // and every button beyond the third
constexpr int WINDOW_MOUSE_MMB = 1;
constexpr int WINDOW_MOUSE_RMB = 2;

// GLFW's own action codes, as a screen's keyboard operation receives them.
constexpr int WINDOW_KEY_RELEASE = 0;
constexpr int WINDOW_KEY_PRESS = 1;
constexpr int WINDOW_KEY_REPEAT = 2;
// GLFW key codes and modifier bits that screens test directly.
constexpr int WINDOW_KEY_UNKNOWN = -1;
constexpr int WINDOW_KEY_V = 86;
constexpr int WINDOW_KEY_ESCAPE = 256;
constexpr int WINDOW_KEY_ENTER = 257;
constexpr int WINDOW_KEY_TAB = 258;
constexpr int WINDOW_KEY_BACKSPACE = 259;
constexpr int WINDOW_KEY_RIGHT = 262;
constexpr int WINDOW_KEY_LEFT = 263;
constexpr int WINDOW_KEY_DOWN = 264;
constexpr int WINDOW_KEY_UP = 265;
constexpr int WINDOW_MOD_SHIFT = 0x0001;
constexpr int WINDOW_MOD_CONTROL = 0x0002;

constexpr const char* WINDOW_TITLE = "Stonewick v" SW_VERSION;
// WM_CLASS (instance, class): the same in every version, so that a desktop entry's
// StartupWMClass and the window manager's rules keep finding the window.
constexpr const char* WINDOW_INSTANCE = "stonewick";
constexpr const char* WINDOW_CLASS = "Stonewick";

// Action ids (the key bindings of config.ini name them): index key_state;
// what each one does is decided where it is handled.
enum : int32_t {
    CONFIG_ACTION_MOVE_FORWARD = 1,
    CONFIG_ACTION_MOVE_BACKWARD = 2,
    CONFIG_ACTION_MOVE_LEFT = 3,
    CONFIG_ACTION_MOVE_RIGHT = 4,
    CONFIG_ACTION_SNEAK = 5,
    CONFIG_ACTION_CROUCH = 6,
    CONFIG_ACTION_SPRINT = 7,
    CONFIG_ACTION_JUMP = 8,
    CONFIG_ACTION_CUBE_COLOR_UP = 9,
    CONFIG_ACTION_CUBE_COLOR_DOWN = 10,
    CONFIG_ACTION_CUBE_COLOR_LEFT = 11,
    CONFIG_ACTION_CUBE_COLOR_RIGHT = 12,
    CONFIG_ACTION_VIEW_SCORE = 13,
    CONFIG_ACTION_QUIT_GAME = 14,
    CONFIG_ACTION_CHAT_TEAM = 15,
    CONFIG_ACTION_EXIT_NO = 16,
    CONFIG_ACTION_RELOAD = 17,
    CONFIG_ACTION_SELECT_1 = 18,
    CONFIG_ACTION_SELECT_2 = 19,
    CONFIG_ACTION_SELECT_3 = 20,
    CONFIG_ACTION_SELECT_4 = 21,
    CONFIG_ACTION_CUBE_COLOR_SAMPLE = 22,
    CONFIG_ACTION_CHAT_GLOBAL = 23,
    CONFIG_ACTION_CAMERA_MODE_0 = 24,
    CONFIG_ACTION_CAMERA_MODE_1 = 25,
    CONFIG_ACTION_CAMERA_MODE_2 = 26,
    CONFIG_ACTION_CAMERA_MODE_3 = 27,
    CONFIG_ACTION_CHANGE_TEAM = 28,
    CONFIG_ACTION_CHANGE_WEAPON = 29,
    CONFIG_ACTION_CHAT_SEND = 30,
    CONFIG_ACTION_CHAT_ERASE = 31,
    CONFIG_ACTION_VIEW_MAP = 32,
    CONFIG_ACTION_VOLUME_UP = 33,
    CONFIG_ACTION_VOLUME_DOWN = 34,
    CONFIG_ACTION_CHAT_PASTE = 35,
    CONFIG_ACTION_FULLSCREEN = 36,
    CONFIG_ACTION_SCREENSHOT = 37,
    CONFIG_ACTION_CHAT_COMMAND = 38,
    CONFIG_ACTION_HIDE_HUD = 39,
    CONFIG_ACTION_FIRE = 40, // the primary button's work, whatever key or button it is on
    CONFIG_ACTION_AIM = 41,  // the secondary button's
};

// 1 while an action's key is held (toggle bindings: while toggled on), by action id.
extern int32_t key_state[64];

// What the window opens with or changes to.
struct WindowMode {
    int xres;
    int yres;
    int fullscreen;
    int multisamples;
    int vsync; // 0 or 1 sets the swap interval; larger values leave it at 0
};

// The largest window side, whatever the displays report: an 8192 x 8192 window's
// colour and depth buffers already take half a gigabyte.
inline constexpr int WINDOW_SIZE_MAX = 8192;
// The mode with each side cut to the largest display's (display_w x display_h, the
// largest mode of any monitor; 0 when unknown) and to WINDOW_SIZE_MAX.
WindowMode window_fit(WindowMode mode, int display_w, int display_h);

// The program's handlers of the GLFW callbacks; any may be null.
struct WindowInput {
    void (*key)(int key, int scancode, int action, int mods);
    void (*character)(unsigned int codepoint);
    void (*mouseclick)(int button, int action, int mods);
    void (*mouselocation)(double x, double y);
    void (*scroll)(double dx, double dy);
    void (*resized)(int width, int height); // after the viewport and the fonts follow
    void (*focus)(int focused);             // the window gained (1) or lost (0) the focus
};

// Opens the window and makes its context current; exits 1 on failure. A size larger
// than any display (or than WINDOW_SIZE_MAX) is cut with one line, and the resized
// handler hears the size taken.
void window_init(const WindowMode& mode, const WindowInput& input);
// One picture of the window's icon: width x height RGBA pixels, rows top down.
struct WindowIcon {
    int width;
    int height;
    const uint8_t* rgba;
};
// Gives the window its icon (the window manager picks the size it wants).
void window_set_icon(const WindowIcon* icons, int count);
// Applies size, full screen, multisamples and swapping to the open window.
void window_fromsettings(const WindowMode& mode);
void window_deinit();
// Swaps buffers, then polls events: every input callback runs in here.
void window_update();
// Waits up to seconds for events and handles them, without drawing.
void window_wait(double seconds);
// Counts every input and window event (keys, text, buttons, cursor, wheel, size,
// a window that must be drawn again): a change means the picture may be stale.
uint32_t window_events();
bool window_closed();
// Asks the window to close: the frame loop ends as when the player closes it.
void window_close();
// The clipboard text, or null.
const char* window_clipboard();
int window_key_down(int action);
// 1 = cursor visible and free, 0 = hidden and captured; changes only from the opposite state.
void window_mousemode(int mode);
void window_mouseloc(double* x, double* y);
void window_swapping(int interval);
// Refresh rate of the primary monitor in Hz; 0 when unknown.
int window_refresh_rate();
// Flips between full screen on the primary monitor and a window of the size last
// asked for (window_init, window_fromsettings); returns the new full-screen flag.
int window_toggle_fullscreen(int fullscreen);
// The program's button and action codes for GLFW's.
int window_button_code(int glfw_button);
int window_action_code(int glfw_action);
// Mouse buttons in key bindings: WINDOW_MOUSE_KEY + GLFW's button number (past every key code).
constexpr int WINDOW_MOUSE_KEY = 400;
constexpr int WINDOW_MOUSE_KEY_COUNT = 8;
// The name shown for a GLFW key code or a WINDOW_MOUSE_KEY code; "?" for keys without one.
const char* window_key_name(int key);
