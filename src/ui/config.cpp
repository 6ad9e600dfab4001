#include "ui/config.h"

#include <ini.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/cp437.h"
#include "base/file.h"
#include "base/paths.h"
#include "render/window.h"
#include "sound/sound.h"

Settings settings;
Settings settings_tmp;
List config_lines;
List config_keys;
List config_settings;

namespace {

// The bindings in table order; the order decides lookups and the controls screen.
const KeyBinding default_bindings[] = {
    {CONFIG_ACTION_MOVE_FORWARD, 87, 0, "move_forward", "Forward"},
    {CONFIG_ACTION_MOVE_BACKWARD, 83, 0, "move_backward", "Backward"},
    {CONFIG_ACTION_MOVE_LEFT, 65, 0, "move_left", "Left"},
    {CONFIG_ACTION_MOVE_RIGHT, 68, 0, "move_right", "Right"},
    {CONFIG_ACTION_JUMP, 32, 0, "jump", "Jump"},
    {CONFIG_ACTION_SPRINT, 340, 0, "sprint", "Sprint"},
    {CONFIG_ACTION_CUBE_COLOR_UP, 265, 0, "cube_color_up", "Color up"},
    {CONFIG_ACTION_CUBE_COLOR_DOWN, 264, 0, "cube_color_down", "Color down"},
    {CONFIG_ACTION_CUBE_COLOR_LEFT, 263, 0, "cube_color_left", "Color left"},
    {CONFIG_ACTION_CUBE_COLOR_RIGHT, 262, 0, "cube_color_right", "Color right"},
    {CONFIG_ACTION_CHAT_ERASE, 259, 0, "", ""},
    {CONFIG_ACTION_SELECT_1, 49, 0, "tool_spade", "Spade"},
    {CONFIG_ACTION_SELECT_2, 50, 0, "tool_block", "Block"},
    {CONFIG_ACTION_SELECT_3, 51, 0, "tool_gun", "Gun"},
    {CONFIG_ACTION_SELECT_4, 52, 0, "tool_grenade", "Grenade"},
    {CONFIG_ACTION_VIEW_SCORE, 258, 0, "view_score", "Score"},
    {CONFIG_ACTION_QUIT_GAME, 256, 0, "quit_game", "Quit"},
    {CONFIG_ACTION_VIEW_MAP, 77, 1, "view_map", "Map"},
    {CONFIG_ACTION_CROUCH, 341, 0, "crouch", "Crouch"},
    {CONFIG_ACTION_SNEAK, 86, 0, "sneak", "Sneak"},
    {CONFIG_ACTION_CHAT_SEND, 257, 0, "", ""},
    {CONFIG_ACTION_CAMERA_MODE_0, 290, 0, "camera_overview", "Overview cam"},
    {CONFIG_ACTION_CAMERA_MODE_1, 291, 0, "camera_first_person", "First person"},
    {CONFIG_ACTION_CAMERA_MODE_2, 292, 0, "camera_free", "Free cam"},
    {CONFIG_ACTION_CAMERA_MODE_3, 293, 0, "camera_follow", "Follow cam"},
    {CONFIG_ACTION_CHAT_TEAM, 89, 0, "chat_team", "Team chat"},
    {CONFIG_ACTION_CHAT_TEAM, 90, 0, "", ""},
    {CONFIG_ACTION_EXIT_NO, 78, 0, "", ""},
    {CONFIG_ACTION_VOLUME_UP, 334, 0, "volume_up", "Volume up"},
    {CONFIG_ACTION_VOLUME_DOWN, 333, 0, "volume_down", "Volume down"},
    {CONFIG_ACTION_CHAT_PASTE, 86, 0, "", ""},
    {CONFIG_ACTION_RELOAD, 82, 0, "reload", "Reload"},
    {CONFIG_ACTION_CHAT_GLOBAL, 84, 0, "chat_global", "Chat"},
    {CONFIG_ACTION_FULLSCREEN, 300, 0, "fullscreen", "Fullscreen"},
    {CONFIG_ACTION_SCREENSHOT, 294, 0, "screenshot", "Screenshot"},
    {CONFIG_ACTION_CHANGE_TEAM, 44, 0, "change_team", "Team select"},
    {CONFIG_ACTION_CHANGE_WEAPON, 46, 0, "change_weapon", "Gun select"},
    {CONFIG_ACTION_CUBE_COLOR_SAMPLE, 69, 0, "cube_color_sample", "Pick color"},
    {CONFIG_ACTION_CHAT_COMMAND, 47, 0, "chat_command", "Command"},
    {CONFIG_ACTION_HIDE_HUD, 295, 1, "hide_hud", "Hide HUD"},
    {CONFIG_ACTION_FIRE, WINDOW_MOUSE_KEY + 0, 0, "fire", "Fire"},
    {CONFIG_ACTION_AIM, WINDOW_MOUSE_KEY + 1, 0, "aim", "Aim"},
};

// Copies at most size - 1 characters and always terminates.
void copy_cut(char* dest, size_t size, const char* text) {
    // strnlen stops at size - 1, so a longer text is cut: with size 16, a 20-character name keeps
    // 15 characters and the terminator goes to index 15. size must be at least 1, since 0 would
    // wrap around.
    size_t n = strnlen(text, size - 1);
    memcpy(dest, text, n);
    dest[n] = 0;
}

// copy_cut, then only what the parser reads back from the written line: up to
// an inline comment (";" at the start or after white space) and without the
// white space the cut left at the end.
void copy_cut_trim(char* dest, size_t size, const char* text) {
    copy_cut(dest, size, text);
    size_t n = strlen(dest);
    // For "abc ;x" the semicolon at index 4 follows a space, so n becomes 4 and the loop below
    // removes the space, leaving "abc". In "a;b" the semicolon follows a letter and stays part of
    // the value.
    for (size_t i = 0; i < n; i++)
        if (dest[i] == ';' && (i == 0 || isspace(static_cast<unsigned char>(dest[i - 1])))) {
            n = i;
            break;
        }
    dest[n] = 0;
    // Runs after the comment cut because that cut can expose new trailing white space. A text of
    // nothing but spaces ends up empty, which config_read_key relies on to reject blank names.
    while (n > 0 && isspace(static_cast<unsigned char>(dest[n - 1])))
        dest[--n] = 0;
}

// Leading digits with an optional sign; no digits gives 0; clamped to int32.
int32_t read_int(const char* text, int base) {
    errno = 0;
    // With base 0 the prefix picks the notation, so "0x57" gives 87 and "010" gives 8; with base
    // 10 the latter gives 10. Where long is 64 bits wide, "3000000000" arrives whole and the
    // checks below bring it down to INT_MAX.
    long v = strtol(text, nullptr, base);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int32_t>(v);
}

// Builds one row of the settings screen. The value pointer is kept as given, so it has to outlive
// the row; the callers pass fields of the global settings_tmp. At most 8 defaults fit the
// descriptor's array, and nothing here checks the count.
void add_setting(void* value, int32_t type, int32_t max, const char* label, const char* help,
                 std::initializer_list<int32_t> defaults = {}, int32_t min = 0) {
    SettingDescriptor d = {};
    d.value = value;
    d.type = type;
    d.max = max;
    d.min = min;
    copy_cut(d.label, sizeof(d.label), label);
    copy_cut(d.help, sizeof(d.help), help);
    for (int32_t v : defaults)
        d.defaults[d.default_count++] = v;
    list_add(&config_settings, &d);
}

// Lets the same code serve the first load and later reloads: an existing list is emptied, and one
// that does not exist yet is created with the given element size.
void reset_list(List* list, int element_size) {
    if (list_created(list))
        list_clear(list);
    else
        list_create(list, element_size);
}

// The addresses and pages: a value longer than the field is refused whole (cut,
// it would name another place), and the default stays.
void read_text(const char* key, const char* value, char* field, size_t size) {
    if (strlen(value) >= size) {
        printf("Ignored %s in config.ini: longer than %zu characters, using '%s'\n", key, size - 1, field);
        return;
    }
    copy_cut_trim(field, size, value);
}

struct TextSetting {
    const char* key;
    char (Settings::*field)[CONFIG_TEXT_MAX + 1];
};
// The text settings beside `name`, by their config.ini key.
const TextSetting text_settings[] = {
    {"serverlist_address", &Settings::serverlist_address},
    {"version_address", &Settings::version_address},
    {"news_page", &Settings::news_page},
    {"project_page", &Settings::project_page},
};

// A window size outside what the window system accepts keeps the default.
void read_resolution(const char* key, const char* value, int32_t* field) {
    // read_int has already clamped the number, so the message below shows the clamped value rather
    // than the text of the file. An entry such as "xres = 100" lies below CONFIG_RES_MIN and
    // leaves the field as it was, for example at 800 after config_defaults.
    int32_t v = read_int(value, 10);
    if (v >= CONFIG_RES_MIN && v <= CONFIG_RES_MAX) {
        *field = v;
        return;
    }
    printf("Ignored %s = %i in config.ini: outside %i to %i, using %i\n", key, v, CONFIG_RES_MIN, CONFIG_RES_MAX,
           *field);
}

// fgets over a buffer, so that the bytes parse exactly as the file would.
struct ConfigStream {
    const char* at;
    const char* end;
};

char* config_stream_gets(char* line, int size, void* stream) {
    ConfigStream* s = static_cast<ConfigStream*>(stream);
    if (s->at >= s->end || size < 2)
        return nullptr;
    // Indentation is dropped: inih would read an indented line as the continuation of
    // whatever key came last, and a save that rewrites that key changes what it continues.
    while (s->at < s->end && *s->at != '\n' && isspace(static_cast<unsigned char>(*s->at)))
        s->at++;
    int n = 0;
    while (n < size - 1 && s->at < s->end) {
        char c = *s->at++;
        line[n++] = c;
        if (c == '\n')
            break;
    }
    line[n] = 0;
    return line;
}

// inih's line buffer: longer lines come to it in pieces.
constexpr size_t CONFIG_PARSER_LINE = 200;

// The bytes of the file read: saving rewrites the values of the lines the program
// knows and keeps every other line (comments, blank lines, unknown keys) as it was.
std::string config_source;

// One key the program writes: where a missing line goes, its name and value.
struct KnownLine {
    const char* section;
    std::string name, value;
};

// The lines of st and of the bindings in use, or of the default bindings.
std::vector<KnownLine> known_lines(const Settings& settings, bool default_keys) {
    std::vector<KnownLine> k;
    auto add = [&](const char* name, std::string value) { k.push_back({"client", name, std::move(value)}); };
    auto add_int = [&](const char* name, int v) { add(name, std::to_string(v)); };
    char text[32];
    add("name", cp437_to_utf8(settings.name));
    add_int("xres", settings.xres);
    add_int("yres", settings.yres);
    add_int("windowed", !settings.fullscreen);
    add_int("multisamples", settings.multisamples);
    add_int("greedy_meshing", settings.greedy_meshing);
    add_int("vsync", settings.vsync);
    snprintf(text, sizeof(text), "%0.6f", settings.mouse_sensitivity);
    add("mouse_sensitivity", text);
    add_int("show_news", settings.show_news);
    add_int("vol", settings.volume);
    add_int("show_fps", settings.show_fps);
    add_int("record_demos", settings.record_demos);
    add_int("demos_keep", settings.demos_keep);
    add_int("demos_keep_mb", settings.demos_keep_mb);
    add_int("hit_marker", settings.hit_marker);
    add_int("invert_mouse", settings.invert_mouse);
    add_int("fov", settings.fov);
    for (const TextSetting& t : text_settings)
        add(t.key, settings.*t.field);
    if (default_keys) {
        for (const KeyBinding& b : default_bindings)
            if (b.name[0])
                k.push_back({"controls", b.name, std::to_string(b.key)});
        return k;
    }
    for (int i = 0; i < list_size(&config_keys); i++) {
        const KeyBinding* b = static_cast<const KeyBinding*>(list_get(&config_keys, i));
        if (b->name[0])
            k.push_back({"controls", b->name, std::to_string(b->key)});
    }
    return k;
}

std::string_view trim(std::string_view t) {
    while (!t.empty() && isspace(static_cast<unsigned char>(t.front())))
        t.remove_prefix(1);
    while (!t.empty() && isspace(static_cast<unsigned char>(t.back())))
        t.remove_suffix(1);
    return t;
}

// The key line of a known name with its new value, keeping an inline comment.
std::string key_line(const std::string& name, const std::string& value, std::string_view comment) {
    // Whole: an address or page is longer than a fixed buffer would take.
    std::string line = name;
    if (line.size() < 31)
        line.append(31 - line.size(), ' ');
    line.append("= ").append(value);
    // The comment stays while the line still fits the parser's buffer.
    if (!comment.empty() && line.size() + 1 + comment.size() + 2 < CONFIG_PARSER_LINE)
        line.append(" ").append(comment);
    return line;
}

} // namespace

