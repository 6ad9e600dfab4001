#include "ui/hud_serverlist.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"
#include "base/cp437.h"
#include "base/event.h"
#include "base/fatal.h"
#include "base/file.h"
#include "base/url.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/players.h"
#include "net/network.h"
#include "render/chunk.h"
#include "render/font.h"
#include "render/texture.h"
#include "render/window.h"
#include "ui/config.h"
#include "ui/http.h"
#include "ui/hud_controls.h"
#include "ui/hud_demos.h"
#include "ui/hud_ingame.h"
#include "ui/hud_settings.h"
#include "ui/ping.h"
#include "ui/screen_frame.h"
#include "ui/serverlist.h"
#include "world/map.h"

namespace {

// The services' paths are fixed; their host:port are settings.
std::string service_url(const char* address, const char* path) { return std::string("http://") + address + path; }
// A failed list fetch starts again after this many seconds, not every frame.
constexpr double SERVERLIST_RETRY_DELAY = 1.0;

// Screen state; serverlist keeps its memory between visits.
std::vector<ServerEntry> serverlist;
int32_t serverlist_count;
int32_t serverlist_players;
float serverlist_scroll;
int32_t serverlist_hover = -1;
int32_t serverlist_update;
HttpRequest* serverlist_request;
HttpRequest* version_request;
double serverlist_retry_time; // window_time of the next list fetch while none runs
bool serverlist_waiting;      // no list yet: the spinner turns
double serverlist_asked_at;   // window_time the list was first asked for (this visit or retry)
bool serverlist_unreachable;  // the service did not answer in time: said, with a retry
bool serverlist_answered;     // the service answered this visit (maybe with no servers)
bool quit_question;           // "Quit Stonewick?" is asked
bool joining;                 // a connection attempt runs
double join_started;          // its window_time
char join_address[CHAT_LINE_SIZE];
std::string join_failure; // why the last join failed; shown until dismissed

// Seconds without a list before the browser says that the service is unreachable.
constexpr double SERVERLIST_PATIENCE = 4.0;

// The LAN tab: games that answered "HELLOLAN" on the local network, shown instead of the list.
std::vector<ServerEntry> lan_rows;
bool lan_shown;

// The rows on screen: the service's list, or the LAN games.
std::vector<ServerEntry>& rows() { return lan_shown ? lan_rows : serverlist; }
int32_t row_count() { return lan_shown ? static_cast<int32_t>(lan_rows.size()) : serverlist_count; }

// The address is typed into the same buffer as in-game chat and the settings edit line, so
// hud_serverlist_init has to empty it on entry.
char* typed_line() { return chat[0][0]; }

void fetch_list() {
    http_request_free(serverlist_request);
    serverlist_request =
        http_request_get(service_url(settings.serverlist_address, "/serverlist.json").c_str(), nullptr);
    serverlist_retry_time = window_time() + SERVERLIST_RETRY_DELAY;
}

void gray(float c) { screen_frame_color(c, c, c); }

// The text cut at its end so that it is at most width wide.
void render_cut(float x, float y, float size, const char* text, float width) {
    char buf[CHAT_LINE_SIZE];
    std::snprintf(buf, sizeof buf, "%s", text);
    // Drops one byte at a time from the end and measures again; the loop ends at an empty string
    // even when nothing fits.
    for (size_t n = std::strlen(buf); n > 0 && font_length(size, buf) > width; n--)
        buf[n - 1] = 0;
    font_render(x, y, size, buf);
}

// Right-aligned at x, at the size that keeps text within width.
void render_right(float x, float y, float size, const char* text, float width) {
    // The size is settled before the length is measured, since the left edge has to come from the
    // text as it will be drawn.
    size = screen_frame_fit(size, text, width);
    font_render(x - font_length(size, text), y, size, text);
}

void render_address_box(float x0, float s) {
    float xres = static_cast<float>(settings.xres);
    screen_frame_input(xres / 2 - 300 * s, 485 * s, 368 * s, s);
    texture_draw(&texture_ui_join, xres / 2 + 105 * s, 485 * s, 32 * s, 32 * s);
    // A long address shows its end, the part being typed.
    char shown[CHAT_LINE_SIZE + 1];
    // The underscore serves as the cursor, and the extra byte in shown makes room for it behind a
    // full line.
    std::snprintf(shown, sizeof shown, "%s_", typed_line());
    float left = x0 + font_length(24 * s, " ");
    float room = xres / 2 + 80 * s - left;
    font_render(left, 481 * s, 24 * s, screen_frame_tail(24 * s, shown, room));
}

void render_rows(float x0, float s) {
    float yres = static_cast<float>(settings.yres);
    float r = serverlist_scroll_clamp(&serverlist_scroll, row_count(), s);
    gray(1.0f);
    if (row_count() > 0) // an empty list has nothing to scroll
        texture_draw_empty(x0 - 20 * s, 450 * s - r * 380 * s, 10 * s, 20 * s);

    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<int>(x0), static_cast<int>(50 * s), static_cast<int>(600 * s), static_cast<int>(380 * s));
    double mx = 0, my = 0;
    window_mouseloc(&mx, &my);
    my = yres - my;
    int32_t hover = serverlist_row_at(mx, my, x0, s, serverlist_scroll, row_count());
    for (int32_t i = 0; i < row_count(); i++) {
        const ServerEntry& e = rows()[static_cast<size_t>(i)];
        float top = 450 * s - 20 * s * static_cast<float>(i + 1) - serverlist_scroll;
        if (top < 30 * s || top > 470 * s)
            continue; // outside the scissor area
        if (i == hover) {
            screen_frame_blend(true);
            glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
            texture_draw_empty(x0, 450 * s - (static_cast<float>(i) + 0.9f) * 20 * s - serverlist_scroll, 600 * s,
                               20 * s);
            screen_frame_blend(false);
        }
        float c = serverlist_brightness(e, i == hover);
        gray(c);
        char players[32];
        if (e.players_current < 0)
            std::snprintf(players, sizeof players, "-");
        else
            std::snprintf(players, sizeof players, "%i/%i", e.players_current, e.players_max);
        render_cut(x0, top, 16 * s, players, 54 * s);
        render_cut(x0 + 75 * s, top, 16 * s, e.name, 270 * s);
        render_cut(x0 + 350 * s, top, 16 * s, e.map, 125 * s);
        render_cut(x0 + 480 * s, top, 16 * s, e.game_mode, 75 * s);
        if (e.players_current >= 0) {
            float u = 0, v = 0;
            texture_flag_offset(e.country, &u, &v);
            gray(c);
            texture_draw_sector(&texture_ui_flags, x0 + 55 * s, top - 2 * s, 18 * s, 12 * s, u, v, TEXTURE_FLAG_WIDTH,
                                TEXTURE_FLAG_HEIGHT);
        }
        if (e.latency < 110)
            glColor3f(0.0f, c, 0.0f);
        else if (e.latency < 200)
            glColor3f(c, c, 0.0f);
        else
            glColor3f(c, 0.0f, 0.0f);
        char ping[32];
        std::snprintf(ping, sizeof ping, "%ims", e.latency);
        render_cut(x0 + 560 * s, top, 16 * s, ping, 56 * s);
    }
    serverlist_hover = hover;
    glDisable(GL_SCISSOR_TEST);
}

