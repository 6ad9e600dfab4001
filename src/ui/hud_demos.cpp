// The replays screen: the list of recordings and its clicks.
#include "ui/hud_demos.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "net/demo.h"
#include "render/font.h"
#include "render/texture.h"
#include "render/window.h"
#include "ui/config.h"
#include "ui/hud_replay.h"
#include "ui/hud_serverlist.h"
#include "ui/screen_frame.h"
#include "ui/serverlist.h"

namespace {

// Render and click index this same copy, so a row number means the same recording in both; a file
// added later shows only after the screen is entered again.
std::vector<DemoInfo> demos_listed; // read at each entry into the screen
// Zero or negative: 0 shows the first row at the top. The wheel and key handlers change it without
// limits, and clamp_scroll pulls it back before each use.
float demos_scroll = 0.0f;          // pixels, as the browser's rows

// Click handlers are given no scale, so it comes from the window height here: 1080 pixels give
// 1.8.
float scale() { return static_cast<float>(settings.yres) / 600.0f; }
// Centres a column 600 units wide: a 1920 x 1080 window gives (1920 - 1080) / 2 = 420.
float left_edge(float s) { return (static_cast<float>(settings.xres) - 600 * s) / 2; }

// The rows start at the top and scroll until the last one shows (the browser's
// rows rest at the bottom instead).
void clamp_scroll(float s) {
    // The view holds 380 / 20 = 19 rows. With 30 rows the limit is -220 units; with 19 or fewer,
    // min gives 0 and the list cannot move. It also keeps the lower bound of std::clamp from
    // passing the upper.
    const float lowest = std::min(0.0f, (380.0f - 20.0f * static_cast<float>(demos_listed.size())) * s);
    demos_scroll = std::clamp(demos_scroll, lowest, 0.0f);
}

void hud_demos_enter() {
    window_mousemode(1);
    demos_listed = demo_list(demo_folder().c_str());
    demos_scroll = 0.0f;
}

void hud_demos_render(float scalex, float scaley) {
    (void)scalex;
    const float s = scaley, x0 = left_edge(s);
    screen_frame_render(s);
    screen_frame_color(1.0f, 1.0f, 0.0f);
    font_render(x0, 535 * s, 36 * s, "Replays");
    screen_frame_color(0.5f, 0.5f, 0.5f);
    font_centered(x0 + 320 * s, 523 * s, 20 * s, "Server list");

    screen_frame_color(1.0f, 1.0f, 1.0f);
    const float head = 18 * s;
    screen_frame_fitted(x0, 450 * s, head, "File", 236 * s);
    screen_frame_fitted(x0 + 240 * s, 450 * s, head, "Server", 126 * s);
    screen_frame_fitted(x0 + 370 * s, 450 * s, head, "Date", 116 * s);
    screen_frame_fitted(x0 + 490 * s, 450 * s, head, "Length", 56 * s);
    screen_frame_fitted(x0 + 555 * s, 450 * s, head, "Size", 45 * s);

    const int32_t count = static_cast<int32_t>(demos_listed.size());
    // Done before the hover test and the rows, so that both use the same offset.
    clamp_scroll(s);
    double mx, my;
    window_mouseloc(&mx, &my);
    // The cursor's y counts from the top and the rows from the bottom, hence the flip.
    const int32_t hover = serverlist_row_at(mx, settings.yres - my, x0, s, demos_scroll, count);
    glEnable(GL_SCISSOR_TEST);
    // From 50 up to 430 units, the 380 that clamp_scroll reckons with; rows partly outside are cut
    // at the edge.
    glScissor(static_cast<int>(x0), static_cast<int>(50 * s), static_cast<int>(600 * s), static_cast<int>(380 * s));
    const float size = 16 * s;
    for (int32_t i = 0; i < count; i++) {
        const DemoInfo& d = demos_listed[static_cast<size_t>(i)];
        // Unscrolled, row 0 has its top at 430 units and row 18 at 70. A negative scroll raises
        // the rows.
        const float top = 450 * s - 20 * s * static_cast<float>(i + 1) - demos_scroll;
        // Looser than the scissor, so a row showing only in part is still drawn.
        if (top < 30 * s || top > 470 * s)
            continue;
        if (i == hover) {
            screen_frame_blend(true);
            glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
            texture_draw_empty(x0, 450 * s - (static_cast<float>(i) + 0.9f) * 20 * s - demos_scroll, 600 * s, 20 * s);
            screen_frame_blend(false);
        }
        screen_frame_color(1.0f, 1.0f, 1.0f);
        char length[32], bytes[32];
        hud_replay_clock(d.length, length, sizeof length);
        hud_demos_size(d.size, bytes, sizeof bytes);
        screen_frame_fitted(x0, top, size, d.name.c_str(), 236 * s);
        screen_frame_fitted(x0 + 240 * s, top, size, d.server.c_str(), 126 * s);
        screen_frame_fitted(x0 + 370 * s, top, size, d.date.c_str(), 116 * s);
        screen_frame_fitted(x0 + 490 * s, top, size, length, 56 * s);
        screen_frame_fitted(x0 + 555 * s, top, size, bytes, 45 * s);
    }
    glDisable(GL_SCISSOR_TEST);
    // FONT_FIXEDSYS is selected again before returning, so this choice does not carry over to
    // later text.
    font_select(FONT_TERMINAL);
    screen_frame_color(0.7f, 0.7f, 0.7f);
    const std::string folder = "Every game is recorded into " + demo_folder() + "/";
    if (count == 0)
        font_centered(static_cast<float>(settings.xres) / 2, 260 * s, 8 * s, "No replays yet.");
    font_centered(static_cast<float>(settings.xres) / 2, 36 * s, 8 * s, folder.c_str());
    font_select(FONT_FIXEDSYS);
    screen_frame_color(1.0f, 1.0f, 1.0f);
}

void click(double x, double y) {
    const float s = scale(), x0 = left_edge(s);
    // The tab test takes y from the top as it came; the row test below needs it flipped.
    if (screen_frame_tab_hit(x, y, x0 + 320 * s, s, "Server list")) {
        hud_change(&hud_serverlist);
        return;
    }
    const int32_t count = static_cast<int32_t>(demos_listed.size());
    // A wheel or key event may have moved the scroll since the last frame.
    clamp_scroll(s);
    const int32_t row = serverlist_row_at(x, settings.yres - y, x0, s, demos_scroll, count);
    if (row >= 0 && row < count)
        hud_serverlist_play(demos_listed[static_cast<size_t>(row)].path); // copied into the event
}

void hud_demos_mouseclick(int, int action, int) { screen_frame_click(action, click); }

// One notch is 20 pixels at any scale; a positive offset moves towards the first row.
void hud_demos_scroll(double offset) { demos_scroll += static_cast<float>(offset * 20.0); }

// A tap scrolls one step at its release, and a held key goes on scrolling through its repeats.
void hud_demos_keyboard(int action_id, int action, int, int) {
    if (action == 1)
        return; // as the browser: on release and repeat
    if (action_id == CONFIG_ACTION_QUIT_GAME)
        hud_change(&hud_serverlist);
    else if (action_id == CONFIG_ACTION_MOVE_FORWARD || action_id == CONFIG_ACTION_CUBE_COLOR_UP)
        demos_scroll += 20.0f;
    else if (action_id == CONFIG_ACTION_MOVE_BACKWARD || action_id == CONFIG_ACTION_CUBE_COLOR_DOWN)
        demos_scroll -= 20.0f;
}

} // namespace

