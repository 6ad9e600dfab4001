#include "ui/hud_controls.h"

#include <cstdio>

#include "render/font.h"
#include "render/window.h"
#include "ui/hud_serverlist.h"
#include "ui/hud_settings.h"
#include "ui/screen_frame.h"

KeyBinding* controls_selected;

namespace {

constexpr int CONTROLS_ROWS = 11; // bindings per column

// Calls fn(binding, column, row) for each listed binding in table order;
// stops early when fn returns true.
template <typename Fn>
void for_each_shown(Fn fn) {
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
        float top = (460.0f - 40.0f * static_cast<float>(r)) * s;
        screen_frame_color(1.0f, 1.0f, 1.0f);
        screen_frame_fitted(left, top, 16 * s, b->display, 106 * s);
        screen_frame_input(left + 110 * s, (466.0f - 40.0f * static_cast<float>(r)) * s, 64 * s, s);
        if (b == controls_selected)
            screen_frame_color(1.0f, 0.0f, 0.0f);
        // Long names ("Backspace") shrink to stay inside the box.
        const char* name = window_key_name(b->key);
        font_centered(left + 150 * s, top, screen_frame_fit(20 * s, name, 76 * s), name);
        return false;
    });
    screen_frame_color(1.0f, 1.0f, 1.0f);
}

void hud_controls_keyboard(int action_id, int action, int mods, int key) {
    (void)action_id;
    (void)action;
    (void)mods;
    // GLFW's "unknown key" could never be pressed again: the box stays waiting.
    if (!controls_selected || key == WINDOW_KEY_UNKNOWN)
        return;
    controls_selected->key = key;
    controls_selected = nullptr;
    config_save();
}

void hud_controls_click_boxes(double x, double y) {
    float s = static_cast<float>(settings.yres) * 0.0016666667f;
    float x0 = (static_cast<float>(settings.xres) - 600 * s) / 2;
    int w80 = static_cast<int>(80 * s), h32 = static_cast<int>(32 * s);
    for_each_shown([&](KeyBinding* b, int c, int r) {
        int left = static_cast<int>(x0 + (200.0f * static_cast<float>(c) + 110.0f) * s);
        int bottom = static_cast<int>((434.0f - 40.0f * static_cast<float>(r)) * s);
        if (x >= left && x < left + w80 && y >= bottom && y < bottom + h32) {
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
    if (screen_frame_tab_hit(x, y, x0 + 225 * s, s, "Server list"))
        hud_change(&hud_serverlist);
    if (screen_frame_tab_hit(x, y, x0 + 340 * s, s, "Settings"))
        hud_change(&hud_settings);
    if (hud_active != &hud_controls)
        return;
    hud_controls_click_boxes(x, settings.yres - y);
}

void hud_controls_mouseclick(int, int action, int) { screen_frame_click(action, hud_controls_click); }

Hud hud_controls = {
    nullptr, nullptr, hud_controls_render,      hud_controls_keyboard, nullptr, hud_controls_mouseclick, nullptr,
    0,       0,       screen_frame_next_change,
};