void render_update_notice(float s) {
    float xres = static_cast<float>(settings.xres), yres = static_cast<float>(settings.yres);
    float b = (yres - 200 * s) / 2;
    screen_frame_blend(true);
    glColor4f(0.0f, 0.0f, 0.0f, 0.9f);
    texture_draw_empty((xres - 350 * s) / 2, 200 * s + b, 350 * s, 200 * s);
    screen_frame_blend(false);
    glColor3f(1.0f, 1.0f, 0.0f);
    font_centered(xres / 2, b + 150 * s, 22 * s, "NEW CLIENT VERSION AVAILABLE!");
    gray(1.0f);
    font_centered(xres / 2, b + 78 * s, 16 * s, "Your game is outdated and should be");
    font_centered(xres / 2, b + 62 * s, 16 * s, "updated immediately.");
    font_centered(xres / 2, b + 46 * s, 16 * s,
                  settings.project_page[0] ? "Get it from the project's web page or click"
                                           : "Get it from the project's web page.");
}

bool disconnect_notice_shown() {
    float now = static_cast<float>(window_time());
    // A duration of 0 means no notice. render_disconnect_notice returns unless this test holds,
    // which keeps its division by the duration away from zero.
    return chat_popup_duration > 0.0f && now - chat_popup_timer < chat_popup_duration;
}

