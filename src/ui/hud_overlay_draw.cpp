// GL drawing of the in-game overlay, in window pixels with y up; every length
// written k * s follows the window height (s = yres / 600).
#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/version.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/effects.h"
#include "game/game_map.h"
#include "game/player_draw.h"
#include "game/players.h"
#include "game/tracer.h"
#include "game/weapon.h"
#include "net/network.h"
#include "net/network_map.h"
#include "net/read.h"
#include "render/font.h"
#include "render/texture.h"
#include "render/window.h"
#include "sim/weapon_table.h"
#include "ui/config.h"
#include "ui/hud_ingame.h"
#include "ui/hud_overlay.h"
#include "ui/screen_frame.h"

namespace {

// Packed as 0x00BBGGRR, the order color() unpacks: red is the low byte, so 0x00FFFF is red plus
// green, yellow, and 0xFFFF00 is green plus blue, cyan.
constexpr uint32_t WHITE = 0xFFFFFF, RED = 0x0000FF, YELLOW = 0x00FFFF, CYAN = 0xFFFF00;
// Short of pi by less than 0.0001, which does not show in the marker and indicator angles it is
// used for.
constexpr float PI_APPROX = 3.1415f;
constexpr int CHAT_SHOWN = 6; // newest lines drawn per channel
constexpr const char* CREDIT_LINE = "Stonewick v" SW_VERSION " - build, dig and fight in a world of coloured blocks";

// Controls help: the action and the bindings its keys column names, in the order shown.
struct HelpRow {
    const char* label;
    // A row with four actions has no 0 at its end, so a loop over them must also stop at 4.
    int actions[4];    // 0 ends the list
    const char* after; // said after the keys, or null
};
constexpr HelpRow controls_help[18] = {
    {"Movement",
     {CONFIG_ACTION_MOVE_FORWARD, CONFIG_ACTION_MOVE_BACKWARD, CONFIG_ACTION_MOVE_LEFT, CONFIG_ACTION_MOVE_RIGHT},
     nullptr},
    {"Fire", {CONFIG_ACTION_FIRE}, nullptr},
    {"Gunsight", {CONFIG_ACTION_AIM}, nullptr},
    {"Weapons",
     {CONFIG_ACTION_SELECT_1, CONFIG_ACTION_SELECT_2, CONFIG_ACTION_SELECT_3, CONFIG_ACTION_SELECT_4},
     "/Wheel"},
    {"Reload", {CONFIG_ACTION_RELOAD}, nullptr},
    {"Jump", {CONFIG_ACTION_JUMP}, nullptr},
    {"Crouch", {CONFIG_ACTION_CROUCH}, nullptr},
    {"Sneak", {CONFIG_ACTION_SNEAK}, nullptr},
    {"Sprint", {CONFIG_ACTION_SPRINT}, nullptr},
    {"View Score", {CONFIG_ACTION_VIEW_SCORE}, nullptr},
    {"Map", {CONFIG_ACTION_VIEW_MAP}, nullptr},
    {"Change Team", {CONFIG_ACTION_CHANGE_TEAM}, nullptr},
    {"Change Weapon", {CONFIG_ACTION_CHANGE_WEAPON}, nullptr},
    {"Global Chat", {CONFIG_ACTION_CHAT_GLOBAL}, nullptr},
    {"Team Chat", {CONFIG_ACTION_CHAT_TEAM}, nullptr},
    {"Color Select",
     {CONFIG_ACTION_CUBE_COLOR_UP, CONFIG_ACTION_CUBE_COLOR_DOWN, CONFIG_ACTION_CUBE_COLOR_LEFT,
      CONFIG_ACTION_CUBE_COLOR_RIGHT},
     nullptr},
    {"Grab Color", {CONFIG_ACTION_CUBE_COLOR_SAMPLE}, nullptr},
    {"Quit", {CONFIG_ACTION_QUIT_GAME}, nullptr},
};

// This frame's scoreboard columns, as draw_scoreboard sorted them (the help reads
// their extents); 6 KiB, kept out of the stack.
HudScoreColumns columns;

// What the draw functions share for one frame. The clock is read once, so every timer and blink in
// a frame is judged at the same moment.
struct Frame {
    float s;
    float xres, yres;
    // The same width as xres, kept whole for the layout functions that take an int.
    int ixres;
    float now;
};

// Takes 0x00BBGGRR apart from the low byte up: 0x0000FF becomes (255, 0, 0). GL keeps the colour
// until it is set again, so a draw function that tints puts WHITE back for whatever is drawn after
// it.
void color(uint32_t c) { glColor3ub(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Team colour, white for teams other than 0 and 1.
uint32_t team_color_or_white(uint8_t team) { return team <= 1 ? gamestate_team_color(team) : WHITE; }

// Overlay text is outlined: it lies on sky, grass and white road paint.
void text_right(float x, float y, float size, const char* text) {
    // x is the right edge: the text starts its own length to the left. The length depends on the
    // size, so both calls must get the same one.
    font_render_outlined(x - font_length(size, text), y, size, text);
}

void text_centered(float x, float y, float size, const char* text) {
    // x is the middle of the text, y its top edge as in the other text calls.
    font_render_outlined(x - font_length(size, text) / 2.0f, y, size, text);
}

// The name of the key an action is bound to, as the controls screen shows it.
const char* key_of(int action) {
    // An action may have no binding; the null is caught here and shown as a question mark.
    const KeyBinding* b = config_key(action);
    return b ? window_key_name(b->key) : "?";
}

// The selected font stays in force for later text. The overlay starts in fixedsys, so a function
// that calls terminal() calls fixedsys() again before it returns.
void terminal() { font_select(FONT_TERMINAL); }

void fixedsys() { font_select(FONT_FIXEDSYS); }

// Bar and texts of the map transfer. The two parts of the bar meet at left + w * fill: at 800 x
// 600 it runs from 180 to 620, and a fill of 0.25 gives 110 pixels of yellow followed by 330 of
// grey.
void draw_loading(const Frame& f) {
    const float s = f.s;
    color(WHITE);
    // Sized from the height alone, which keeps the picture at 4:3 in any window: 560 x 420 at a
    // height of 600, centred across.
    texture_draw(&texture_splash, (f.xres - 0.93333334f * f.yres) / 2.0f, 560.0f * s, 0.93333334f * f.yres,
                 0.7f * f.yres);
    const float w = 440.0f * s, left = (f.xres - w) / 2.0f, top = f.yres / 4.0f;
    // A total that is not known yet gives 0, so the bar is all grey and nothing is divided by
    // zero.
    const float fill = hud_overlay_loading_fraction(network_map_received, network_map_total);
    glColor3ub(68, 68, 68);
    texture_draw(&texture_white, left + w * fill, top, w * (1.0f - fill), 20.0f * s);
    glColor3ub(255, 255, 50);
    texture_draw(&texture_white, left, top, w * fill, 20.0f * s);
    char text[64];
    // Whole kilobytes, rounded down: 1023 bytes still read as 0KB.
    snprintf(text, sizeof text, "Loading Map %iKB/%iKB", network_map_received / 1024, network_map_total / 1024);
    glColor3ub(69, 69, 69);
    font_centered(f.xres / 2.0f, 130.0f * s, 27.0f * s, text);
    terminal();
    color(YELLOW);
    font_render(0.0f, 8.0f * s, 8.0f * s, CREDIT_LINE);
    fixedsys();
    color(WHITE);
}

// Above each gun of the weapon menu its name and figures, under it its key. The
// columns are a quarter of the window apart: text that would not fit shrinks.
void draw_weapon_menu(const Frame& f) {
    // The widest a column's text may be: 800 / 4 - 10 = 190 pixels at 800 x 600.
    const float s = f.s, room = f.xres / 4.0f - 10.0f * s;
    char lines[3][4][48];
    // The texts of all the guns are made before any is drawn, because the figures share one size
    // that depends on the longest of them.
    for (int i = 0; i < 3; i++) {
        const WeaponInfo* w = weapon_table_get(static_cast<uint8_t>(i));
        if (!w)
            continue;
        snprintf(lines[i][0], sizeof lines[i][0], "%s", w->name);
        // A gun firing several pellets shows the count with the damage of each: 8 pellets of 27
        // and 37 read "Damage 8x27, head 8x37".
        if (w->pellets > 1)
            snprintf(lines[i][1], sizeof lines[i][1], "Damage %ix%i, head %ix%i", w->pellets, w->damage[0], w->pellets,
                     w->damage[1]);
        else
            snprintf(lines[i][1], sizeof lines[i][1], "Damage %i, head %i", w->damage[0], w->damage[1]);
        snprintf(lines[i][2], sizeof lines[i][2], "Magazine %i + %i", w->magazine, w->reserve);
        // The delay is the time between shots in seconds and must not be 0. Adding 0.5 before the
        // cast rounds to the nearest whole: 0.11 s is 545.45 and shows 545, 0.35 s is 171.43 and
        // shows 171.
        snprintf(lines[i][3], sizeof lines[i][3], "%i shots a minute", static_cast<int>(60.0f / w->delay + 0.5f));
    }
    float fit = 14.0f * s;
    for (auto& gun : lines)
        for (int k = 1; k < 4; k++)
            fit = std::min(fit, screen_frame_fit(fit, gun[k], room));
    for (int i = 0; i < 3; i++) {
        // Centres at one, two and three quarters of the width: 200, 400 and 600 in a window 800
        // wide.
        const float x = (i + 1) * f.xres / 4.0f;
        color(YELLOW);
        text_centered(x, 262.0f * s, screen_frame_fit(24.0f * s, lines[i][0], room), lines[i][0]);
        color(WHITE);
        // Lines at 236, 218 and 200 units; the step of 18 leaves a gap, as the figures are at most
        // 14 high.
        for (int k = 1; k < 4; k++)
            text_centered(x, (236.0f - 18.0f * (k - 1)) * s, fit, lines[i][k]);
        char key[32];
        // Counts up from the first select action, so the three actions must keep consecutive
        // values in the order of the guns.
        snprintf(key, sizeof key, "Press %s to select", key_of(CONFIG_ACTION_SELECT_1 + i));
        color(RED);
        text_centered(x, 290.0f * s, screen_frame_fit(18.0f * s, key, room), key);
    }
    // A player in the game is killed and respawned for a new weapon: said before he picks.
    const Player& me = players[game_conn.local_player_id];
    // Spectators and dead players have no life to lose by the change, so the line is left out for
    // them.
    if (network_joined && me.alive && (me.team == 0 || me.team == 1)) {
        color(YELLOW);
        text_centered(f.xres / 2.0f, 330.0f * s, 18.0f * s, "Changing weapon respawns you");
    }
}

// Draws whichever menu's bit is set in e. The figures and guns themselves come from
// hud_overlay_render3d; here only their texts are laid over them.
void draw_menus(const Frame& f, uint32_t e) {
    // In the game the health figure sits at the bottom: the lines go above it.
    const float size = 18.0f * f.s, y = (camera_mode == CAMERA_MODE_FIRSTPERSON ? 110.0f : 61.0f) * f.s;
    color(RED);
    if (e & HUD_OVERLAY_TEAM_MENU) {
        // Servers name their teams "Blue Team": at 800 x 600 the labels at the quarters
        // would run into each other, so the size shrinks until the widest one fits
        // between its neighbours' centres with a gap.
        char join[3][96];
        // A long team name is cut to the buffer by snprintf, and the cut text is what gets
        // measured and drawn.
        snprintf(join[0], sizeof join[0], "Press %s to join %s", key_of(CONFIG_ACTION_SELECT_1),
                 gamestate.team[0].name);
        snprintf(join[1], sizeof join[1], "Press %s to join %s", key_of(CONFIG_ACTION_SELECT_2),
                 gamestate.team[1].name);
        snprintf(join[2], sizeof join[2], "Press %s to spectate", key_of(CONFIG_ACTION_SELECT_3));
        // Screen order, not key order: spectating stands in the middle, with team 0 to its left
        // and team 1 to its right as in the scoreboard columns.
        const char* labels[3] = {join[0], join[2], join[1]};
        // At 800 x 600 the room is 200 - 12 = 188 pixels.
        const float room = f.xres / 4.0f - 12.0f * f.s;
        float widest = 0.0f;
        for (const char* l : labels)
            widest = std::max(widest, font_length(size, l));
        // Text width grows in step with size, so one division is enough: a widest label of 235
        // pixels in a room of 188 brings 18 down to 14.4. All three labels get the same size.
        const float fit = widest > room ? size * room / widest : size;
        for (int i = 0; i < 3; i++)
            text_centered((i + 1) * f.xres / 4.0f, y, fit, labels[i]);
    }
    if (e & HUD_OVERLAY_WEAPON_MENU)
        draw_weapon_menu(f);
    color(WHITE);
}

// Fills the shared columns table as well as drawing it. draw_controls reads that table to keep
// clear of the rows, so this has to run before it in the frame.
void draw_scoreboard(const Frame& f) {
    const float s = f.s;
    char text[64];
    const float column_x[HUD_OVERLAY_COLUMNS] = {f.xres / 4.0f, f.xres / 2.0f, 3.0f * f.xres / 4.0f};
    for (int team = 0; team < 2; team++) {
        int a, b;
        // a and b are set only when this returns true. With an unknown mode the big numbers are
        // left out, but the players are still listed.
        if (!hud_overlay_team_score(gamestate, team, &a, &b))
            continue;
        color(gamestate_team_color(static_cast<uint8_t>(team)));
        snprintf(text, sizeof text, "%i-%i", a, b);
        // The teams use the outer columns; index 1, the middle, belongs to everyone else and has
        // no team score.
        text_centered(column_x[team == 0 ? 0 : 2], 487.0f * s, 53.0f * s, text);
    }
    hud_overlay_score_columns(players.data(), PLAYERS_MAX, &columns);
    color(WHITE);
    for (int c = 0; c < HUD_OVERLAY_COLUMNS; c++) {
        const float x = column_x[c];
        for (int r = 0; r < columns.count[c]; r++) {
            const HudScoreEntry& entry = columns.entry[c][r];
            // Rows step down 18 units, the height of their text: 427, 409, 391 and so on.
            const float y = (427.0f - 18.0f * static_cast<float>(r)) * s, size = 18.0f * s;
            // The name ends at the column's x, while number and score start at fixed offsets to
            // its right, so they line up whatever the name's length. draw_controls repeats these
            // offsets and the row positions; keep the two in step.
            text_right(x, y, size, players[entry.id].name);
            snprintf(text, sizeof text, "#%i", entry.id);
            font_render_outlined(x + 8.82f * s, y, size, text);
            // The middle column, players of neither team, shows no score.
            if (c != 1) {
                snprintf(text, sizeof text, "%i", entry.score);
                font_render_outlined(x + 44.1f * s, y, size, text);
            }
        }
    }
}

// What a player sees while following others, including the respawn countdown. The countdown's beep
// is started from here too, so it sounds only in frames that draw this element.
void draw_follow(const Frame& f) {
    const float s = f.s;
    // The local player's own name is not shown. The range test must come before the table is
    // indexed, since camera_follow can lie outside it.
    if (camera_follow != game_conn.local_player_id && camera_follow >= 0 && camera_follow < PLAYERS_MAX) {
        const Player& p = players[camera_follow];
        terminal();
        color(team_color_or_white(p.team));
        text_centered(f.xres / 2.0f, f.yres / 4.0f, 8.0f * s, p.name);
        fixedsys();
    }
    color(YELLOW);
    text_centered(f.xres / 2.0f, f.yres, 18.0f * s, "Click to switch players");
    // Becomes -1 once the delay is over, which takes the line away; 0 is still shown.
    int n = hud_overlay_countdown(f.now, game_conn.local_player_death_time, game_conn.local_player_respawn_delay);
    if (n >= 0) {
        char text[32];
        snprintf(text, sizeof text, "INSERT COIN:%i", n);
        color(RED);
        text_centered(f.xres / 2.0f, 53.0f * s, 53.0f * s, text);
        // Asked in every frame, but it answers with a sound just once for each new number of a
        // death. The -1 for silence has to be tested before the cast, which would turn it into
        // sound 255.
        const int beep = hud_overlay_countdown_beep(n, game_conn.local_player_death_time);
        if (beep >= 0)
            effects_sound_local(static_cast<uint8_t>(beep));
    }
    color(WHITE);
}

// Packs the three bytes the way color() and the palette lookup expect: red 10, green 20, blue 30
// give 0x1E140A.
uint32_t block_color(const Player& p) { return p.block_red | (p.block_green << 8) | (uint32_t(p.block_blue) << 16); }

void draw_palette(const Frame& f, const Player& p) {
    const float s = f.s;
    const uint32_t block = block_color(p);
    int j, i;
    // A colour that is not on the palette, such as one grabbed from the map may be, gets no
    // marker; the palette is drawn all the same.
    if (hud_overlay_palette_cell(block, &j, &i)) {
        // Blinks every quarter second.
        uint8_t c = (static_cast<int>(f.now * 4.0f) & 1) ? 255 : 0;
        glColor3ub(c, c, c);
        // Cells are 8 units apart. The marker is set one unit left of and above the grid: cell (0,
        // 0) starts at xres - 65 and 65, while the image starts at xres - 64 and 64. The image is
        // drawn afterwards, over the marker.
        texture_draw_empty(f.xres + (8.0f * j - 65.0f) * s, (65.0f - 8.0f * i) * s, 8.0f * s, 8.0f * s);
    }
    color(WHITE);
    texture_draw(&texture_color_selection, f.xres - 64.0f * s, 64.0f * s, 64.0f * s, 64.0f * s);
}

// Four strokes about the crosshair after our shot or stroke hit a player: longer and
// red for a headshot, each over a dark edge so that it shows on sky and snow.
void draw_hit_mark(const Frame& f) {
    // Two tests are needed: the first ends the mark when its time is up, the second hides it while
    // the hit time is ahead of the clock, where the difference is negative and would pass the
    // first.
    if (!settings.hit_marker || !(f.now - game_conn.hit_mark_time < WEAPON_HIT_MARK_TIME) ||
        f.now < game_conn.hit_mark_time)
        return;
    const bool head = game_conn.hit_mark_head;
    // The lower limits, 2 pixels for the stroke and 1 for its edge, keep the mark visible in small
    // windows, where scaling alone would thin it away.
    const float s = f.s, length = (head ? 14.0f : 10.0f) * s, width = std::max(2.0f, 2.0f * s);
    // Distance from the crosshair to the middle of a stroke, leaving 6 units free around the
    // centre. With s = 1 a body hit has length 10 and from 11, so it spans 6 to 16; a headshot
    // spans 6 to 20.
    const float from = 6.0f * s + length / 2.0f, edge = std::max(1.0f, s);
    for (int k = 0; k < 4; k++) {
        // An eighth of a turn, then quarter turns: the strokes lie on the diagonals.
        const float angle = 0.7853982f + 1.5707964f * static_cast<float>(k);
        const float x = f.xres / 2.0f + std::cos(angle) * from, y = f.yres / 2.0f + std::sin(angle) * from;
        // The black stroke is larger by edge on every side and goes first, so that the coloured
        // one leaves just its rim showing.
        glColor3ub(0, 0, 0);
        texture_draw_empty_rotated(x, y, width + 2.0f * edge, length + 2.0f * edge, angle + 1.5707964f);
        color(head ? RED : WHITE);
        texture_draw_empty_rotated(x, y, width, length, angle + 1.5707964f);
    }
    color(WHITE);
}

void draw_playing(const Frame& f) {
    const float s = f.s;
    const Player& p = players[game_conn.local_player_id];
    color(WHITE);
    // The sight replaces the crosshair only with the gun in hand and aiming held. draw_toolbar
    // clears the same fire bit, so the sight stays away while the tool bar is up.
    if (p.tool == PLAYER_TOOL_GUN && (p.fire & PLAYER_FIRE_SECONDARY)) {
        const Texture* scope = p.weapon == PLAYER_WEAPON_RIFLE     ? &texture_semi
                               : p.weapon == PLAYER_WEAPON_SHOTGUN ? &texture_shotgun
                                                                   : &texture_smg;
        // The sight kicks up after a shot and settles over the shot delay.
        float k = 0.0f;
        // At the moment of a shot k is 0.25, after half the delay 0.125, after the whole delay 0
        // and then negative, which hud_overlay_scope treats as settled. Without a delay k stays 0
        // and the division is avoided.
        if (const WeaponTiming g = weapon_timing(); g.delay > 0.0f)
            k = ((g.last_shot - f.now) / g.delay + 1.0f) * 0.25f;
        HudRect r = hud_overlay_scope(k, f.ixres, static_cast<int>(f.yres));
        texture_draw(scope, r.x, r.y, r.w, r.h);
    } else {
        // A fixed 16 x 16 pixels, not scaled with the window. Half the size is added to y because
        // the position is the top edge and y points up.
        texture_draw(&texture_target, (f.xres - 16.0f) / 2.0f, (f.yres + 16.0f) / 2.0f, 16.0f, 16.0f);
    }
    // After the sight or crosshair, so that the mark lies over it.
    draw_hit_mark(f);
    // Shown for half a second after a hit.
    if (f.now - game_conn.local_player_hurt_time <= 0.5f) {
        // The angle between the view and the source of the damage, seen from above; height is
        // ignored. Looking along +x at a source further along +x gives 0 + pi - pi = 0, and a
        // source towards +z gives pi + pi / 2, a quarter turn the other way.
        const Vec3f h = game_conn.local_player_hurt_source;
        float angle =
            std::atan2(p.orientation.z, p.orientation.x) + PI_APPROX - std::atan2(camera_z - h.z, camera_x - h.x);
        texture_draw_rotated(&texture_indicator, f.xres / 2.0f, f.yres / 2.0f, 200.0f, 200.0f, angle);
    }
    char text[32];
    // Red from 30 health downwards. The colour also covers the icon drawn after the number.
    color(game_conn.local_player_health < 31 ? RED : WHITE);
    snprintf(text, sizeof text, "%i", game_conn.local_player_health);
    // The number ends at the middle of the window and the icon starts there, so the pair does not
    // shift as digits come and go.
    text_right(f.xres / 2.0f, 53.0f * s, 53.0f * s, text);
    texture_draw(&texture_health, f.xres / 2.0f, 44.0f * s, 32.0f * s, 32.0f * s);

    // These defaults serve the block tool and any tool that is neither gun nor grenade, the spade
    // included: block icon and block count.
    const Texture* icon = &texture_block;
    uint32_t counter = YELLOW;
    if (p.tool == PLAYER_TOOL_GUN) {
        icon = p.weapon == PLAYER_WEAPON_RIFLE     ? &texture_semiammo
               : p.weapon == PLAYER_WEAPON_SHOTGUN ? &texture_shotgunammo
                                                   : &texture_smgammo;
        snprintf(text, sizeof text, "%i-%i", game_conn.local_player_ammo, game_conn.local_player_ammo_reserve);
        // Red as soon as the magazine is empty, even with rounds left in reserve: the gun needs a
        // reload.
        if (game_conn.local_player_ammo == 0)
            counter = RED;
    } else if (p.tool == PLAYER_TOOL_GRENADE) {
        icon = &texture_grenade;
        snprintf(text, sizeof text, "%i", game_conn.local_player_grenades);
    } else {
        snprintf(text, sizeof text, "%i", game_conn.local_player_blocks);
    }
    // The palette needs room beside the block count.
    const float o = p.tool == PLAYER_TOOL_BLOCK ? static_cast<float>(static_cast<int>(64.0f * s)) : 0.0f;
    // The block icon takes the colour the next block will have.
    color(icon == &texture_block ? block_color(p) : counter);
    // o moves icon and number left together by the palette's width, in whole pixels: with s = 1
    // the icon starts at xres - 108 instead of xres - 44 while the block tool is held.
    texture_draw(icon, f.xres - 44.0f * s - o, 44.0f * s, 32.0f * s, 32.0f * s);
    // Set again because the icon may have been drawn in the block's colour, which could be too
    // dark to read as a number.
    color(counter);
    text_right(f.xres - 44.0f * s - o, 53.0f * s, 53.0f * s, text);
    if (p.tool == PLAYER_TOOL_BLOCK)
        draw_palette(f, p);
    color(WHITE);
}

// Channel 0 is listed from base downwards, channel 1 from the top of the window, each with its
// newest line first. The line being typed sits above channel 0.
void draw_chat(const Frame& f) {
    const float s = f.s, x = 11.0f * s, size = 8.0f * s, base = 0.15f * f.yres;
    terminal();
    if (chat_input_mode == 1 || chat_input_mode == 2) {
        color(WHITE);
        font_render_outlined(x, base + 20.0f * s, size, chat_input_mode == 1 ? "Global:" : "Team:");
        // One byte more than a chat line, for the underscore that marks the cursor.
        char line[CHAT_LINE_SIZE + 1];
        // Entry 0 of channel 0 holds the text being typed for global and team chat alike; lines
        // that have arrived start at entry 1.
        snprintf(line, sizeof line, "%s_", chat[0][0]);
        font_render_outlined(x, base + 10.0f * s, size, line);
    }
    // Reads entries 1 to CHAT_SHOWN, so each channel needs at least CHAT_SHOWN + 1 of them.
    for (int i = 0; i < CHAT_SHOWN; i++) {
        if (hud_overlay_chat_visible(0, chat_timer[0][i + 1], f.now, chat_input_mode)) {
            color(chat_color[0][i + 1]);
            font_render_outlined(x, base - 10.0f * s * i, size, chat[0][i + 1]);
        }
        if (hud_overlay_chat_visible(1, chat_timer[1][i + 1], f.now, chat_input_mode)) {
            color(chat_color[1][i + 1]);
            font_render_outlined(x, f.yres - 22.0f * s - 10.0f * s * i, size, chat[1][i + 1]);
        }
    }
    fixedsys();
    color(WHITE);
}

void draw_controls(const Frame& f) {
    const float s = f.s;
    color(WHITE);
    // The banner ends at 599 - 180 = 419 units, the title runs from 413 to 387 and the first row
    // starts at 386; moving one means moving those below it.
    texture_draw(&texture_splash, (f.xres - 240.0f * s) / 2.0f, 599.0f * s, 240.0f * s, 180.0f * s);
    color(YELLOW);
    // A gap under the banner, and rows a little taller than their text, so that
    // neither touches its neighbour at any size; the last ends above the menu line.
    text_centered(f.xres / 2.0f, 413.0f * s, 26.0f * s, "CONTROLS");
    // The keys as they are bound now, a single letter in capitals.
    char keys[18][96];
    // The key texts are built for every row first, as their widths decide the sizes in the second
    // loop.
    for (int k = 0; k < 18; k++) {
        const HelpRow& row = controls_help[k];
        // Must be an empty string before the appends below, which find their place with strlen.
        keys[k][0] = 0;
        for (int a = 0; a < 4 && row.actions[a]; a++) {
            char name[32];
            // Copied because the first letter may be changed; the name from key_of is not ours to
            // write to.
            snprintf(name, sizeof name, "%s", key_of(row.actions[a]));
            // Exactly one character long. The unsigned char cast is required by toupper, which is
            // undefined for negative values other than EOF.
            if (name[0] && !name[1])
                name[0] = static_cast<char>(toupper(static_cast<unsigned char>(name[0])));
            // Appends at the end with the space that is left. snprintf always ends the text within
            // that space, so the remaining size never reaches 0 and a long list is merely cut.
            snprintf(keys[k] + strlen(keys[k]), sizeof keys[k] - strlen(keys[k]), "%s%s", a ? " " : "", name);
        }
        if (row.after)
            snprintf(keys[k] + strlen(keys[k]), sizeof keys[k] - strlen(keys[k]), "%s", row.after);
    }
    // A row beside the scoreboard's team rows shrinks to stay clear of them: of the left
    // column's scores and the right one's names, as long as they are now.
    const float base = 16.5f * s, margin = 12.0f * s;
    for (int k = 0; k < 18; k++) {
        const float y = (386.0f - 17.5f * k) * s;
        // With no scoreboard row alongside, the limits are the window's edges.
        float left_end = 0.0f, right_start = f.xres;
        for (int c = 0; c < HUD_OVERLAY_COLUMNS; c += 2)
            for (int r = 0; r < columns.count[c]; r++) {
                // Both texts hang down from their tops, so a row is skipped when it ends above
                // this one or starts below it. With s = 1, help row 0 covers 386 to 369.5:
                // scoreboard rows 2 (391 to 373) and 3 (373 to 355) count, rows 1 and 4 do not.
                const float top = (427.0f - 18.0f * static_cast<float>(r)) * s;
                if (top - 18.0f * s >= y || top <= y - base)
                    continue; // not beside this row
                // On the left the scores stick out towards the help, and room for four digits is
                // kept whatever they are. On the right the names do, and the longest one beside
                // this row sets the limit.
                if (c == 0)
                    left_end = f.xres / 4.0f + 44.1f * s + font_length(18.0f * s, "0000");
                else
                    right_start =
                        std::min(right_start,
                                 3.0f * f.xres / 4.0f - font_length(18.0f * s, players[columns.entry[c][r].id].name));
            }
        // Widths at full size, used as divisors below. Neither can be 0: each label has text and
        // the keys start with a space.
        const float label_w = font_length(base, controls_help[k].label);
        const float keys_w = font_length(base, " ") + font_length(base, keys[k]);
        const float fit = std::min(
            {1.0f, (f.xres / 2.0f - left_end - margin) / label_w, (right_start - margin - f.xres / 2.0f) / keys_w});
        // With a left limit of 288, a margin of 12 and a width of 800, 100 pixels remain; a label
        // of 125 gives 0.8 and a size of 13.2. The floor of 0.55 keeps the text legible and also
        // catches a negative room, at the price of touching the scoreboard.
        const float size = base * std::max(fit, 0.55f);
        text_right(f.xres / 2.0f, y, size, controls_help[k].label);
        font_render_outlined(f.xres / 2.0f + font_length(size, " "), y, size, keys[k]);
    }
    color(WHITE);
}

// The element's bit only permits the bar; hud_overlay_capture decides, and sets fill, owner and
// capturer only when it returns true. The bar has the place and size of the loading bar.
void draw_capture_bar(const Frame& f) {
    const Player& p = players[game_conn.local_player_id];
    float fill;
    uint8_t owner, capturer;
    if (!hud_overlay_capture(gamestate, f.now, p.position.x, p.position.y, p.position.z, &fill, &owner, &capturer))
        return;
    const float w = 440.0f * f.s, left = (f.xres - w) / 2.0f, top = f.yres / 4.0f;
    // The owner's colour fills what is still held, on the right, and the capturer's grows over it
    // from the left.
    color(gamestate_team_color(owner));
    texture_draw(&texture_white, left + w * fill, top, w * (1.0f - fill), 20.0f * f.s);
    color(gamestate_team_color(capturer));
    texture_draw(&texture_white, left, top, w * fill, 20.0f * f.s);
    color(WHITE);
}

// The objectives on either map; point maps a map position to the overlay.
template <typename Point>
void draw_objectives(const Frame& f, Point point, bool intel_first) {
    const float m = 12.0f * f.s;
    float x, y;
    if (gamestate.mode == 0) {
        for (int team = 0; team < 2; team++) {
            const uint32_t c = gamestate_team_color(static_cast<uint8_t>(team));
            // A carried intel is not drawn, so its last position does not appear as if it still
            // lay there.
            const bool held = gamestate.ctf.intel_flags & (1 << team);
            const PacketVec3& intel = gamestate.ctf.intel[team].position;
            const PacketVec3& base = gamestate.ctf.base[team];
            // Objects whose position is not finite or lies outside the map are not placed.
            const bool intel_shown = !held && gamestate_object_placed(intel);
            // intel_first decides which lies on top where intel and base overlap: drawn first, the
            // intel ends up under the base, otherwise over it.
            if (intel_first && intel_shown) {
                // Packet positions have x and y as the horizontal pair, unlike the client's x and
                // z used for players and tracers.
                point(intel.x, intel.y, &x, &y);
                color(c);
                texture_draw_rotated(&texture_intel, x, y, m, m, 0.0f);
            }
            if (gamestate_object_placed(base)) {
                point(base.x, base.y, &x, &y);
                // A dimmed square in the team's colour, so that the white symbol on it stands out.
                color(hud_overlay_dim(c));
                texture_draw_empty_rotated(x, y, m, m, 0.0f);
                color(WHITE);
                texture_draw_rotated(&texture_medical, x, y, m, m, 0.0f);
            }
            if (!intel_first && intel_shown) {
                point(intel.x, intel.y, &x, &y);
                color(c);
                texture_draw_rotated(&texture_intel, x, y, m, m, 0.0f);
            }
        }
    } else if (gamestate.mode == 1) {
        // The count is limited to the size of the territory array before it is used as a loop
        // bound.
        const int n =
            gamestate.tc.territory_count < PACKET_TERRITORY_MAX ? gamestate.tc.territory_count : PACKET_TERRITORY_MAX;
        for (int i = 0; i < n; i++) {
            const PacketTerritory& t = gamestate.tc.territory[i];
            if (!gamestate_object_placed(t.position))
                continue;
            point(t.position.x, t.position.y, &x, &y);
            color(hud_overlay_dim(gamestate_team_color(t.team)));
            texture_draw_rotated(&texture_command, x, y, m, m, 0.0f);
        }
    }
    color(WHITE);
}

void draw_marker(float x, float y, float size, uint32_t c, float angle) {
    // Leaves the marker's colour set; the maps go back to WHITE after their last marker.
    color(c);
    texture_draw_rotated(&texture_player, x, y, size, size, angle);
}

void draw_minimap(const Frame& f) {
    const float s = f.s, cx = camera_x, cz = camera_z;
    // The window's corner in blocks: it reaches 64 to each side of the camera, which makes 128.
    const float left = cx - 64.0f, top = cz - 64.0f;
    color(0);
    // A black square one unit larger on each side than the map drawn over it, which leaves a thin
    // frame.
    texture_draw_empty(f.xres - 144.0f * s, 586.0f * s, 130.0f * s, 130.0f * s);
    color(WHITE);
    // The picture covers 512 blocks, so positions are given as fractions of that and the window is
    // 128 / 512 = 0.25 wide. A camera at x = 256 has left = 192, or 0.375.
    texture_draw_sector(&texture_minimap, f.xres - 143.0f * s, 585.0f * s, 128.0f * s, 128.0f * s, left / 512.0f,
                        top / 512.0f, 0.25f, 0.25f);
    // For the objectives: with clamping on, one outside the window stays at its edge and shows the
    // direction to it. Tracers and players outside are left out instead.
    auto point = [&](float px, float pz, float* x, float* y) {
        hud_overlay_minimap_point(cx, cz, px, pz, true, f.ixres, s, x, y);
    };
    for (const Tracer& t : game_map.tracers) {
        if (!t.alive || !hud_overlay_minimap_inside(cx, cz, t.x, t.z))
            continue;
        float x, y;
        hud_overlay_minimap_point(cx, cz, t.x, t.z, false, f.ixres, s, &x, &y);
        texture_draw_rotated(&texture_tracer, x, y, 15.0f * s, 15.0f * s, hud_overlay_marker_angle(t.dx, t.dz));
    }
    draw_objectives(f, point, false);
    const Player& me = players[game_conn.local_player_id];
    for (int id = 0; id < PLAYERS_MAX; id++) {
        const Player& p = players[id];
        if (!hud_overlay_map_candidate(p, id, game_conn.local_player_id, me.team, camera_mode, false) ||
            !hud_overlay_minimap_inside(cx, cz, p.position.x, p.position.z))
            continue;
        float x, y;
        hud_overlay_minimap_point(cx, cz, p.position.x, p.position.z, false, f.ixres, s, &x, &y);
        draw_marker(x, y, 12.0f * s, gamestate_team_color(p.team),
                    hud_overlay_marker_angle(p.orientation.x, p.orientation.z));
    }
    // The player's own marker comes last, on top of the others. It uses the camera's position, so
    // it is always in the middle of the window.
    if (me.connected && me.alive) {
        float x, y;
        hud_overlay_minimap_point(cx, cz, cx, cz, false, f.ixres, s, &x, &y);
        draw_marker(x, y, 12.0f * s, CYAN, camera_rot_x + PI_APPROX);
    }
    color(WHITE);
}

void draw_bigmap(const Frame& f) {
    const float s = f.s;
    float x0, y0;
    // Everything else on this map hangs from the overlay position of block (0, 0), its top left
    // corner.
    hud_overlay_bigmap_point(0.0f, 0.0f, f.ixres, s, &x0, &y0);
    color(WHITE);
    texture_draw(&texture_minimap, x0, y0, 512.0f * s, 512.0f * s);
    terminal();
    // Eight sectors of 64 blocks each way, labelled at their middles: x = 200 lies in the fourth,
    // D. The digits start at 28 because their text is 8 high, which centres it on 32.
    for (int k = 0; k < 8; k++) {
        const char letter[2] = {static_cast<char>('A' + k), 0};
        const char digit[2] = {static_cast<char>('1' + k), 0};
        text_centered(x0 + (32.0f + 64.0f * k) * s, y0 + 8.0f * s, 8.0f * s, letter);
        text_centered(x0 - 8.0f * s, y0 - (28.0f + 64.0f * k) * s, 8.0f * s, digit);
    }
    fixedsys();
    // No window and no clamping here: the whole map is shown, at one unit a block.
    auto point = [&](float px, float pz, float* x, float* y) { hud_overlay_bigmap_point(px, pz, f.ixres, s, x, y); };
    float x, y;
    for (const Tracer& t : game_map.tracers) {
        if (!t.alive)
            continue;
        point(t.x, t.z, &x, &y);
        texture_draw_rotated(&texture_tracer, x, y, 15.0f * s, 15.0f * s, hud_overlay_marker_angle(t.dx, t.dz));
    }
    draw_objectives(f, point, true);
    const Player& me = players[game_conn.local_player_id];
    for (int id = 0; id < PLAYERS_MAX; id++) {
        const Player& p = players[id];
        if (!hud_overlay_map_candidate(p, id, game_conn.local_player_id, me.team, camera_mode, true))
            continue;
        point(p.position.x, p.position.z, &x, &y);
        draw_marker(x, y, 12.0f * s, gamestate_team_color(p.team),
                    hud_overlay_marker_angle(p.orientation.x, p.orientation.z));
    }
    // Drawn without asking whether the local player is alive, unlike on the minimap, so a
    // spectator or dead player sees where the camera is.
    point(camera_x, camera_z, &x, &y);
    draw_marker(x, y, 12.0f * s, CYAN, camera_rot_x + PI_APPROX);
    color(WHITE);
}

void draw_target(const Frame& f) {
    // Covers the case of no target as well as any index outside the table.
    if (camera_target_player < 0 || camera_target_player >= PLAYERS_MAX)
        return;
    const Player& t = players[camera_target_player];
    const uint8_t team = players[game_conn.local_player_id].team;
    char text[64];
    // Spectators are shown every target, players only those of their own team, so a name does not
    // give an enemy away. When the text function returns false the buffer was never written, so it
    // must not be drawn.
    if ((team != PLAYER_TEAM_SPECTATOR && team != t.team) ||
        !hud_overlay_target_text(t.name, camera_target_part, text, sizeof text))
        return;
    terminal();
    color(team_color_or_white(t.team));
    text_centered(f.xres / 2.0f, 0.2f * f.yres, 8.0f * f.s, text);
    fixedsys();
    color(WHITE);
}

void draw_popup(const Frame& f) {
    // Set at 10 s with a duration of 3 s, the message shows until just before 13 s.
    if (!(f.now - chat_popup_timer < chat_popup_duration))
        return;
    const float size = 53.0f * f.s;
    color(RED);
    font_render_outlined((f.xres - font_length(size, chat_popup)) / 2.0f, f.yres / 2.0f, size, chat_popup);
    color(WHITE);
}

void draw_fps(const Frame& f) {
    const float s = f.s;
    char text[32];
    fixedsys();
    color(WHITE);
    snprintf(text, sizeof text, "PING: %ims", network_ping());
    // The second line lies 20 units lower, exactly the text height: 198 and 178 in a window 600
    // high.
    font_render_outlined(11.0f * s, 0.33f * f.yres, 20.0f * s, text);
    snprintf(text, sizeof text, "FPS: %i", fps);
    font_render_outlined(11.0f * s, 0.33f * f.yres - 20.0f * s, 20.0f * s, text);
}

} // namespace

// Gathers the frame's values, asks hud_overlay_elements what to show and draws it back to front:
// with the depth test off, whatever is called later lies on top. Only the vertical scale is used,
// so shapes keep their proportions in wide windows.
void hud_ingame_render_overlay(float scalex, float scaley) {
    (void)scalex;
    const Frame f = {scaley, static_cast<float>(settings.xres), static_cast<float>(settings.yres), settings.xres,
                     static_cast<float>(window_time())};
    // Filled by position and every field is an int, so the order must match HudOverlayInputs
    // exactly; two swapped lines would still compile.
    const HudOverlayInputs in = {
        network_map_loading,
        window_key_down(CONFIG_ACTION_HIDE_HUD),
        ui_conn.selection_menu,
        window_key_down(CONFIG_ACTION_VIEW_SCORE),
        window_key_down(CONFIG_ACTION_VIEW_MAP),
        camera_mode,
        gamestate.mode,
        settings.show_fps,
    };
    const uint32_t e = hud_overlay_elements(in);
    // Before any 2D drawing, so that texts and icons land on top of the models. It puts the
    // matrices back and turns the depth test off when it has drawn.
    hud_overlay_render3d();
    fixedsys();
    if (e & HUD_OVERLAY_LOADING)
        draw_loading(f);
    if (e & (HUD_OVERLAY_TEAM_MENU | HUD_OVERLAY_WEAPON_MENU))
        draw_menus(f, e);
    // Has to stay ahead of the controls help, which reads the columns sorted here.
    if (e & HUD_OVERLAY_SCOREBOARD)
        draw_scoreboard(f);
    if (e & HUD_OVERLAY_FOLLOW)
        draw_follow(f);
    if (e & HUD_OVERLAY_PLAYING)
        draw_playing(f);
    if (e & HUD_OVERLAY_CHAT)
        draw_chat(f);
    if (e & HUD_OVERLAY_CONTROLS)
        draw_controls(f);
    if (e & HUD_OVERLAY_CAPTURE_BAR)
        draw_capture_bar(f);
    if (e & HUD_OVERLAY_MINIMAP)
        draw_minimap(f);
    if (e & HUD_OVERLAY_BIGMAP)
        draw_bigmap(f);
    if (e & HUD_OVERLAY_TARGET)
        draw_target(f);
    if (e & HUD_OVERLAY_POPUP)
        draw_popup(f);
    if (e & HUD_OVERLAY_FPS)
        draw_fps(f);
}
