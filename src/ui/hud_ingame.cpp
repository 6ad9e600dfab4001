// In-game screen: exit question, mouse look and the local-map camera keys.
#include "ui/hud_ingame.h"

#include <GL/gl.h>

#include <cstdio>
#include <limits>

#include "core/chat.h"
#include "core/window.h"
#include "game/camera.h"
#include "game/player.h"
#include "net/network.h"
#include "render/font.h"
#include "ui/config.h"
#include "ui/hud_overlay.h"
#include "ui/hud_serverlist.h"
#include "ui/ingame_menu.h"

int32_t selection_menu;
int32_t exit_prompt;
uint8_t button_state[3];
uint8_t blockline_active;
int32_t blockline_start[3];
double cursor_last[2];

namespace {

// Radians per pixel at sensitivity 1: the sensitivity is the turn per pixel itself, so
// the default 0.002 turns like a usual first-person game (0.002 rad, about 0.11 degree).
constexpr float MOUSE_LOOK_SCALE = 1.0f;
constexpr int GLFW_RELEASE_CODE = 0;

// A cursor difference as a 32-bit integer; out of range (or not a number) gives INT32_MIN.
int32_t cursor_delta(double d) {
    if (!(d >= -2147483648.0 && d < 2147483648.0))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

bool aiming() {
    const Player& p = players[local_player_id];
    return camera_mode == CAMERA_MODE_FIRSTPERSON && p.tool == PLAYER_TOOL_GUN && (p.fire & PLAYER_FIRE_SECONDARY);
}

void local_map_keys(int action_id) {
    switch (action_id) {
    case CONFIG_ACTION_CAMERA_MODE_0:
        camera_mode = CAMERA_MODE_OVERVIEW;
        break;
    case CONFIG_ACTION_CAMERA_MODE_1:
        camera_mode = CAMERA_MODE_FIRSTPERSON;
        break;
    case CONFIG_ACTION_CAMERA_MODE_2:
        camera_mode = CAMERA_MODE_FREE;
        break;
    case CONFIG_ACTION_CAMERA_MODE_3:
        camera_mode = CAMERA_MODE_FOLLOW;
        break;
    case CONFIG_ACTION_SNEAK:
        printf("%f,%f,%f,%f,%f\n", camera_x, camera_y, camera_z, camera_rot_x, camera_rot_y);
        players[local_player_id].position = {256.0f, 63.0f, 256.0f};
        break;
    default:
        break;
    }
}

} // namespace

Hud hud_ingame = {
    hud_ingame_init,
    nullptr,
    hud_ingame_render,
    hud_ingame_keyboard,
    hud_ingame_mouselocation,
    hud_ingame_mouseclick,
    nullptr,
    1,
    0,
};

void hud_ingame_init() {
    chat_input_mode = 0;
    exit_prompt = 0;
    window_mousemode(0);
    // Look starts from where the cursor is now, not from a stale position.
    window_mouseloc(&cursor_last[0], &cursor_last[1]);
}

void hud_ingame_mouseclick(int button, int action, int mods) {
    (void)mods;
    int i = button == WINDOW_MOUSE_RMB ? 1 : button == WINDOW_MOUSE_MMB ? 2 : 0;
    button_state[i] = action == WINDOW_PRESS;
}

void hud_ingame_keyboard(int action_id, int action, int mods, int key) {
    // The chat line and the team and weapon menus come first.
    if (ingame_menu_keyboard(action_id, action, mods, key))
        return;
    if (chat_input_mode != 0 || action != GLFW_RELEASE_CODE)
        return;
    if (action_id == CONFIG_ACTION_QUIT_GAME) {
        exit_prompt = 1 - exit_prompt;
        window_mousemode(exit_prompt ? 1 : 0);
    }
    if (!network_connected)
        local_map_keys(action_id);
    if (exit_prompt && action_id == CONFIG_ACTION_EXIT_NO) {
        exit_prompt = 0;
        window_mousemode(0);
    } else if (exit_prompt && action_id == CONFIG_ACTION_CHAT_TEAM) {
        // The browser's line stays as entered: Y was typed with its press, in game.
        hud_change(&hud_serverlist);
    }
}

void hud_ingame_mouselocation(double x, double y) {
    int32_t dx = cursor_delta(x - cursor_last[0]);
    int32_t dy = cursor_delta(y - cursor_last[1]);
    cursor_last[0] = x;
    cursor_last[1] = y;
    // The question frees the cursor; where it went must not turn the view once it closes.
    if (exit_prompt)
        return;
    float f = aiming() ? 0.5f : 1.0f;
    camera_rot_x -= f * settings.mouse_sensitivity * MOUSE_LOOK_SCALE * static_cast<float>(dx);
    camera_rot_y += f * settings.mouse_sensitivity * MOUSE_LOOK_SCALE * static_cast<float>(dy);
    camera_apply();
}

void hud_ingame_render(float scalex, float scaley) {
    hud_ingame_render_overlay(scalex, scaley);
    (void)scalex;
    const Player& p = players[local_player_id];
    hud_ingame.render_localplayer =
        p.team != PLAYER_TEAM_SPECTATOR && !(selection_menu != 0 && camera_mode == CAMERA_MODE_FIRSTPERSON);
    if (exit_prompt) {
        float s = scaley;
        const char* question = "EXIT GAME? Y/N";
        glColor3f(1.0f, 0.0f, 0.0f);
        font_render((settings.xres - font_length(53.0f * s, question)) / 2.0f, settings.yres / 2.0f + 53.0f * s,
                    53.0f * s, question);
        char played[64];
        int t = static_cast<int>(window_time());
        snprintf(played, sizeof played, "Playing for %im%is", t / 60, t % 60);
        font_render(settings.xres - font_length(27.0f * s, played), static_cast<float>(settings.yres), 27.0f * s,
                    played);
        glColor3f(1.0f, 1.0f, 1.0f);
    }
}