void render_disconnect_notice(float s) {
    float xres = static_cast<float>(settings.xres), yres = static_cast<float>(settings.yres);
    float now = static_cast<float>(window_time());
    if (!disconnect_notice_shown())
        return;
    // Runs from 0 when the notice appears to -1 when it ends. The last quarter fades, and the
    // factors make the fade begin at the steady value: at -0.75, 0.25 * 3.6 is 0.9 for the box and
    // 0.25 * 4 is 1 for the text.
    float a = (chat_popup_timer - now) / chat_popup_duration;
    screen_frame_blend(true);
    glColor4f(1.0f, 0.0f, 0.0f, a <= -0.75f ? (a + 1) * 3.6f : 0.9f);
    texture_draw_empty((xres - 350 * s) / 2, 100 * s + (yres - 100 * s) / 2, 350 * s, 100 * s);
    glColor4f(1.0f, 1.0f, 1.0f, a <= -0.75f ? (a + 1) * 4.0f : 1.0f);
    font_centered(xres / 2, (yres - 100 * s) / 2 + 80 * s, 22 * s, "Disconnected from server");
    char reason[CHAT_LINE_SIZE + 16];
    std::snprintf(reason, sizeof reason, "Reason: %s.", chat_popup);
    font_centered(xres / 2, (yres - 100 * s) / 2 + 40 * s, 22 * s, reason);
    screen_frame_blend(false);
}

void poll_version() {
    // The pointer is nulled after an answer or a failure, so each request is handled once and
    // later calls return here. A failure leaves serverlist_update alone and brings up no notice.
    if (!version_request)
        return;
    int32_t status = http_request_poll(version_request);
    if (status == HTTP_PENDING)
        return;
    if (status == HTTP_DONE) {
        // The view points into the request's buffer, so it must be used up before
        // http_request_free below.
        std::string_view body(version_request->response_data, version_request->response_size);
        char shown[65];
        std::printf("newest game version: %s\n", console_printable(body.data(), body.size(), shown, sizeof shown));
        std::printf("current game version: %s\n", SERVERLIST_VERSION);
        serverlist_update = serverlist_version_current(body) ? 0 : 1;
    }
    http_request_free(version_request);
    version_request = nullptr;
}

// Returns true while the list is still awaited.
bool poll_list() {
    // Past the patience the player is told, and the fetches go on behind the message.
    if (!serverlist_answered && !serverlist_unreachable && window_time() - serverlist_asked_at >= SERVERLIST_PATIENCE) {
        std::printf("The server list at %s cannot be reached\n", settings.serverlist_address);
        serverlist_unreachable = true;
    }
    if (!serverlist_request) {
        if (serverlist_count > 0)
            return false;
        if (window_time() >= serverlist_retry_time)
            fetch_list();
        return !serverlist_unreachable;
    }
    int32_t status = http_request_poll(serverlist_request);
    if (status == HTTP_PENDING)
        return !serverlist_unreachable;
    if (status == HTTP_DONE) {
        serverlist_answered = true;
        serverlist_unreachable = false;
        std::string_view body(serverlist_request->response_data, serverlist_request->response_size);
        try {
            serverlist_parse(body, &serverlist, &serverlist_players);
            serverlist_sort(serverlist);
            ping_start(serverlist, window_time()); // our own figures replace the list's as they come
        } catch (const std::bad_alloc&) {
            fatal_allocation("hud_serverlist_render", __LINE__);
        }
        serverlist_count = static_cast<int32_t>(serverlist.size());
    }
    http_request_free(serverlist_request);
    serverlist_request = nullptr;
    return status != HTTP_DONE && !serverlist_unreachable;
}

