// The replay's timeline: its bar, texts and keys.
#include "ui/hud_replay.h"

#include <GL/gl.h>

#include <cstdio>

#include "net/replay.h"
#include "render/font.h"
#include "render/texture.h"
#include "render/window.h"
#include "ui/config.h"
#include "ui/hud_ingame.h"
#include "ui/screen_frame.h"

namespace {

// GLFW key codes of the timeline's keys.
constexpr int KEY_ESCAPE = 256, KEY_RIGHT = 262, KEY_LEFT = 263, KEY_DOWN = 264, KEY_UP = 265;
constexpr int KEY_PAGE_UP = 266, KEY_PAGE_DOWN = 267, KEY_HOME = 268, KEY_END = 269, KEY_PAUSE = 284;
constexpr int KEY_P = 80, KEY_MINUS = 45, KEY_EQUAL = 61, KEY_LEFT_BRACKET = 91, KEY_RIGHT_BRACKET = 93;
constexpr int GLFW_RELEASE_CODE = 0;
constexpr double STEP_SHORT = 5.0, STEP_LONG = 30.0; // seconds

// Set by a press on the bar and cleared by the release or by a pause change. While it is set, each
// cursor movement seeks.
bool dragging = false;

void set_paused(bool paused) {
    replay.paused = paused;
    // Paused, the cursor is free for the bar; playing, it looks around again.
    window_mousemode(paused ? 1 : 0);
    // Read after the mode change, so that cursor_last holds the position the new mode reports.
    window_mouseloc(&cursor_last[0], &cursor_last[1]);
    // Clicks are ignored while playing, so a release then would not end the drag, and the next
    // pause would seek with no button held.
    dragging = false;
}

// Takes y counted up from the bottom, so callers flip the window's y first. The margin makes the
// thin bar easier to hit: at 800x600 it spans y 10 to 16 but accepts 4 to 22.
bool on_bar(double x, double y_up) {
    const float s = static_cast<float>(settings.yres) / 600.0f;
    const HudReplayBar bar = hud_replay_bar(s, static_cast<float>(settings.xres));
    const double margin = 6.0 * s;
    return x >= bar.left - margin && x <= bar.left + bar.width + margin && y_up >= bar.bottom - margin &&
           y_up <= bar.bottom + bar.height + margin;
}

// x may lie beyond the bar, as in a drag past its end: hud_replay_bar_time holds the result at the
// start or the end.
void seek_at(double x) {
    const float s = static_cast<float>(settings.yres) / 600.0f;
    replay_seek(hud_replay_bar_time(hud_replay_bar(s, static_cast<float>(settings.xres)), x, replay.demo.length));
}

} // namespace

// At 800x600 this gives left 150, width 500, bottom 10 and height 6. The width is not positive
// once xres is 300 * s or less.
HudReplayBar hud_replay_bar(float s, float xres) { return HudReplayBar{150 * s, xres - 300 * s, 10 * s, 6 * s}; }

double hud_replay_bar_time(const HudReplayBar& bar, double x, double total) {
    // Written as negations so that NaN also ends here, before the division.
    if (!(bar.width > 0) || !(total > 0))
        return 0.0;
    // With left 150 and width 500, x = 275 gives 0.25, which is 60 s of a 240 s recording.
    double f = (x - bar.left) / bar.width;
    f = f < 0 ? 0 : (f > 1 ? 1 : f);
    return f * total;
}

void hud_replay_clock(double seconds, char* out, int size) {
    // Negative times and NaN show as 0:00. 3725 s becomes 1:02:05.
    const long t = seconds > 0 ? static_cast<long>(seconds) : 0;
    if (t >= 3600)
        snprintf(out, static_cast<size_t>(size), "%ld:%02ld:%02ld", t / 3600, t / 60 % 60, t % 60);
    else
        snprintf(out, static_cast<size_t>(size), "%ld:%02ld", t / 60, t % 60);
}