void config_defaults(Settings* s) {
    *s = Settings{};
    copy_cut(s->name, sizeof(s->name), "DEV_CLIENT");
    s->render_distance = 128.0f;
    s->xres = 800;
    s->yres = 600;
    s->multisamples = 0;
    s->fullscreen = 0;
    s->greedy_meshing = 0;
    s->vsync = 0;
    s->mouse_sensitivity = 0.002f;
    s->show_news = 1;
    s->show_fps = 0;
    s->volume = 0;
    s->record_demos = 1;
    s->demos_keep = 30;
    s->demos_keep_mb = 1024;
    copy_cut(s->serverlist_address, sizeof(s->serverlist_address), SW_SERVERLIST_ADDRESS);
    copy_cut(s->version_address, sizeof(s->version_address), SW_VERSION_ADDRESS);
    copy_cut(s->news_page, sizeof(s->news_page), SW_NEWS_URL);
    copy_cut(s->project_page, sizeof(s->project_page), SW_PROJECT_URL);
    s->hit_marker = 1;
    s->invert_mouse = 0;
    s->fov = 70;
    s->lan_port = 32887;
}

int config_read_key(void*, const char* section, const char* name, const char* value) {
    ConfigLine line;
    copy_cut(line.section, sizeof(line.section), section);
    copy_cut_trim(line.name, sizeof(line.name), name);
    copy_cut_trim(line.value, sizeof(line.value), value);
    // A line the written file could not carry names nothing the program
    // knows: no name ("= value" would join the line above), or one that would
    // read back as a comment, a section or a byte-order mark.
    if (!line.name[0] || strchr(";#[", line.name[0]) || static_cast<unsigned char>(line.name[0]) == 0xEF)
        return 1;
    list_add(&config_lines, &line);

    if (strcmp(section, "client") == 0) {
        if (strcmp(name, "name") == 0) {
            // config.ini is UTF-8; names are code page 437, one byte a character, as on the wire.
            const std::string name437 = cp437_from_utf8(value);
            copy_cut_trim(settings.name, sizeof(settings.name), name437.c_str());
            if (name437.size() > strlen(settings.name))
                printf("Name in config.ini cut to %i characters: %s\n", CONFIG_NAME_MAX, settings.name);
        } else if (strcmp(name, "xres") == 0) {
            read_resolution(name, value, &settings.xres);
        } else if (strcmp(name, "yres") == 0) {
            read_resolution(name, value, &settings.yres);
        } else if (strcmp(name, "windowed") == 0) {
            settings.fullscreen = read_int(value, 10) == 0 ? 1 : 0;
        } else if (strcmp(name, "multisamples") == 0) {
            settings.multisamples = static_cast<uint8_t>(read_int(value, 10));
        } else if (strcmp(name, "greedy_meshing") == 0) {
            settings.greedy_meshing = read_int(value, 10);
        } else if (strcmp(name, "vsync") == 0) {
            settings.vsync = read_int(value, 10);
        } else if (strcmp(name, "mouse_sensitivity") == 0) {
            // Finite and within what the settings screen offers: the saved
            // "%0.6f" of anything larger would not fit its line.
            float v = static_cast<float>(atof(value));
            if (std::isfinite(v))
                settings.mouse_sensitivity = std::clamp(v, -2147483647.0F, 2147483647.0F);
        } else if (strcmp(name, "show_news") == 0) {
            settings.show_news = read_int(value, 10);
        } else if (strcmp(name, "lan_port") == 0) {
            const int32_t port = read_int(value, 10);
            if (port > 0 && port < 65536)
                settings.lan_port = port;
        } else if (strcmp(name, "show_fps") == 0) {
            settings.show_fps = read_int(value, 10);
        } else if (strcmp(name, "record_demos") == 0) {
            settings.record_demos = read_int(value, 10) != 0;
        } else if (strcmp(name, "demos_keep") == 0) {
            settings.demos_keep = std::max(read_int(value, 10), 0);
        } else if (strcmp(name, "demos_keep_mb") == 0) {
            settings.demos_keep_mb = std::max(read_int(value, 10), 0);
        } else if (strcmp(name, "hit_marker") == 0) {
            settings.hit_marker = read_int(value, 10) != 0;
        } else if (strcmp(name, "invert_mouse") == 0) {
            settings.invert_mouse = read_int(value, 10) != 0;
        } else if (strcmp(name, "fov") == 0) {
            settings.fov = std::clamp(read_int(value, 10), CONFIG_FOV_MIN, CONFIG_FOV_MAX);
        } else if (strcmp(name, "vol") == 0) {
            int32_t v = read_int(value, 10);
            settings.volume = v > 9 ? 10 : (v < 1 ? 0 : v);
            sound_volume(static_cast<float>(settings.volume) * 0.1f);
        } else {
            for (const TextSetting& t : text_settings)
                if (strcmp(name, t.key) == 0)
                    read_text(name, value, settings.*t.field, sizeof(settings.*t.field));
        }
    } else if (strcmp(section, "controls") == 0) {
        for (int i = 0; i < list_size(&config_keys); i++) {
            KeyBinding* b = static_cast<KeyBinding*>(list_get(&config_keys, i));
            if (b->name[0] && strcmp(b->name, name) == 0) {
                b->key = read_int(value, 0);
                break;
            }
        }
    }
    return 1;
}

