/*
 * Draws and edits the rows of config_settings on a working copy, settings_tmp, which is refilled
 * from the live settings when the screen is entered. A click first ends a running edit, then tries
 * the tabs, Apply and the rows, so a typed value reaches the copy before Apply hands it to the
 * window, camera, sound and config file. Numbers typed or stepped are held to their row's range
 * and text to its length. Drawing and clicking place things by the same offsets, so a change to
 * one needs the other.
 */
#include "ui/hud_settings.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "game/camera.h"
#include "game/chat.h"
#include "render/font.h"
#include "render/texture.h"
#include "render/window.h"
#include "sound/sound.h"
#include "ui/hud_controls.h"
#include "ui/hud_serverlist.h"
#include "ui/screen_frame.h"

SettingDescriptor* settings_edit;

namespace {

// Number rows take at most this many typed characters: enough for any value
// up to 2147483647 with a fractional part.
constexpr size_t SETTINGS_NUMBER_CHARS = 12;

// Rows in the first column; the rest go to the second, from its second row on
// (the name box reaches across the first).
constexpr int SETTINGS_COLUMN_ROWS = 10;
constexpr float SETTINGS_COLUMN_X = 310.0f; // second column, from x0, times s

// Where row i goes: its x offset from x0 and its centre height e (times s).
void row_place(int i, float* dx, float* e) {
    // Row 9 is the last of the first column, at 450 - 360 = 90. Row 10 gets r = 1 and so lands at
    // 410 in the second column, level with row 1.
    const int r = i < SETTINGS_COLUMN_ROWS ? i : i - SETTINGS_COLUMN_ROWS + 1;
    *dx = i < SETTINGS_COLUMN_ROWS ? 0.0f : SETTINGS_COLUMN_X;
    *e = 450.0f - 40.0f * static_cast<float>(r);
}

// What the edit line was filled with when the edit began: an untouched line
// is not stored again.
char settings_edit_start[CHAT_LINE_SIZE];

// The chat types into this line as well, so its content belongs to a setting only while
// settings_edit is set.
char* edit_line() { return chat[0][0]; }

bool is_checkbox(const SettingDescriptor* row) { return row->type == CONFIG_TYPE_INT && row->max == 1; }

// Clamps in 64 bits before narrowing, so a step beyond the int32_t range cannot wrap: INT32_MAX +
// 1 from an arrow click comes back as the row's max.
void set_int(const SettingDescriptor* row, int64_t v) {
    if (v < row->min)
        v = row->min;
    if (v > row->max)
        v = row->max;
    // This field is a single byte, told apart by its address; a 32-bit write through row->value
    // would overwrite the bytes after it.
    if (row->value == &settings_tmp.multisamples)
        settings_tmp.multisamples = static_cast<uint8_t>(v);
    else
        *static_cast<int32_t*>(row->value) = static_cast<int32_t>(v);
}

void set_float(const SettingDescriptor* row, double v) {
    // Written as a negation so that NaN ends up as 0 too. The lower bound is 0 whatever row->min
    // holds.
    if (!(v > 0.0))
        v = 0.0;
    if (v > static_cast<double>(row->max))
        v = static_cast<double>(row->max);
    *static_cast<float*>(row->value) = static_cast<float>(v);
}

// Digits with at most one "." and at least one digit; no sign, no exponent,
// and no locale's decimal mark.
bool parse_real(const char* line, double* out) {
    // For "12.5" v goes 1, 12, and after the point scale drops to 0.1, which adds 5 * 0.1. A
    // second point reaches the last branch and refuses the line.
    double v = 0.0, scale = 1.0;
    bool point = false, digit = false;
    for (const char* c = line; *c; c++) {
        if (*c == '.' && !point) {
            point = true;
        } else if (*c >= '0' && *c <= '9') {
            digit = true;
            if (point)
                v += (*c - '0') * (scale /= 10.0);
            else
                v = v * 10.0 + (*c - '0');
        } else {
            return false;
        }
    }
    *out = v;
    return digit;
}

// Keeps the edit line within what the edited row can hold.
void limit_edit_line() {
    if (!settings_edit)
        return;
    // A number that begins longer than 12 characters keeps its full length; cutting it would make
    // an untouched line differ from settings_edit_start and be stored as an edit.
    size_t limit = settings_edit->type == CONFIG_TYPE_STRING
                       ? static_cast<size_t>(settings_edit->max)
                       : std::max(SETTINGS_NUMBER_CHARS, std::strlen(settings_edit_start));
    if (limit < CHAT_LINE_SIZE && std::strlen(edit_line()) > limit)
        edit_line()[limit] = 0;
}

} // namespace