void hud_demos_entry_render(float s) {
    screen_frame_color(0.5f, 0.5f, 0.5f);
    font_centered(static_cast<float>(settings.xres) / 2, 40 * s, 20 * s, "Replays");
    screen_frame_color(1.0f, 1.0f, 1.0f);
}

// Measures the same text at the same size as hud_demos_entry_render, and takes the 20 units below
// its top at 40. Change the two together.
bool hud_demos_entry_hit(double x, double y, float s) {
    const double half = font_length(20 * s, "Replays") / 2, centre = settings.xres / 2.0;
    const double up = settings.yres - y;
    return x >= centre - half && x < centre + half && up >= 20 * s && up < 40 * s;
}

// Decimal units; KB is cut, not rounded: 1999 gives "1 KB", 999999 gives "999 KB" and 1000000
// gives "1.0 MB".
void hud_demos_size(long long bytes, char* out, int size) {
    const size_t n = static_cast<size_t>(size);
    if (bytes >= 1000 * 1000)
        snprintf(out, n, "%.1f MB", static_cast<double>(bytes) / 1e6);
    else if (bytes >= 1000)
        snprintf(out, n, "%lld KB", bytes / 1000);
    else
        snprintf(out, n, "%lld B", bytes);
}

// Filled by position, so the order must follow Hud. The cursor movement slot is null because
// render asks for the cursor itself.
Hud hud_demos = {
    hud_demos_enter,
    nullptr,
    hud_demos_render,
    hud_demos_keyboard,
    nullptr,
    hud_demos_mouseclick,
    hud_demos_scroll,
    0,
    0,
    nullptr,
};
