#include "ui/hud_controls.h"

#include <cmath>
#include <cstdio>

#include "render/font.h"
#include "render/window.h"
#include "ui/hud_serverlist.h"
#include "ui/hud_settings.h"
#include "ui/screen_frame.h"

KeyBinding* controls_selected;

namespace {

constexpr int CONTROLS_ROWS = 13;      // bindings per column
constexpr float CONTROLS_ROW = 31.0f;  // row spacing, times s
constexpr float CONTROLS_BOX = 0.875f; // key boxes at 28 s high, to fit the spacing
constexpr float CONTROLS_RESET_Y = 40; // "Reset to defaults", times s from the bottom
constexpr const char* CONTROLS_RESET = "Reset to defaults";

// The key box of column c, row r: left edge and bottom (y up), 80 x 28 at scale s.
void box_at(float x0, float s, int c, int r, float* left, float* bottom) {
    *left = x0 + (200.0f * static_cast<float>(c) + 110.0f) * s;
    *bottom = (438.0f - CONTROLS_ROW * static_cast<float>(r)) * s;
}

// Calls fn(binding, column, row) for each listed binding in table order;
// stops early when fn returns true.
template <typename Fn>
void for_each_shown(Fn fn) {
    // Counts only listed bindings, so a hidden one leaves no gap in the grid. With 11 rows, k = 13
    // lands in column 1, row 2.
    int k = 0;
    for (int i = 0; i < list_size(&config_keys); i++) {
        auto* b = static_cast<KeyBinding*>(list_get(&config_keys, i));
        if (!b->display[0])
            continue;
        if (fn(b, k / CONTROLS_ROWS, k % CONTROLS_ROWS))
            return;
        k++;
    }
}

} // namespace

void hud_controls_render(float scalex, float scaley) {
    (void)scalex;
    float s = scaley;
    float x0 = (static_cast<float>(settings.xres) - 600 * s) / 2;
    screen_frame_render(s);

    screen_frame_color(1.0f, 1.0f, 0.0f);
    font_render(x0, 535 * s, 36 * s, "Controls");
    screen_frame_color(0.5f, 0.5f, 0.5f);
    font_centered(x0 + 225 * s, 523 * s, 20 * s, "Server list");
    font_centered(x0 + 340 * s, 523 * s, 20 * s, "Settings");

    for_each_shown([&](KeyBinding* b, int c, int r) {
        float left = x0 + 200.0f * static_cast<float>(c) * s;
        float top = (460.0f - CONTROLS_ROW * static_cast<float>(r)) * s;
        screen_frame_color(1.0f, 1.0f, 1.0f);
        screen_frame_fitted(left, top, 16 * s, b->display, 106 * s);
        screen_frame_input(left + 110 * s, (466.0f - CONTROLS_ROW * static_cast<float>(r)) * s,
                           (80.0f - 16.0f * CONTROLS_BOX) * s, s * CONTROLS_BOX);
        if (b == controls_selected)
            screen_frame_color(1.0f, 0.0f, 0.0f);
        // Long names ("Backspace") shrink to stay inside the box.
        const char* name = window_key_name(b->key);
        font_centered(left + 150 * s, top, screen_frame_fit(18 * s, name, 72 * s), name);
        return false;
    });
    screen_frame_color(0.5f, 0.5f, 0.5f);
    font_centered(static_cast<float>(settings.xres) / 2, CONTROLS_RESET_Y * s, 20 * s, CONTROLS_RESET);
    if (controls_selected) {
        screen_frame_color(1.0f, 1.0f, 0.0f);
        font_centered(static_cast<float>(settings.xres) / 2, 62 * s, 16 * s,
                      "Press a key, or click a mouse button in the box; a click elsewhere keeps the old one");
    }
    screen_frame_color(1.0f, 1.0f, 1.0f);
}

void hud_controls_keyboard(int action_id, int action, int mods, int key) {
    (void)action_id;
    (void)action;
    (void)mods;
    // GLFW's "unknown key" could never be pressed again: the box stays waiting.
    if (key == WINDOW_KEY_UNKNOWN)
        return;
    hud_controls_bind(key);
}

void hud_controls_bind(int code) {
    if (!controls_selected)
        return;
    controls_selected->key = code;
    controls_selected = nullptr;
    config_save();
}

namespace {

// The box of the binding, in top-down window pixels, holds (x, y).
bool in_box_of(const KeyBinding* target, double x, double y) {
    float s = static_cast<float>(settings.yres) * 0.0016666667f;
    float x0 = (static_cast<float>(settings.xres) - 600 * s) / 2;
    bool inside = false;
    const double up = settings.yres - y;
    for_each_shown([&](KeyBinding* b, int c, int r) {
        if (b != target)
            return false;
        float left, bottom;
        box_at(x0, s, c, r, &left, &bottom);
        inside = x >= left && x < left + 80 * s && up >= bottom && up < bottom + 28 * s;
        return true;
    });
    return inside;
}

} // namespace

void hud_controls_click_boxes(double x, double y) {
    float s = static_cast<float>(settings.yres) * 0.0016666667f;
    float x0 = (static_cast<float>(settings.xres) - 600 * s) / 2;
    for_each_shown([&](KeyBinding* b, int c, int r) {
        float left, bottom;
        box_at(x0, s, c, r, &left, &bottom);
        if (x >= left && x < left + 80 * s && y >= bottom && y < bottom + 28 * s) {
            controls_selected = b;
            return true;
        }
        return false;
    });
}

void hud_controls_click(double x, double y) {
    controls_selected = nullptr;
    float s = static_cast<float>(settings.yres) * 0.0016666667f;
    float x0 = (static_cast<float>(settings.xres) - 600 * s) / 2;
    const float reset_half = font_length(20 * s, CONTROLS_RESET) / 2, up = settings.yres - static_cast<float>(y);
    if (std::abs(static_cast<float>(x) - settings.xres / 2.0f) < reset_half && up >= (CONTROLS_RESET_Y - 20) * s &&
        up < CONTROLS_RESET_Y * s) {
        config_keys_reset();
        config_save();
        return;
    }
    if (screen_frame_tab_hit(x, y, x0 + 225 * s, s, "Server list"))
        hud_change(&hud_serverlist);
    if (screen_frame_tab_hit(x, y, x0 + 340 * s, s, "Settings"))
        hud_change(&hud_settings);
    if (hud_active != &hud_controls)
        return;
    hud_controls_click_boxes(x, settings.yres - y);
}

void hud_controls_mouseclick(int button, int action, int) {
    // A box waiting for its key takes a mouse button: any but the left one anywhere,
    // the left one inside the box (a left click elsewhere cancels).
    if (controls_selected && action == WINDOW_PRESS) {
        double x = 0, y = 0;
        window_mouseloc(&x, &y);
        const int glfw_button = button == WINDOW_MOUSE_LMB ? 0 : button == WINDOW_MOUSE_RMB ? 1 : 2;
        if (button != WINDOW_MOUSE_LMB || in_box_of(controls_selected, x, y)) {
            hud_controls_bind(WINDOW_MOUSE_KEY + glfw_button);
            return;
        }
    }
    screen_frame_click(action, hud_controls_click);
}

Hud hud_controls = {
    nullptr, nullptr, hud_controls_render,      hud_controls_keyboard, nullptr, hud_controls_mouseclick, nullptr,
    0,       0,       screen_frame_next_change,
};
