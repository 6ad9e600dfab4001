#pragma once
// Configuration: the settings record, the key-binding table and the rows of
// the settings screen, read from config.ini (inih) and written back to it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/list.h"

struct Settings {
    char name[16];         // at most 15 characters
    float render_distance; // blocks; not stored in config.ini
    int32_t xres;
    int32_t yres;
    uint8_t multisamples;   // 0 = none
    int32_t fullscreen;     // config.ini holds the inverse as `windowed`
    int32_t greedy_meshing; // 1 greedy, 0 naive
    int32_t vsync;          // 0 off, 1 swap interval 1, >1 frame-rate cap
    float mouse_sensitivity;
    int32_t show_news;
    int32_t show_fps;
    int32_t volume; // 0 ... 10, stored as `vol`
};

extern Settings settings;     // the values in use
extern Settings settings_tmp; // the copy the settings screen edits

// Stores the start-up defaults into s.
void config_defaults(Settings* s);

// Action ids: index key_state; what each one does is decided where it is handled.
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
};

// One key line of config.ini as read; each field at most 31 characters.
struct ConfigLine {
    char section[32];
    char name[32];
    char value[32];
};

struct KeyBinding {
    int32_t action;   // action id 1 ... 39
    int32_t key;      // GLFW key code
    int32_t toggle;   // 1 = each press flips the action's state
    char name[24];    // key in [controls]; empty for fixed bindings
    char display[16]; // label on the controls screen; empty = not listed
};

enum : int32_t {
    CONFIG_TYPE_STRING = 0,
    CONFIG_TYPE_INT = 1,
    CONFIG_TYPE_FLOAT = 2,
};

// One row of the settings screen.
struct SettingDescriptor {
    void* value;  // a field of settings_tmp
    int32_t type; // CONFIG_TYPE_*
    int32_t max;  // text: length limit; numbers: upper bound (lower is 0)
    char label[32];
    char help[32]; // empty = none
    int32_t defaults[8];
    int32_t default_count;
    int32_t min; // numbers: lower bound
};

// Window sizes config.ini and the settings screen may hold: the window system
// and GL refuse (or crash on) anything outside. Others fall back to the default.
constexpr int32_t CONFIG_RES_MIN = 320;
constexpr int32_t CONFIG_RES_MAX = 16384;

extern List config_lines;    // ConfigLine, in file order: the template of config_save
extern List config_keys;     // KeyBinding, in table order: the order decides lookups
extern List config_settings; // SettingDescriptor, in screen order

// Builds the key table, reads config.ini over `settings`, builds the settings rows.
void config_reload();
// Same as config_reload, reading the given file instead of config.ini. Only a
// regular file is read, without blocking (a pipe or a folder reads as empty).
void config_reload_from(const char* path);
// Same, from the bytes of a file.
void config_reload_bytes(const char* bytes, size_t size);
// inih handler: records the line and applies known keys; always returns 1.
int config_read_key(void* user, const char* section, const char* name, const char* value);
// Writes `settings` and the bindings into the lines read, then the file.
void config_save();
void config_save_to(const char* path);
// The bytes config_save writes.
std::string config_format();
// Direction 0: GLFW key -> action id; 1: action id -> key. -1 when none matches.
int config_key_translate(int value, int direction);
// The first binding with that action id, or null.
KeyBinding* config_key(int action);
// Clears key_state of every toggle binding (screen changes).
void config_key_reset_togglestates();