void config_reload_from(const char* path) {
    // Read whole and without blocking: a pipe named config.ini must not hold up the start.
    size_t size = 0;
    uint8_t* bytes = file_try_load(path, &size);
    if (!bytes && file_exists(path))
        printf("Could not read %s: not a readable file, using the defaults\n", path);
    // Also called when nothing was loaded: null bytes with size 0 skip the parser but still build
    // the key table and the settings rows, which the rest of the program looks things up in.
    config_reload_bytes(reinterpret_cast<const char*>(bytes), bytes ? size : 0);
    free(bytes);
}

void config_reload_bytes(const char* bytes, size_t size) {
    reset_list(&config_lines, sizeof(ConfigLine));
    config_keys_reset();

    config_source.assign(bytes ? bytes : "", bytes ? size : 0);
    ConfigStream stream{bytes, bytes + size};
    if (bytes)
        ini_parse_stream(config_stream_gets, &stream, config_read_key, nullptr);

    reset_list(&config_settings, sizeof(SettingDescriptor));
    add_setting(settings_tmp.name, CONFIG_TYPE_STRING, CONFIG_NAME_MAX, "Name", "ingame player name");
    add_setting(&settings_tmp.mouse_sensitivity, CONFIG_TYPE_FLOAT, INT_MAX, "Mouse sensitivity", "");
    add_setting(&settings_tmp.volume, CONFIG_TYPE_INT, 10, "Volume", "");
    add_setting(&settings_tmp.xres, CONFIG_TYPE_INT, CONFIG_RES_MAX, "Game width", "",
                {640, 800, 854, 1024, 1280, 1920}, CONFIG_RES_MIN);
    add_setting(&settings_tmp.yres, CONFIG_TYPE_INT, CONFIG_RES_MAX, "Game height", "",
                {480, 600, 720, 768, 1024, 1080}, CONFIG_RES_MIN);
    add_setting(&settings_tmp.vsync, CONFIG_TYPE_INT, INT_MAX, "V-Sync", "limits your game's fps",
                {0, 1, 60, 120, 240});
    add_setting(&settings_tmp.fullscreen, CONFIG_TYPE_INT, 1, "Fullscreen", "");
    add_setting(&settings_tmp.multisamples, CONFIG_TYPE_INT, 16, "Multisamples", "smooth out block edges",
                {0, 1, 2, 4, 8, 16});
    add_setting(&settings_tmp.show_fps, CONFIG_TYPE_INT, 1, "Show fps", "show your current fps and ping");
    add_setting(&settings_tmp.show_news, CONFIG_TYPE_INT, 1, "Show news", "opens the qel news on exit");
    add_setting(&settings_tmp.hit_marker, CONFIG_TYPE_INT, 1, "Hit marker", "a mark when you hit");
    add_setting(&settings_tmp.invert_mouse, CONFIG_TYPE_INT, 1, "Invert mouse", "");
    add_setting(&settings_tmp.fov, CONFIG_TYPE_INT, CONFIG_FOV_MAX, "Field of view", "degrees",
                {60, 70, 80, 90, 100, 110}, CONFIG_FOV_MIN);
}