// Stores only a line that is non-empty and was changed, so emptying the name box leaves the old
// name. A line that hud_settings_commit refuses, such as "1.2.3", is dropped and the field keeps
// its value; the edit ends either way.
void hud_settings_end_edit() {
    if (!settings_edit)
        return;
    limit_edit_line();
    if (edit_line()[0] && std::strcmp(edit_line(), settings_edit_start) != 0)
        hud_settings_commit(settings_edit, edit_line());
    settings_edit = nullptr;
}

namespace {

void begin_edit(SettingDescriptor* row) {
    settings_edit = row;
    hud_settings_format(row, edit_line(), CHAT_LINE_SIZE);
    if (row->type == CONFIG_TYPE_FLOAT) {
        // The line starts with the exact value, not the rounded one shown:
        // 0.002 reads "0.002", so an edit never loses digits nobody typed.
        float v = *static_cast<const float*>(row->value);
        double back = 0.0;
        // Takes the fewest decimals, from 2 to 9, that parse back to the same float: 0.002 fails
        // as "0.00" and passes as "0.002". The check uses parse_real because the commit reads the
        // line with it too. If none match, the nine-decimal text stays.
        for (int digits = 2; digits <= 9; digits++) {
            std::snprintf(edit_line(), CHAT_LINE_SIZE, "%.*f", digits, static_cast<double>(v));
            if (parse_real(edit_line(), &back) && static_cast<float>(back) == v)
                break;
        }
    }
    std::snprintf(settings_edit_start, sizeof settings_edit_start, "%s", edit_line());
}

void apply() {
    // The copy goes first, as the lines below read the live settings. A volume of 5 becomes 0.5
    // for sound_volume.
    settings = settings_tmp;
    camera_fov = static_cast<float>(settings.fov);
    window_fromsettings(config_window_mode());
    sound_volume(static_cast<float>(settings.volume) * 0.1f);
    config_save();
}

// A point inside the box of centre (cx, g) with half-width h and half-height h16.
bool in_box(double x, double y, int cx, int g, int h, int h16) {
    // Left and lower edges count, right and upper ones do not, so boxes that share an edge never
    // both take a click.
    return x >= cx - h && x < cx + h && y >= g - h16 && y < g + h16;
}

void render_row(SettingDescriptor* row, float x0, float s, float e, float label_width) {
    bool editing = row == settings_edit;
    char text[CHAT_LINE_SIZE];
    if (editing)
        std::snprintf(text, sizeof text, "%s", edit_line());
    else
        hud_settings_format(row, text, sizeof text);

    screen_frame_color(1.0f, 1.0f, 1.0f);
    screen_frame_fitted(x0, (e + 10) * s, 16 * s, row->label, label_width * s);

    if (is_checkbox(row)) {
        const Texture* box = hud_settings_int(row) ? &texture_ui_box_check : &texture_ui_box_empty;
        texture_draw_rotated(box, x0 + 240 * s, e * s, 32 * s, 32 * s, 0.0f);
        return;
    }
    if (row->type == CONFIG_TYPE_STRING) {
        screen_frame_input(x0 + 174 * s, (e + 16) * s, 200 * s, s);
        if (editing)
            screen_frame_color(1.0f, 0.0f, 0.0f);
        font_render(x0 + 182 * s, (e + 10) * s, 20 * s, screen_frame_tail(20 * s, text, 198 * s));
        // The length it may have, said beside the box: a full name turns the count red.
        char count[16];
        const size_t n = std::strlen(text);
        std::snprintf(count, sizeof count, "%zu/%i", n, row->max);
        if (n >= static_cast<size_t>(row->max))
            screen_frame_color(1.0f, 0.3f, 0.3f);
        else
            screen_frame_color(0.6f, 0.6f, 0.6f);
        font_render(x0 + 400 * s, (e + 8) * s, 16 * s, count);
        return;
    }
    texture_draw_rotated(&texture_ui_arrow, x0 + 290 * s, e * s, 32 * s, 32 * s, 0.0f);
    texture_draw_rotated(&texture_ui_arrow, x0 + 190 * s, e * s, 32 * s, 32 * s, 3.1415f);
    if (editing)
        screen_frame_color(1.0f, 0.0f, 0.0f);
    // The value keeps clear of the arrows: a long typed number shows its end, a shown
    // value that is too wide ("0.0020") is drawn smaller instead of losing digits.
    if (editing) {
        font_centered(x0 + 240 * s, (e + 10) * s, 20 * s, screen_frame_tail(20 * s, text, 64 * s));
        return;
    }
    // At s = 1 the arrows leave 68 between them. A text 80 wide is drawn at 20 * 64 / 80 = 16 to
    // stay within 64.
    const float wide = font_length(20 * s, text);
    const float size = wide > 64 * s ? 20 * s * (64 * s / wide) : 20 * s;
    font_centered(x0 + 240 * s, (e + 10) * s + (20 * s - size) / 2, size, text);
}

} // namespace