// The spinner's twelve dots move on by one at 5 radians a second: the picture of a
// smooth turn at its dots' places, and a new one only at each step.
constexpr double SPINNER_STEP = 3.14159265358979 / 6;
constexpr double SPINNER_SPEED = 5.0;
// Rounds the running angle down to a whole step of pi/6: at now = 1.0, 5 / 0.5236 is 9.55, so step
// 9 and an angle of about 4.71.
float spinner_angle(double now) {
    return static_cast<float>(std::floor(now * SPINNER_SPEED / SPINNER_STEP) * SPINNER_STEP);
}
// The time at which spinner_angle next changes, built on the same floor: for now = 1.0 it is 10 *
// 0.5236 / 5, about 1.047. If the two formulas drift apart, frames no longer fall on the changes
// of the picture.
double spinner_next_step(double now) {
    return (std::floor(now * SPINNER_SPEED / SPINNER_STEP) + 1) * SPINNER_STEP / SPINNER_SPEED;
}

void render_wait(float s) {
    float xres = static_cast<float>(settings.xres), yres = static_cast<float>(settings.yres);
    // The red disconnect box covers the middle 100 units: the spinner goes below it.
    const float y = disconnect_notice_shown() ? yres / 2 - 100 * s : yres / 2;
    gray(1.0f);
    // With yres = 600 and s = 1 the lowered spinner is centred at 200 and reaches up to 224, clear
    // of the red box's lower edge at 250.
    texture_draw_rotated(&texture_ui_wait, xres / 2, y, 48 * s, 48 * s, -spinner_angle(window_time()));
    font_centered(xres / 2, y - 24 * s, 18 * s, "Please wait...");
}

// Connects to a server (its recording named after name, when known); a failed
// attempt comes back here and fetches again.
void join_server(const char* address, const char* name = nullptr) {
    std::snprintf(join_address, sizeof join_address, "%s", address);
    // The boxes take the keys: nothing typed while they show lands in the address line.
    chat_input_mode = 0;
    if (!network_connect_begin(address, name)) {
        join_failure = network_connect_failure();
        typed_line()[0] = 0;
        return;
    }
    joining = true;
    join_started = window_time();
}

// The join under way: the game once it is in, or the reason kept on show.
void poll_join() {
    if (!joining)
        return;
    const int result = network_connect_step();
    if (result == NETWORK_CONNECT_PENDING)
        return;
    joining = false;
    if (result == NETWORK_CONNECT_DONE) {
        hud_change(&hud_ingame);
        return;
    }
    join_failure = network_connect_failure();
    typed_line()[0] = 0;
    chat_popup_duration = 0.0f; // the box says it, and stays
}

void close_box() {
    join_failure.clear();
    quit_question = false;
    chat_input_mode = 1;
}

// A dark box across the middle with a yellow title and white lines under it.
void render_box(float s, const char* title, std::initializer_list<const char*> lines) {
    const float xres = static_cast<float>(settings.xres), yres = static_cast<float>(settings.yres);
    const float w = 420 * s, h = (70 + 24 * static_cast<float>(lines.size())) * s;
    const float top = (yres + h) / 2;
    screen_frame_blend(true);
    glColor4f(0.0f, 0.0f, 0.0f, 0.97f);
    texture_draw_empty((xres - w) / 2, top, w, h);
    screen_frame_blend(false);
    glColor3f(1.0f, 1.0f, 0.0f);
    font_centered(xres / 2, top - 14 * s, screen_frame_fit(24 * s, title, w - 20 * s), title);
    gray(1.0f);
    float y = top - 52 * s;
    for (const char* line : lines) {
        font_centered(xres / 2, y, screen_frame_fit(18 * s, line, w - 20 * s), line);
        y -= 24 * s;
    }
}