std::string config_path() { return paths_file(PathsKind::CONFIG, "config.ini"); }

void config_install_shipped() {
    const std::string path = config_path();
    if (!paths_installed() || file_exists(path.c_str()))
        return;
    size_t size = 0;
    uint8_t* bytes = file_try_load(paths_file(PathsKind::ASSET, "config.ini").c_str(), &size);
    if (!bytes)
        return; // no shipped file: the defaults, as with no config.ini at all
    // Exclusive: a second client starting at the same moment keeps the first one's file.
    int fd = paths_make_dir(PathsKind::CONFIG) ? open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644) : -1;
    bool ok = fd >= 0;
    for (size_t done = 0; ok && done < size;) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    if (fd >= 0)
        close(fd);
    free(bytes);
    if (ok)
        printf("Wrote the shipped settings to %s\n", path.c_str());
    else
        printf("Could not write %s: using the shipped settings for this run\n", path.c_str());
}

void config_reload() {
    config_install_shipped();
    // The shipped file itself when the player's could not be written.
    const std::string path = config_path();
    config_reload_from(file_exists(path.c_str()) || !paths_installed()
                           ? path.c_str()
                           : paths_file(PathsKind::ASSET, "config.ini").c_str());
}

namespace {

// Whether the parser reads every line of text whole: no zero byte, no line past its
// buffer, no byte-order mark. Only such a file is kept line by line.
bool config_text_plain(const std::string& text) {
    if (text.find('\0') != std::string::npos || text.rfind("\xEF\xBB\xBF", 0) == 0)
        return false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        // As written back: the text, then "\r\n".
        const size_t length = end - at - (end > at && text[end - 1] == '\r' ? 1 : 0);
        if (length + 2 >= CONFIG_PARSER_LINE)
            return false;
        at = end + 1;
    }
    return true;
}