void hud_replay_render(float s) {
    if (!replay.active)
        return;
    const float xres = static_cast<float>(settings.xres);
    const HudReplayBar bar = hud_replay_bar(s, xres);
    const double total = replay.demo.length;
    // A recording without length keeps the marker at the left end instead of dividing by zero.
    const float f = total > 0 ? static_cast<float>(replay.time / total) : 0.0f;

    // A strip along the bottom, below the chat lines.
    screen_frame_blend(true);
    glColor4f(0.0f, 0.0f, 0.0f, 0.55f);
    texture_draw_empty(0, 32 * s, xres, 32 * s);
    screen_frame_blend(false);
    // texture_draw_empty takes the upper edge and draws downwards, hence the top here and not
    // bar.bottom.
    const float top = bar.bottom + bar.height;
    glColor3f(0.3f, 0.3f, 0.3f);
    texture_draw_empty(bar.left, top, bar.width, bar.height);
    glColor3f(1.0f, 1.0f, 0.2f);
    texture_draw_empty(bar.left, top, bar.width * f, bar.height);
    glColor3f(1.0f, 1.0f, 1.0f);
    // The marker is centred on the end of the played part and stands out 4 units above and below
    // the bar.
    texture_draw_empty(bar.left + bar.width * f - 2 * s, top + 4 * s, 4 * s, bar.height + 8 * s);

    char elapsed[32], length[32], line[96];
    hud_replay_clock(replay.time, elapsed, sizeof elapsed);
    hud_replay_clock(total, length, sizeof length);
    snprintf(line, sizeof line, "%s / %s", elapsed, length);
    const float size = 14 * s;
    font_render(xres - 8 * s - font_length(size, line), 22 * s, size, line);
    // Paused goes before ended, so a replay paused at its end reads PAUSED.
    const char* state = replay.paused ? "PAUSED" : (replay.ended ? "END" : "REPLAY");
    const float speed = REPLAY_SPEEDS[replay.speed];
    // Fractions need %g: 0.5 reads "0.5x", while 2 reads "2x".
    if (speed < 1.0f)
        snprintf(line, sizeof line, "%s %gx", state, static_cast<double>(speed));
    else
        snprintf(line, sizeof line, "%s %dx", state, static_cast<int>(speed));
    glColor3f(1.0f, 1.0f, 0.0f);
    font_render(8 * s, 22 * s, size, line);
    if (replay.paused) {
        font_select(FONT_TERMINAL);
        glColor3f(0.85f, 0.85f, 0.85f);
        font_centered(xres / 2, 30 * s, 8 * s,
                      "P play  [ ] speed  Left/Right 5 s  Up/Down 30 s  Home/End  click the bar  Esc leave");
        font_select(FONT_FIXEDSYS);
    }
    // The GL colour outlasts this call, so white is left for whatever is drawn next.
    glColor3f(1.0f, 1.0f, 1.0f);
}

bool hud_replay_keyboard(int action, int key) {
    if (!replay.active)
        return false;
    if (key == KEY_ESCAPE) {
        // The press is taken without effect. Closing on it would leave the release to the screen
        // that follows.
        if (action == GLFW_RELEASE_CODE) {
            window_mousemode(1);
            replay_close(); // the session takes the browser back
        }
        return true;
    }
    // Stays 0 for the keys that don't jump, which are told apart after the switch. The switch
    // itself decides which keys are taken.
    double step = 0.0;
    switch (key) {
    case KEY_LEFT:
        step = -STEP_SHORT;
        break;
    case KEY_RIGHT:
        step = STEP_SHORT;
        break;
    case KEY_DOWN:
    case KEY_PAGE_DOWN:
        step = -STEP_LONG;
        break;
    case KEY_UP:
    case KEY_PAGE_UP:
        step = STEP_LONG;
        break;
    case KEY_HOME:
    case KEY_END:
    case KEY_P:
    case KEY_PAUSE:
    case KEY_MINUS:
    case KEY_EQUAL:
    case KEY_LEFT_BRACKET:
    case KEY_RIGHT_BRACKET:
        break;
    default:
        return false;
    }
    if (action == GLFW_RELEASE_CODE)
        return true; // the timeline acts on the press and its repeats
    if (step != 0.0)
        replay_seek(replay.time + step);
    else if (key == KEY_HOME)
        replay_seek(0.0);
    else if (key == KEY_END)
        replay_seek(replay.demo.length);
    else if (key == KEY_P || key == KEY_PAUSE)
        set_paused(!replay.paused);
    else
        replay_speed_step(key == KEY_MINUS || key == KEY_LEFT_BRACKET ? -1 : 1);
    return true;
}

bool hud_replay_mouseclick(int button, int action) {
    if (!replay.active || !replay.paused || button != WINDOW_MOUSE_LMB)
        return false;
    // Comes before the position test, so a drag also ends when the button is let go off the bar.
    if (action == WINDOW_RELEASE && dragging) {
        dragging = false;
        return true;
    }
    double x, y;
    window_mouseloc(&x, &y);
    if (action != WINDOW_PRESS || !on_bar(x, settings.yres - y))
        return false;
    dragging = true;
    seek_at(x);
    return true;
}

bool hud_replay_mouselocation(double x, double y) {
    (void)y;
    if (!replay.active || !replay.paused)
        return false;
    // Only x counts, so a drag goes on when the cursor strays above or below the bar.
    if (dragging)
        seek_at(x);
    // Taken even without a drag, so movement while paused is not passed on.
    return true;
}