void render_boxes(float s) {
    if (joining) {
        char elapsed[32];
        std::snprintf(elapsed, sizeof elapsed, "%.1f s", window_time() - join_started);
        char title[CHAT_LINE_SIZE + 16];
        std::snprintf(title, sizeof title, "Connecting to %s", join_address);
        render_box(s, title, {elapsed, "Esc cancels"});
    } else if (!join_failure.empty()) {
        char title[CHAT_LINE_SIZE + 16];
        std::snprintf(title, sizeof title, "Could not join %s", join_address);
        render_box(s, title, {join_failure.c_str(), "Press a key or click to go on"});
    } else if (quit_question) {
        render_box(s, "Quit Stonewick?", {"Y quits, N or Esc goes back"});
    }
}

// The service could not be reached: said under the heads, with a retry.
void render_unreachable(float x0, float s) {
    glColor3f(1.0f, 0.4f, 0.4f);
    char line[CONFIG_TEXT_MAX + 64];
    std::snprintf(line, sizeof line, "The server list at %s cannot be reached", settings.serverlist_address);
    font_centered(x0 + 300 * s, 380 * s, screen_frame_fit(18 * s, line, 580 * s), line);
    gray(1.0f);
    font_centered(x0 + 300 * s, 350 * s, 20 * s, "Retry");
    gray(0.7f);
    font_centered(x0 + 300 * s, 320 * s, 16 * s, "or type an address above");
    gray(1.0f);
}

bool retry_hit(double x, double y, float x0, float s) {
    const double half = font_length(20 * s, "Retry") / 2, up = settings.yres - y;
    return x >= x0 + 300 * s - half && x < x0 + 300 * s + half && up >= 330 * s && up < 350 * s;
}

// Whether the cursor is on a label of the bottom line (centred at centre, 20 high).
bool bottom_hit(double x, double y, float centre, float s, const char* text) {
    const double half = font_length(20 * s, text) / 2, up = settings.yres - y;
    return x >= centre - half && x < centre + half && up >= 20 * s && up < 40 * s;
}

// The tab's label names the other view.
const char* lan_label() { return lan_shown ? "Internet" : "LAN"; }

// Ctrl+V appends the clipboard's printable characters to the typed line.
void paste_clipboard() {
    const char* clip = window_clipboard();
    const std::string text = clip ? cp437_from_utf8(clip) : std::string(); // typed text is code page 437
    char* line = typed_line();
    size_t n = std::strlen(line);
    for (const char* c = text.c_str(); *c && n < static_cast<size_t>(CHAT_INPUT_MAX); c++)
        if (static_cast<unsigned char>(*c) >= 32 && *c != 127)
            line[n++] = *c;
    line[n] = 0;
}

} // namespace

void hud_serverlist_init() {
    network_connect_cancel();
    network_disconnect();
    joining = false;
    quit_question = false;
    join_failure.clear();
    serverlist_unreachable = false;
    serverlist_answered = false;
    serverlist_asked_at = window_time();
    window_mousemode(1);
    serverlist_players = 0;
    serverlist_count = 0;
    serverlist_scroll = 0;
    serverlist_hover = -1;
    lan_shown = false;
    lan_rows.clear();
    fetch_list();
    serverlist_waiting = true;
    http_request_free(version_request);
    version_request = http_request_get(service_url(settings.version_address, "/stwk/version/").c_str(), nullptr);
    texture_filter(&texture_ui_wait, TEXTURE_FILTER_LINEAR);
    chat_input_mode = 1;
    chat_input_swallow = 0;
    typed_line()[0] = 0;
    serverlist_update = 0;
}