// The lines as the parser took them, one "name = value" each under its section: what
// a damaged file (binary bytes, overlong lines) is written back from.
std::string config_text_from_lines() {
    std::string text;
    const char* section = "";
    for (int i = 0; i < list_size(&config_lines); i++) {
        const ConfigLine* l = static_cast<const ConfigLine*>(list_get(&config_lines, i));
        if (strcmp(l->section, section) != 0) {
            text.append("\r\n[").append(l->section).append("]\r\n");
            section = l->section;
        }
        text.append(key_line(l->name, l->value, {})).append("\r\n");
    }
    return text;
}

} // namespace

std::string config_format() {
    if (!list_created(&config_lines))
        list_create(&config_lines, sizeof(ConfigLine));
    if (!config_text_plain(config_source))
        config_source = config_text_from_lines();
    std::vector<KnownLine> known = known_lines(settings, false);
    Settings defaults;
    config_defaults(&defaults);
    const std::vector<KnownLine> fresh = known_lines(defaults, true);
    std::vector<bool> written(known.size(), false);
    struct OutLine {
        std::string section, text;
    };
    std::vector<OutLine> out;
    std::string section;
    size_t at = 0;
    while (at < config_source.size()) {
        size_t end = config_source.find('\n', at);
        if (end == std::string::npos)
            end = config_source.size();
        std::string_view raw(config_source.data() + at, end - at);
        // The parser reads a line whole only when it fits its buffer with the newline, and
        // up to a zero byte: any other line is kept exactly, never rewritten.
        const bool whole = end - at + 1 < CONFIG_PARSER_LINE && raw.find('\0') == std::string_view::npos;
        at = end + 1;
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        const std::string_view t = trim(raw);
        if (whole && !t.empty() && t.front() == '[' && t.find(']') != std::string_view::npos) {
            section = std::string(t.substr(1, t.find(']') - 1));
            out.push_back({section, std::string(raw)});
            continue;
        }
        // A key line of a known name (in any section, as the reader takes it) gets
        // today's value; everything else stays as it was.
        const size_t eq = t.find_first_of("=:");
        size_t k = known.size();
        std::string_view comment;
        if (whole && !t.empty() && !strchr(";#", t.front()) && eq != std::string_view::npos) {
            const std::string_view name = trim(t.substr(0, eq));
            for (k = 0; k < known.size() && known[k].name != name; k++) {}
            const std::string_view value = t.substr(eq + 1);
            for (size_t i = 0; i < value.size(); i++)
                if (value[i] == ';' && (i == 0 || isspace(static_cast<unsigned char>(value[i - 1])))) {
                    comment = value.substr(i);
                    break;
                }
        }
        if (k < known.size()) {
            out.push_back({section, key_line(known[k].name, known[k].value, comment)});
            written[k] = true;
        } else {
            out.push_back({section, std::string(raw)});
        }
    }
    // A changed value the file has no line for joins the end of its section, or a
    // new one at the end; values left at their defaults add nothing.
    for (size_t k = 0; k < known.size(); k++) {
        if (written[k] || (k < fresh.size() && fresh[k].name == known[k].name && fresh[k].value == known[k].value))
            continue;
        size_t last = out.size();
        for (size_t i = 0; i < out.size(); i++)
            if (out[i].section == known[k].section && !trim(out[i].text).empty())
                last = i + 1;
        if (last == out.size() && (out.empty() || out.back().section != known[k].section)) {
            bool seen = false;
            for (const OutLine& o : out)
                seen = seen || o.section == known[k].section;
            if (!seen) {
                if (!out.empty())
                    out.push_back({known[k].section, ""});
                out.push_back({known[k].section, std::string("[") + known[k].section + "]"});
                last = out.size();
            }
        }
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(last),
                   {known[k].section, key_line(known[k].name, known[k].value, {})});
    }
    std::string bytes;
    for (const OutLine& o : out)
        bytes.append(o.text).append("\r\n");
    return bytes;
}

