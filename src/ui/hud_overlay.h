#pragma once
// The in-game screen's 2D overlay: loading bar, menus, scoreboard, health and
// counts, palette, chat and kill feed, maps with their markers, capture bar,
// centre message and fps. The layout maths is pure and lives in hud_overlay.cpp;
// the GL drawing that follows it is in hud_overlay_draw.cpp.

#include <cstddef>
#include <cstdint>

#include "game/players.h"

// Frames a second, measured by the frame loop at the end of each frame, sleep included.
extern int32_t fps;

struct GameState;

// Elements of the overlay, as bits of hud_overlay_elements.
enum : uint32_t {
    HUD_OVERLAY_LOADING = 1u << 0, // map transfer screen
    HUD_OVERLAY_TEAM_MENU = 1u << 1,
    HUD_OVERLAY_WEAPON_MENU = 1u << 2,
    HUD_OVERLAY_SCOREBOARD = 1u << 3,
    HUD_OVERLAY_FOLLOW = 1u << 4,  // followed name, switch hint, respawn countdown
    HUD_OVERLAY_PLAYING = 1u << 5, // sight, damage direction, health, counts, palette
    HUD_OVERLAY_CHAT = 1u << 6,
    HUD_OVERLAY_CONTROLS = 1u << 7,
    HUD_OVERLAY_CAPTURE_BAR = 1u << 8, // still subject to the distance rule
    HUD_OVERLAY_MINIMAP = 1u << 9,
    HUD_OVERLAY_BIGMAP = 1u << 10,
    HUD_OVERLAY_TARGET = 1u << 11, // still subject to the target rule
    HUD_OVERLAY_POPUP = 1u << 12,  // still subject to the popup timer
    HUD_OVERLAY_FPS = 1u << 13,
};

// What decides which elements show this frame.
struct HudOverlayInputs {
    int map_loading;    // network_map_loading
    int hide_hud;       // hide_hud toggled on
    int selection_menu; // 0, 1 team, 2 weapon
    int view_score;     // held
    int view_map;       // toggled on
    int camera_mode;    // CAMERA_MODE_*
    int game_mode;      // 0 intel, 1 territories, others unknown
    int show_fps;
};

// The HUD_OVERLAY_* bits drawn for these inputs.
uint32_t hud_overlay_elements(const HudOverlayInputs& in);

// Loading bar fill 0 ... 1; 0 when the total is below 1, received clamped into [0, total].
float hud_overlay_loading_fraction(int received, int total);

// Scoreboard columns: 0 team 0 (left), 1 everyone else (middle), 2 team 1 (right).
constexpr int HUD_OVERLAY_COLUMNS = 3;
struct HudScoreEntry {
    uint8_t id;
    int32_t score;
};
struct HudScoreColumns {
    HudScoreEntry entry[HUD_OVERLAY_COLUMNS][PLAYERS_MAX];
    int count[HUD_OVERLAY_COLUMNS];
};
// Column of a team's players.
int hud_overlay_column(uint8_t team);
// The connected players of the table, each column sorted by score, highest first
// (equal scores keep id order).
void hud_overlay_score_columns(const Player* table, int count, HudScoreColumns* out);
// The two numbers of a team's score ("%i-%i"): score and capture limit with the
// intel, owned and all territories with territories. False for an unknown mode.
bool hud_overlay_team_score(const GameState& gs, int team, int* a, int* b);

// The respawn countdown number, or -1 once the delay has run out.
int hud_overlay_countdown(float now, float death_time, int delay);

// The beep (an EFFECTS_* sound) for countdown number n, once per new number of
// one death (death_time), for 3, 2, 1 and 0; -1 when nothing sounds.
int hud_overlay_countdown_beep(int n, float death_time);

// A rectangle in overlay pixels: top-left (x, y), w to the right, h downward.
struct HudRect {
    float x, y, w, h;
};
// The scope image: k is (time since the last shot relative to the shot delay)
// mapped so that it grows right after a shot; k <= 0 fills the window height.
HudRect hud_overlay_scope(float k, int xres, int yres);

// First palette cell (column, row) holding the colour 0x00BBGGRR; false when none does.
bool hud_overlay_palette_cell(uint32_t color, int* column, int* row);

// Whether a chat line that arrived at `arrived` shows now: 10 s, and all of
// channel 0 while a line is being typed.
bool hud_overlay_chat_visible(int channel, float arrived, float now, int input_mode);

// Minimap: the 128 x 128 block window around the camera at horizontal (cx, cz).
// Strictly inside the window (markers of players and tracers).
bool hud_overlay_minimap_inside(float cx, float cz, float px, float pz);
// Overlay position of a map point; the point is clamped into the window first when clamp is set.
void hud_overlay_minimap_point(float cx, float cz, float px, float pz, bool clamp, int xres, float s, float* x,
                               float* y);
// Big map: overlay position of a map point.
void hud_overlay_bigmap_point(float px, float pz, int xres, float s, float* x, float* y);
// Whether player id is a marker on the maps for the local player: connected,
// alive, not the local one, of the local team (or of team 0 or 1 in camera mode 2);
// the big map never shows team 255.
bool hud_overlay_map_candidate(const Player& p, int id, int local_id, uint8_t local_team, int camera_mode, bool big);
// Marker angle of a player looking along (ox, oz), radians.
float hud_overlay_marker_angle(float ox, float oz);

// Territory capture bar: the progress event's territory, when it is being
// captured, not yet taken and within 20 blocks of the player at client (x, y, z).
// Gives the fill (0 ... 1), the owner and the capturing team.
bool hud_overlay_capture(const GameState& gs, float now, float px, float py, float pz, float* fill, uint8_t* owner,
                         uint8_t* capturer);

// "%s's %s" of the crosshair target; false (text untouched) when part is not 0 ... 3.
bool hud_overlay_target_text(const char* name, int part, char* text, size_t size);

// Colour 0x00BBGGRR at 94 % per channel.
uint32_t hud_overlay_dim(uint32_t color);

// The models in front of the world (tool bar, menu figures and guns, objective);
// drawn first by hud_ingame_render_overlay, leaving the 2D matrices as they were.
void hud_overlay_render3d();
// The overlay, in the order it is layered; scaley is the HUD scale yres / 600.
void hud_ingame_render_overlay(float scalex, float scaley);
