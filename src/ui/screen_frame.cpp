/*
 * Draws frames and input boxes with OpenGL calls and fits text by measuring it with font_length.
 * Colour and blending are shared GL state: the frame turns blending on for its panel and off
 * again, and leaves its last colour set. Callers therefore choose their own colour and blending
 * after it.
 */
#include "ui/screen_frame.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "render/font.h"
#include "render/texture.h"
#include "render/window.h"
#include "ui/config.h"

void screen_frame_color(float r, float g, float b) { glColor3f(r, g, b); }

void screen_frame_blend(bool on) {
    if (!on) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void screen_frame_render(float s) {
    float xres = static_cast<float>(settings.xres), yres = static_cast<float>(settings.yres);
    // The tile repeats every 512 pixels and drifts one tile every 32 s.
    float drift = static_cast<float>(window_time()) * 0.03125f;
    glColor3f(0.5f, 0.5f, 0.5f);
    // The last two arguments are the tile counts: a window 1024 pixels wide spans 2 tiles.
    texture_draw_sector(&texture_ui_bg, 0, yres, xres, yres, drift, drift, xres / 512, yres / 512);
    screen_frame_blend(true);
    glColor4f(0.0f, 0.0f, 0.0f, 0.66f);
    texture_draw_empty((xres - 640 * s) / 2, 550 * s, 640 * s, 600 * s);
    screen_frame_blend(false);
}

double screen_frame_next_change(double t) {
    // 0.03125 tiles of 512 pixels a second: a pixel every sixteenth of a second.
    constexpr double PIXELS_PER_SECOND = 512 * 0.03125;
    // Floor plus one gives a time strictly after t, even on a boundary: t = 1.0 is pixel 16, so
    // the result is 17 / 16 = 1.0625.
    return (std::floor(t * PIXELS_PER_SECOND) + 1) / PIXELS_PER_SECOND;
}

void screen_frame_input(float x, float y, float w, float s) {
    glColor3f(1.0f, 1.0f, 1.0f);
    texture_draw_sector(&texture_ui_input, x, y, 8 * s, 32 * s, 0.0f, 0.0f, 0.25f, 1.0f);
    // Only the middle half of the texture stretches to w; the caps keep their shape, and the whole
    // box is w + 16·s wide.
    texture_draw_sector(&texture_ui_input, x + 8 * s, y, w, 32 * s, 0.25f, 0.0f, 0.5f, 1.0f);
    texture_draw_sector(&texture_ui_input, x + 8 * s + w, y, 8 * s, 32 * s, 0.75f, 0.0f, 0.25f, 1.0f);
}

bool screen_frame_tab_hit(double x, double y, float centre, float s, const char* text) {
    float half = font_length(20.0f * s, text) / 2.0f;
    return x >= centre - half && x < centre + half && y >= 77.0f * s && y < 97.0f * s;
}

float screen_frame_fit(float size, const char* text, float width) {
    float length = font_length(size, text);
    // Scales by the measured length and rounds down: size 20 with length 300 in width 200 gives
    // 13. The length test also keeps the division from zero.
    return length > width && length > 0 ? std::max(1.0f, std::floor(size * width / length)) : size;
}

void screen_frame_fitted(float x, float y, float size, const char* text, float width) {
    font_render(x, y, screen_frame_fit(size, text, width), text);
}

const char* screen_frame_tail(float size, const char* text, float width) {
    // Testing text[1] keeps the last character even when it is too wide, and empty text returns at
    // once. The result points into text, so it lives only as long as text does.
    while (text[0] && text[1] && font_length(size, text) > width)
        text++;
    return text;
}

void screen_frame_click(int action, void (*click)(double x, double y)) {
    if (action != WINDOW_PRESS)
        return;
    double x = 0, y = 0;
    window_mouseloc(&x, &y);
    click(x, y);
}