void config_save_to(const char* path) {
    // Opened first: when the file cannot be written, nothing changes in memory either.
    // Non-blocking and regular files only: a pipe without a reader must not hang "Apply".
    int fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ftruncate(fd, 0) != 0) {
        close(fd);
        return;
    }
    std::string bytes = config_format();
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    // The next save starts from what the file holds now.
    if (done == bytes.size())
        config_source = std::move(bytes);
}

void config_save() { config_save_to(config_path().c_str()); }

// The first match in table order wins. With the default table, key 86 gives the sneak action
// because it stands before chat paste, and the team chat action gives key 89 although 90 leads to
// it as well.
int config_key_translate(int value, int direction) {
    for (int i = 0; i < list_size(&config_keys); i++) {
        KeyBinding* b = static_cast<KeyBinding*>(list_get(&config_keys, i));
        if (direction == 0 && b->key == value)
            return b->action;
        if (direction == 1 && b->action == value)
            return b->key;
    }
    return -1;
}

void config_keys_reset() {
    reset_list(&config_keys, sizeof(KeyBinding));
    for (const KeyBinding& b : default_bindings)
        list_add(&config_keys, &b);
}

// Returns a pointer into the table, so changes made through it take effect at once and are
// included in the next save. A reload rebuilds the table, after which the pointer must be fetched
// again.
KeyBinding* config_key(int action) {
    for (int i = 0; i < list_size(&config_keys); i++) {
        KeyBinding* b = static_cast<KeyBinding*>(list_get(&config_keys, i));
        if (b->action == action)
            return b;
    }
    return nullptr;
}

void config_key_reset_togglestates() {
    for (int i = 0; i < list_size(&config_keys); i++) {
        KeyBinding* b = static_cast<KeyBinding*>(list_get(&config_keys, i));
        // key_state is indexed by action, not by key code; the test before it keeps the index
        // within 0 ... 63. With the default table this clears the map and the HUD toggle.
        if (b->toggle && b->action >= 0 && b->action < 64)
            key_state[b->action] = 0;
    }
}

WindowMode config_window_mode() {
    return WindowMode{settings.xres, settings.yres, settings.fullscreen, settings.multisamples, settings.vsync};
}
