#pragma once
// Configuration: the settings record, the key-binding table and the rows of
// the settings screen, read from config.ini (inih) and written back to it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/list.h"
#include "render/window.h"

// Characters of a player name: the protocol's name field holds 16.
constexpr int CONFIG_NAME_MAX = 16;

// The longest address or page a setting holds: with its key, a line stays within
// the 200 bytes that the parser reads of one.
constexpr size_t CONFIG_TEXT_MAX = 127;

struct Settings {
    char name[CONFIG_NAME_MAX + 1];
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
    int32_t volume;        // 0 ... 10, stored as `vol`
    int32_t record_demos;  // 1: every session is recorded into the demos folder
    int32_t demos_keep;    // recordings kept; older ones are deleted
    int32_t demos_keep_mb; // MiB the kept recordings may hold together
    // The web services and pages (build settings give the defaults); each at most
    // CONFIG_TEXT_MAX characters, which a config.ini line carries whole.
    char serverlist_address[CONFIG_TEXT_MAX + 1]; // host:port of the server-list service
    char version_address[CONFIG_TEXT_MAX + 1];    // host:port of the version service
    char news_page[CONFIG_TEXT_MAX + 1];          // http(s) address opened at exit; empty opens nothing
    char project_page[CONFIG_TEXT_MAX + 1];       // http(s) address the update notice opens; empty: none
    int32_t hit_marker;                           // 1: a mark at the crosshair when our shot or stroke hits a player
    int32_t invert_mouse;                         // 1: moving the mouse up looks down
    int32_t fov;                                  // vertical field of view, degrees
    int32_t lan_port;                             // game port the LAN tab asks the local network on
};

extern Settings settings;     // the values in use
extern Settings settings_tmp; // the copy the settings screen edits

// Stores the start-up defaults into s.
void config_defaults(Settings* s);
// The window that `settings` describe: size, full screen, multisamples, vsync.
WindowMode config_window_mode();

// One key line of config.ini as read; each field at most 31 characters.
struct ConfigLine {
    char section[32];
    char name[32];
    char value[32];
};

struct KeyBinding {
    int32_t action;   // action id 1 ... 41
    int32_t key;      // GLFW key code, or WINDOW_MOUSE_KEY + button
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
// Field of view the settings offer, degrees.
constexpr int32_t CONFIG_FOV_MIN = 50;
constexpr int32_t CONFIG_FOV_MAX = 120;

extern List config_lines;    // ConfigLine, in file order: the template of config_save
extern List config_keys;     // KeyBinding, in table order: the order decides lookups
extern List config_settings; // SettingDescriptor, in screen order

// Builds the key table, reads config.ini over `settings`, builds the settings rows.
// An installed client's first start writes the shipped config.ini into its folder.
void config_reload();
// Where config.ini is: the working directory, or the XDG config folder once installed.
std::string config_path();
// Installed and without a config.ini of its own: copies the shipped one there (one line).
void config_install_shipped();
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
// The bindings as they ship (the controls screen's "Reset to defaults").
void config_keys_reset();
// The first binding with that action id, or null.
KeyBinding* config_key(int action);
// Clears key_state of every toggle binding (screen changes).
void config_key_reset_togglestates();
