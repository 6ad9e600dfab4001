// In-game screen: exit question, mouse look and the local-map camera keys.
#include "ui/hud_ingame.h"

#include <GL/gl.h>

#include <cstdio>
#include <limits>

#include "base/console.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/effects.h"
#include "game/grenade.h"
#include "game/players.h"
#include "game/tool.h"
#include "game/weapon.h"
#include "net/network.h"
#include "render/font.h"
#include "render/texture.h"
#include "render/window.h"
#include "sound/sound.h"
#include "ui/config.h"
#include "ui/hud_overlay.h"
#include "ui/hud_replay.h"
#include "ui/hud_serverlist.h"
#include "ui/ingame_menu.h"
#include "world/map.h"

UiConnection ui_conn;
int32_t exit_prompt;
double cursor_last[2];

namespace {

// Radians per pixel at sensitivity 1: the sensitivity is the turn per pixel itself, so
// the default 0.002 turns like a usual first-person game (0.002 rad, about 0.11 degree).
constexpr float MOUSE_LOOK_SCALE = 1.0f;
constexpr int GLFW_RELEASE_CODE = 0;
constexpr float RELOAD_NOTICE = 0.4f; // seconds "RELOAD" shows after an empty click
constexpr uint32_t RED = 0x0000FF;
constexpr int KEY_Y = 89, KEY_Z = 90; // the exit question's yes (Z where a layout swaps them)

double entered_at; // window_time when the screen was entered: joining a server or a local map
bool drop_motion;  // the next cursor event only sets cursor_last

float now() { return static_cast<float>(window_time()); }

Player& me() { return players[game_conn.local_player_id]; }

bool first_person() { return camera_mode == CAMERA_MODE_FIRSTPERSON; }

// Moves the volume one step and applies it at once. Going up, anything from 9 on becomes 10; going
// down, anything below 2 becomes 0. The sound module receives a tenth of the number, so 7 is
// passed as 0.7.
void volume_key(int action_id) {
    int v = settings.volume;
    if (action_id == CONFIG_ACTION_VOLUME_UP)
        v = v < 9 ? v + 1 : 10;
    else
        v = v >= 2 ? v - 1 : 0;
    settings.volume = v;
    sound_volume(static_cast<float>(v) * 0.1f);
    char line[32];
    snprintf(line, sizeof line, "Volume: %i", v);
    chat_add(0, RED, line);
}

// Takes a colour with red in the low byte, then green, then blue. The player's fields are set
// before the send, because network_send_color is given no colour of its own.
void set_block_color(uint32_t c) {
    Player& p = me();
    p.block_red = c & 0xFF;
    p.block_green = (c >> 8) & 0xFF;
    p.block_blue = (c >> 16) & 0xFF;
    network_send_color();
}

// The arrows move the block colour over the 8 x 8 palette, wrapping at its edges.
void palette_key(int action_id) {
    const Player& p = me();
    // Packs the three channels back into the layout set_block_color unpacks, so the value can be
    // compared with palette cells.
    const uint32_t c = p.block_red | (p.block_green << 8) | (static_cast<uint32_t>(p.block_blue) << 16);
    int j = 0, i = 0;
    // A sampled colour may match no palette cell. The first arrow press then jumps to column 3,
    // row 0 and moves no further.
    if (!hud_overlay_palette_cell(c, &j, &i)) {
        set_block_color(texture_block_color(3, 0));
        return;
    }
    switch (action_id) {
    case CONFIG_ACTION_CUBE_COLOR_LEFT:
        // Adding 7 modulo 8 is a step of -1 that never goes negative: column 0 becomes 7.
        j = (j + 7) % 8;
        break;
    case CONFIG_ACTION_CUBE_COLOR_RIGHT:
        j = (j + 1) % 8;
        break;
    case CONFIG_ACTION_CUBE_COLOR_DOWN:
        i = (i + 1) % 8;
        break;
    // This is the up key, since game_key lets only the four palette keys through.
    default:
        i = (i + 7) % 8;
        break;
    }
    set_block_color(texture_block_color(j, i));
}

// E: the colour of the block under the crosshair, or the fog's over the sky.
void color_sample() {
    const BlockHit* b = camera_hit_block(CAMERA_RAY_SOLID);
    // No block hit is turned into MAP_EMPTY, so it shares the fog fallback below with a map read
    // that returns MAP_EMPTY.
    uint32_t c = b ? map_get(b->x, b->y, b->z) : MAP_EMPTY;
    if (c == MAP_EMPTY) {
        // Fog channels are fractions and are truncated to bytes: 0.5 gives 127.
        c = static_cast<uint32_t>(fog_color[0] * 255.0f) | static_cast<uint32_t>(fog_color[1] * 255.0f) << 8 |
            static_cast<uint32_t>(fog_color[2] * 255.0f) << 16;
    }
    set_block_color(c);
}

bool is_palette_key(int action_id) {
    return action_id == CONFIG_ACTION_CUBE_COLOR_UP || action_id == CONFIG_ACTION_CUBE_COLOR_DOWN ||
           action_id == CONFIG_ACTION_CUBE_COLOR_LEFT || action_id == CONFIG_ACTION_CUBE_COLOR_RIGHT;
}

// The release of a game key while nobody types, after the menus and the chat keys.
void game_key(int action_id) {
    Player& p = me();
    if (action_id == CONFIG_ACTION_VOLUME_UP || action_id == CONFIG_ACTION_VOLUME_DOWN)
        volume_key(action_id);
    if (is_palette_key(action_id) && first_person() && p.tool == PLAYER_TOOL_BLOCK)
        palette_key(action_id);
    if (action_id == CONFIG_ACTION_RELOAD && first_person() && p.tool == PLAYER_TOOL_GUN)
        weapon_reload(now());
    if (ui_conn.selection_menu == 0 && first_person() && action_id >= CONFIG_ACTION_SELECT_1 &&
        action_id <= CONFIG_ACTION_SELECT_4)
        tool_select(&p, static_cast<uint8_t>(action_id - CONFIG_ACTION_SELECT_1), now());
    if (action_id == CONFIG_ACTION_CUBE_COLOR_SAMPLE)
        color_sample();
}

// The next (step 1) or previous (step -1) connected slot after camera_follow; unchanged when none is.
void follow_step(int step) {
    int id = camera_follow;
    for (int n = 0; n < PLAYERS_MAX; n++) {
        // Adding PLAYERS_MAX keeps the remainder from going negative when stepping back from slot
        // 0. The last of the PLAYERS_MAX rounds comes back to the starting slot, so a lone
        // connected player stays followed. Dead players are accepted here, unlike in
        // follow_nearest.
        id = (id + step + PLAYERS_MAX) % PLAYERS_MAX;
        if (players[id].connected) {
            camera_follow = id;
            return;
        }
    }
}

// The connected, alive player nearest to the camera other than the one followed.
void follow_nearest() {
    int best = -1;
    float best_d = 0.0f;
    for (int id = 0; id < PLAYERS_MAX; id++) {
        const Player& p = players[id];
        if (!p.connected || !p.alive || id == camera_follow)
            continue;
        const float dx = p.position.x - camera_x, dy = p.position.y - camera_y, dz = p.position.z - camera_z;
        // Squared distances order the same way as real ones, so no root is needed. The strict
        // comparison below keeps the lower id on a tie.
        const float d = dx * dx + dy * dy + dz * dz;
        if (best < 0 || d < best_d) {
            best = id;
            best_d = d;
        }
    }
    if (best >= 0)
        camera_follow = best;
}

void primary_button(bool press) {
    Player& p = me();
    const float t = now();
    if (camera_mode == CAMERA_MODE_FOLLOW) {
        if (press) {
            follow_step(-1);
            p.primary_time = t;
        }
        return;
    }
    if (first_person() && p.tool == PLAYER_TOOL_GRENADE && t - p.tool_time >= TOOL_USE_DELAY &&
        game_conn.local_player_grenades > 0) {
        if (press)
            grenade_pin(&p, t);
        else
            grenade_throw(&p, t);
        return;
    }
    if (!press)
        return;
    p.primary_time = t;
    if (first_person() && p.tool == PLAYER_TOOL_GUN && weapon_empty_click(&p, t))
        chat_showpopup("RELOAD", RELOAD_NOTICE);
}

void secondary_button(bool press) {
    Player& p = me();
    const float t = now();
    if (press) {
        p.secondary_time = t;
        if (p.tool == PLAYER_TOOL_GUN) {
            p.fire ^= PLAYER_FIRE_SECONDARY;
            if (p.gun_lowered)
                p.fire &= static_cast<uint8_t>(~PLAYER_FIRE_SECONDARY);
        }
        ui_conn.blockline_active = 0;
        if (p.tool == PLAYER_TOOL_BLOCK && t - p.tool_time >= TOOL_USE_DELAY) {
            const BlockHit* b = camera_hit_block(CAMERA_RAY_EMPTY);
            if (tool_build_reach(b, camera_x, camera_y, camera_z)) {
                ui_conn.blockline_start[0] = b->x;
                ui_conn.blockline_start[1] = b->y;
                ui_conn.blockline_start[2] = b->z;
                ui_conn.blockline_active = 1;
            }
        }
        if (camera_mode == CAMERA_MODE_FOLLOW)
            follow_step(1);
        return;
    }
    if (ui_conn.blockline_active && p.tool == PLAYER_TOOL_BLOCK)
        tool_line_finish(&p, ui_conn.blockline_start, camera_hit_block(CAMERA_RAY_EMPTY), camera_x, camera_y, camera_z,
                         t);
    ui_conn.blockline_active = 0;
}

// A cursor difference as a 32-bit integer; out of range (or not a number) gives INT32_MIN.
int32_t cursor_delta(double d) {
    // The test is written as a negated range so that a NaN, which fails every comparison, is
    // caught too. Converting such a value to an integer would be undefined behaviour.
    if (!(d >= -2147483648.0 && d < 2147483648.0))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

bool aiming() {
    const Player& p = players[game_conn.local_player_id];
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
        console_debug("%f,%f,%f,%f,%f", camera_x, camera_y, camera_z, camera_rot_x, camera_rot_y);
        players[game_conn.local_player_id].position = {256.0f, 63.0f, 256.0f};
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
    hud_ingame_scroll,
    1,
    0,
    nullptr,
};

void hud_ingame_init() {
    entered_at = window_time();
    // Without an audio device the game is silent: said once a run, where it shows.
    static bool told_silent = false;
    if (!sound_enabled && !told_silent) {
        told_silent = true;
        chat_add(0, RED, "No audio device: the game runs without sound");
    }
    chat_input_mode = 0;
    exit_prompt = 0;
    window_mousemode(0);
    // Look starts from where the cursor is now, not from a stale position.
    window_mouseloc(&cursor_last[0], &cursor_last[1]);
}

void hud_ingame_mouseclick(int button, int action, int mods) {
    (void)mods;
    if (hud_replay_mouseclick(button, action))
        return;
    const bool press = action == WINDOW_PRESS;
    if (button == WINDOW_MOUSE_LMB) {
        primary_button(press);
    } else if (button == WINDOW_MOUSE_RMB) {
        secondary_button(press);
    } else if (button == WINDOW_MOUSE_MMB) {
        if (press && camera_mode == CAMERA_MODE_FOLLOW)
            follow_nearest();
    }
}

void hud_ingame_scroll(double offset) {
    if (first_person() && offset != 0.0)
        tool_wheel(&me(), static_cast<float>(offset), now());
}

void hud_ingame_keyboard(int action_id, int action, int mods, int key) {
    // The chat line and the team and weapon menus come first.
    if (ingame_menu_keyboard(action_id, action, mods, key))
        return;
    if (chat_input_mode == 0 && hud_replay_keyboard(action, key))
        return;
    if (chat_input_mode != 0 || action != GLFW_RELEASE_CODE)
        return;
    if (action_id == CONFIG_ACTION_QUIT_GAME) {
        exit_prompt = 1 - exit_prompt;
        window_mousemode(exit_prompt ? 1 : 0);
        drop_motion = !exit_prompt;
    }
    if (!network_connected)
        local_map_keys(action_id);
    if (exit_prompt && action_id == CONFIG_ACTION_EXIT_NO) {
        exit_prompt = 0;
        window_mousemode(0);
        drop_motion = true;
    } else if (exit_prompt && (key == KEY_Y || key == KEY_Z)) {
        // The browser's line stays as entered: Y was typed with its press, in game.
        hud_change(&hud_serverlist);
        return;
    }
    game_key(action_id);
}

void hud_ingame_mouselocation(double x, double y) {
    int32_t dx = cursor_delta(x - cursor_last[0]);
    int32_t dy = cursor_delta(y - cursor_last[1]);
    cursor_last[0] = x;
    cursor_last[1] = y;
    // The question (and a paused replay) frees the cursor; where it went must not turn
    // the view once it closes.
    if (exit_prompt || hud_replay_mouselocation(x, y))
        return;
    // A focus change or a recapture moves the cursor by itself: that motion is not a turn.
    if (drop_motion) {
        drop_motion = false;
        return;
    }
    float f = aiming() ? 0.5f : 1.0f;
    camera_rot_x -= f * settings.mouse_sensitivity * MOUSE_LOOK_SCALE * static_cast<float>(dx);
    const float pitch = settings.invert_mouse ? -1.0f : 1.0f;
    camera_rot_y += pitch * f * settings.mouse_sensitivity * MOUSE_LOOK_SCALE * static_cast<float>(dy);
    camera_apply();
}

void hud_ingame_drop_motion() { drop_motion = true; }

void hud_ingame_render(float scalex, float scaley) {
    hud_ingame_render_overlay(scalex, scaley);
    hud_replay_render(scaley);
    (void)scalex;
    const Player& p = players[game_conn.local_player_id];
    hud_ingame.render_localplayer =
        p.team != PLAYER_TEAM_SPECTATOR && !(ui_conn.selection_menu != 0 && camera_mode == CAMERA_MODE_FIRSTPERSON);
    if (exit_prompt) {
        float s = scaley;
        const char* question = "EXIT GAME? Y/N";
        glColor3f(1.0f, 0.0f, 0.0f);
        font_render_outlined((settings.xres - font_length(53.0f * s, question)) / 2.0f,
                             settings.yres / 2.0f + 53.0f * s, 53.0f * s, question);
        // Time on this server, under the question, clear of the minimap in the corner.
        char played[64];
        const int t = static_cast<int>(window_time() - entered_at);
        snprintf(played, sizeof played, "Playing for %im%is", t / 60, t % 60);
        font_render_outlined((settings.xres - font_length(27.0f * s, played)) / 2.0f, settings.yres / 2.0f - 8.0f * s,
                             27.0f * s, played);
        glColor3f(1.0f, 1.0f, 1.0f);
    }
}