void hud_serverlist_render(float scalex, float scaley) {
    (void)scalex;
    float s = scaley;
    float xres = static_cast<float>(settings.xres);
    float x0 = (xres - 600 * s) / 2;

    screen_frame_render(s);

    // Tabs first: the title and the counts keep clear of them.
    float settings_half = font_length(20 * s, "Settings") / 2, controls_half = font_length(20 * s, "Controls") / 2;
    gray(0.5f);
    font_centered(x0 + 250 * s, 523 * s, 20 * s, "Settings");
    font_centered(x0 + 340 * s, 523 * s, 20 * s, "Controls");
    glColor3f(1.0f, 1.0f, 0.0f);
    screen_frame_fitted(x0, 535 * s, 36 * s, "Server list", 250 * s - settings_half - 8 * s);
    char text[64];
    float right = xres / 2 + 300 * s;
    float count_room = right - (x0 + 340 * s + controls_half + 8 * s);
    std::snprintf(text, sizeof text, "%i players", serverlist_players);
    render_right(right, 535 * s, 36 * s, text, count_room);
    std::snprintf(text, sizeof text, "on %i servers", serverlist_count);
    render_right(right, 499 * s, 18 * s, text, count_room);

    render_address_box(x0, s);

    gray(1.0f);
    screen_frame_fitted(x0, 450 * s, 18 * s, "Players", 71 * s);
    screen_frame_fitted(x0 + 75 * s, 450 * s, 18 * s, "Name", 271 * s);
    screen_frame_fitted(x0 + 350 * s, 450 * s, 18 * s, "Map", 126 * s);
    screen_frame_fitted(x0 + 480 * s, 450 * s, 18 * s, "Mode", 76 * s);
    screen_frame_fitted(x0 + 560 * s, 450 * s, 18 * s, "Ping", 56 * s);

    render_rows(x0, s);
    if (serverlist_unreachable)
        render_unreachable(x0, s);
    hud_demos_entry_render(s);
    gray(0.5f);
    font_centered(x0 + 570 * s, 40 * s, 20 * s, "Quit");
    font_centered(x0 + 30 * s, 40 * s, 20 * s, lan_label());
    if (serverlist_update)
        render_update_notice(s);
    render_disconnect_notice(s);

    if (serverlist_waiting && !joining)
        render_wait(s);
    render_boxes(s);
    gray(1.0f);
}

double hud_serverlist_next_frame(double drawn) {
    const bool was_joining = joining;
    poll_join();
    if (hud_active != &hud_serverlist || joining != was_joining)
        return drawn;
    const bool had_version = version_request != nullptr, was_waiting = serverlist_waiting;
    const bool had_list = serverlist_request != nullptr;
    poll_version();
    serverlist_waiting = poll_list();
    if (ping_poll(&serverlist, &lan_rows, window_time()))
        return drawn;
    // An answer (list, failure, version) shows at once; so does a fetch that starts or ends.
    if ((version_request != nullptr) != had_version || serverlist_waiting != was_waiting ||
        (serverlist_request != nullptr) != had_list)
        return drawn;
    // The red notice fades as it ends.
    if (disconnect_notice_shown())
        return drawn;
    const double drift = screen_frame_next_change(drawn);
    if (joining) // the time so far, a tenth of a second at a time
        return std::min(drift, drawn + 0.1);
    return serverlist_waiting ? std::min(drift, spinner_next_step(drawn)) : drift;
}

void hud_serverlist_keyboard(int action_id, int action, int mods, int key) {
    constexpr int KEY_V = 86, MOD_CONTROL = 2;
    if (key == KEY_V && (mods & MOD_CONTROL) && action == 1)
        paste_clipboard();
    if (action == 1)
        return; // GLFW press: the screen acts on release and repeat
    constexpr int KEY_Y = 89, KEY_N = 78;
    if (joining) {
        if (action_id == CONFIG_ACTION_QUIT_GAME && action == 0) {
            network_connect_cancel();
            joining = false;
            close_box();
        }
        return;
    }
    if (!join_failure.empty()) {
        if (action == 0)
            close_box();
        return;
    }
    if (quit_question) {
        if (action == 0 && key == KEY_Y)
            window_close();
        else if (action == 0 && (key == KEY_N || action_id == CONFIG_ACTION_QUIT_GAME))
            close_box();
        return;
    }
    if (action_id == CONFIG_ACTION_QUIT_GAME && action == 0) {
        quit_question = true;
        chat_input_mode = 0;
        return;
    }
    switch (action_id) {
    case CONFIG_ACTION_MOVE_FORWARD:
    case CONFIG_ACTION_CUBE_COLOR_UP:
        serverlist_scroll += 20.0f;
        break;
    case CONFIG_ACTION_MOVE_BACKWARD:
    case CONFIG_ACTION_CUBE_COLOR_DOWN:
        serverlist_scroll -= 20.0f;
        break;
    case CONFIG_ACTION_CHAT_ERASE: {
        size_t n = std::strlen(typed_line());
        if (n > 0)
            typed_line()[n - 1] = 0;
        break;
    }
    case CONFIG_ACTION_CHAT_SEND:
        if (typed_line()[0]) {
            char address[CHAT_LINE_SIZE];
            std::snprintf(address, sizeof address, "%s", typed_line());
            hud_serverlist_join(address);
        }
        break;
    default:
        break;
    }
}