// Changes that were never applied are lost here, as the copy is overwritten. An edit left open is
// dropped without being stored.
void hud_settings_init() {
    settings_tmp = settings;
    settings_edit = nullptr;
}

bool hud_settings_commit(const SettingDescriptor* row, const char* line) {
    size_t n = std::strlen(line);
    if (row->type == CONFIG_TYPE_STRING) {
        // The field needs room for max characters and the closing zero, because longer text is cut
        // to max and then terminated.
        size_t limit = row->max > 0 ? static_cast<size_t>(row->max) : 0;
        if (n > limit)
            n = limit;
        char* field = static_cast<char*>(row->value);
        std::memcpy(field, line, n);
        field[n] = 0;
        return true;
    }
    if (n == 0)
        return false;
    if (row->type == CONFIG_TYPE_INT) {
        int64_t v = 0;
        for (size_t i = 0; i < n; i++) {
            if (line[i] < '0' || line[i] > '9')
                return false;
            v = v * 10 + (line[i] - '0');
            // Capping after each digit keeps v * 10 within 64 bits for a line of any length, while
            // the loop goes on checking the characters that follow. set_int then brings the result
            // into the row's range.
            if (v > INT32_MAX)
                v = INT32_MAX;
        }
        set_int(row, v);
        return true;
    }
    if (row->type == CONFIG_TYPE_FLOAT) {
        double v = 0.0;
        if (!parse_real(line, &v))
            return false;
        set_float(row, v);
        return true;
    }
    return false;
}

int hud_settings_int(const SettingDescriptor* row) {
    if (row->value == &settings_tmp.multisamples)
        return settings_tmp.multisamples;
    return *static_cast<const int32_t*>(row->value);
}

// Float rows move by a fixed step, integer rows without defaults by 1, and the others jump to the
// nearest default beyond the current value. A direction of 0 counts as down.
void hud_settings_step(const SettingDescriptor* row, int direction) {
    if (row->type == CONFIG_TYPE_FLOAT) {
        // The one real row is the mouse sensitivity in radians per pixel (default 0.002).
        constexpr float step = 0.0005f;
        float v = *static_cast<float*>(row->value);
        // The ends are tested before storing, so the value lands exactly on max or 0: 0.0004
        // stepped down gives 0, not -0.0001.
        if (direction > 0)
            v = v + step >= static_cast<float>(row->max) ? static_cast<float>(row->max) : v + step;
        else
            v = v > step ? v - step : 0.0f;
        *static_cast<float*>(row->value) = v;
        return;
    }
    if (row->type != CONFIG_TYPE_INT)
        return;
    int64_t v = hud_settings_int(row);
    if (row->default_count <= 0) {
        set_int(row, direction > 0 ? v + 1 : v - 1);
        return;
    }
    int count = row->default_count < 8 ? row->default_count : 8;
    bool found = false;
    int64_t best = 0;
    // The defaults need no order: with 60, 120 and 30 and a current 100, up finds 120 and down
    // finds 60. When no default lies further in that direction, the value stays.
    for (int i = 0; i < count; i++) {
        int64_t d = row->defaults[i];
        if (direction > 0 && d > v && (!found || d < best))
            best = d, found = true;
        if (direction <= 0 && d < v && (!found || d > best))
            best = d, found = true;
    }
    if (found)
        set_int(row, best);
}

void hud_settings_format(const SettingDescriptor* row, char* out, size_t size) {
    if (row->type == CONFIG_TYPE_STRING)
        std::snprintf(out, size, "%s", static_cast<const char*>(row->value));
    else if (row->type == CONFIG_TYPE_FLOAT)
        std::snprintf(out, size, "%0.4f", static_cast<double>(*static_cast<const float*>(row->value)));
    else
        std::snprintf(out, size, "%i", hud_settings_int(row));
}

void hud_settings_render(float scalex, float scaley) {
    (void)scalex;
    float s = scaley;
    float x0 = (static_cast<float>(settings.xres) - 600 * s) / 2;
    limit_edit_line();
    screen_frame_render(s);

    screen_frame_color(1.0f, 1.0f, 0.0f);
    font_render(x0, 535 * s, 36 * s, "Settings");
    font_centered(x0 + 174 * s, 70 * s, 30 * s, "Apply");
    screen_frame_color(0.5f, 0.5f, 0.5f);
    font_centered(x0 + 210 * s, 523 * s, 20 * s, "Controls");
    font_centered(x0 + 320 * s, 523 * s, 20 * s, "Server list");

    for (int i = 0; i < list_size(&config_settings); i++) {
        auto* row = static_cast<SettingDescriptor*>(list_get(&config_settings, i));
        float dx, e;
        row_place(i, &dx, &e);
        render_row(row, x0 + dx * s, s, e, dx > 0.0f ? 150.0f : 170.0f);
    }
    if (!sound_enabled) {
        screen_frame_color(1.0f, 0.4f, 0.4f);
        screen_frame_fitted(x0 + SETTINGS_COLUMN_X * s, 260 * s, 16 * s, "No audio device: the game is silent",
                            290 * s);
    }
    screen_frame_color(1.0f, 1.0f, 1.0f);
}

void hud_settings_keyboard(int action_id, int action, int mods, int key) {
    (void)mods;
    (void)key;
    // Action 1 is the press. Acting on the release and on repeats takes one character for a tap
    // and more while the key is held.
    if (!settings_edit || action_id != CONFIG_ACTION_CHAT_ERASE || action == 1)
        return;
    size_t n = std::strlen(edit_line());
    if (n > 0)
        edit_line()[n - 1] = 0;
}

void hud_settings_click(double x, double y) {
    // Comes first so that Apply sees the typed value and a click on another row can reuse the edit
    // line.
    hud_settings_end_edit();
    // The factor is 1 / 600: a window 1080 high gives s = 1.8, and at 1920 wide x0 = (1920 - 1080)
    // / 2 = 420. It has to agree with the scale used for drawing.
    float s = static_cast<float>(settings.yres) * 0.0016666667f;
    float x0 = (static_cast<float>(settings.xres) - 600 * s) / 2;
    if (screen_frame_tab_hit(x, y, x0 + 320 * s, s, "Server list"))
        hud_change(&hud_serverlist);
    if (screen_frame_tab_hit(x, y, x0 + 210 * s, s, "Controls"))
        hud_change(&hud_controls);
    if (hud_active != &hud_settings)
        return; // the rows belong to the screen that was left
    // The tabs take y from the top, the rest of the layout counts from the bottom. In a window 600
    // high a click at 540 becomes 60, inside Apply's 40 to 70.
    y = settings.yres - y;
    float apply_half = font_length(30 * s, "Apply") / 2;
    if (x >= x0 + 174 * s - apply_half && x < x0 + 174 * s + apply_half && y >= 40 * s && y < 70 * s)
        apply();
    hud_settings_click_rows(x, y);
}

void hud_settings_click_rows(double x, double y) {
    float s = static_cast<float>(settings.yres) * 0.0016666667f;
    float x0 = (static_cast<float>(settings.xres) - 600 * s) / 2;
    int h16 = static_cast<int>(32 * s) / 2, h34 = static_cast<int>(68 * s) / 2;
    for (int i = 0; i < list_size(&config_settings); i++) {
        auto* row = static_cast<SettingDescriptor*>(list_get(&config_settings, i));
        float dx, e;
        row_place(i, &dx, &e);
        const float left = x0 + dx * s;
        int c = static_cast<int>(left + 240 * s), r = static_cast<int>(left + 290 * s),
            l = static_cast<int>(left + 190 * s);
        int g = static_cast<int>(e * s);
        if (is_checkbox(row)) {
            if (in_box(x, y, c, g, h16, h16))
                set_int(row, hud_settings_int(row) == 0 ? 1 : 0);
            continue;
        }
        if (row->type == CONFIG_TYPE_STRING) {
            // Anywhere in the text box: its caps and middle, 216 wide.
            if (x >= left + 174 * s && x < left + 390 * s && y >= g - h16 && y < g + h16)
                begin_edit(row);
            continue;
        }
        // At s = 1 the value area covers 206 to 274 and the arrows 174 to 206 and 274 to 306, so
        // one click starts an edit or steps the value, not both.
        if (in_box(x, y, c, g, h34, h16))
            begin_edit(row);
        if (in_box(x, y, r, g, h16, h16))
            hud_settings_step(row, 1);
        if (in_box(x, y, l, g, h16, h16))
            hud_settings_step(row, -1);
    }
}

void hud_settings_mouseclick(int, int action, int) { screen_frame_click(action, hud_settings_click); }

Hud hud_settings = {
    hud_settings_init,
    nullptr,
    hud_settings_render,
    hud_settings_keyboard,
    nullptr,
    hud_settings_mouseclick,
    nullptr,
    0,
    0,
    screen_frame_next_change,
};