void hud_serverlist_scroll(double offset) { serverlist_scroll += static_cast<float>(offset * 20.0); }

namespace {

void click(double x, double y) {
    if (joining)
        return;
    if (!join_failure.empty() || quit_question) {
        close_box();
        return;
    }
    if (serverlist_update) {
        serverlist_update = 0;
        url_open(settings.project_page);
        return;
    }
    // The row under the cursor now: the last frame may be older than the cursor's move.
    float s = static_cast<float>(settings.yres) / 600.0f;
    float x0 = (static_cast<float>(settings.xres) - 600 * s) / 2;
    serverlist_scroll_clamp(&serverlist_scroll, row_count(), s);
    serverlist_hover =
        serverlist_row_at(x, static_cast<double>(settings.yres) - y, x0, s, serverlist_scroll, row_count());
    if (serverlist_hover >= 0 && serverlist_hover < row_count()) {
        // A row's address comes from the list service: it is only ever a
        // server to connect to, never a local file.
        char address[sizeof(ServerEntry::identifier)];
        const ServerEntry& row = rows()[static_cast<size_t>(serverlist_hover)];
        std::memcpy(address, row.identifier, sizeof address);
        char name[sizeof(ServerEntry::name)];
        std::memcpy(name, row.name, sizeof name);
        join_server(address, name);
        return;
    }
    if (bottom_hit(x, y, x0 + 570 * s, s, "Quit")) {
        window_close();
        return;
    }
    if (bottom_hit(x, y, x0 + 30 * s, s, lan_label())) {
        lan_shown = !lan_shown;
        serverlist_scroll = 0;
        if (lan_shown) // asked again at each visit of the tab
            ping_lan_start(settings.lan_port, window_time());
        return;
    }
    if (serverlist_unreachable && retry_hit(x, y, x0, s)) {
        serverlist_unreachable = false;
        serverlist_asked_at = window_time();
        fetch_list();
        serverlist_waiting = true;
        return;
    }
    if (screen_frame_tab_hit(x, y, x0 + 250 * s, s, "Settings"))
        hud_change(&hud_settings);
    else if (screen_frame_tab_hit(x, y, x0 + 340 * s, s, "Controls"))
        hud_change(&hud_controls);
    else if (hud_demos_entry_hit(x, y, s))
        hud_change(&hud_demos);
}

} // namespace

void hud_serverlist_mouseclick(int, int action, int) { screen_frame_click(action, click); }

void hud_serverlist_play(std::string_view path) {
    event_push_bytes(EventKind::PLAY_FILE, 0,
                     std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(path.data()), path.size()));
}

void hud_serverlist_join(const char* address) {
    // A replay's name is never an address: one that is not there says so.
    const size_t n = std::strlen(address);
    const bool replay_name = n > 5 && std::strcmp(address + n - 5, ".demo") == 0;
    if (serverlist_map_file(address) || replay_name) {
        hud_serverlist_play(address);
        return;
    }
    join_server(address);
}

Hud hud_serverlist = {
    hud_serverlist_init,       nullptr, hud_serverlist_render,
    hud_serverlist_keyboard,   nullptr, hud_serverlist_mouseclick,
    hud_serverlist_scroll,     0,       0,
    hud_serverlist_next_frame,
};
