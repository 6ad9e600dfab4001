// Layout maths of the in-game overlay: which elements show, the scoreboard
// columns, map positions, the capture bar and the texts. No GL in here.
#include "ui/hud_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/camera.h"
#include "game/effects.h"
#include "net/read.h"
#include "render/texture.h"

// The local fps in hud_overlay_elements hides this one; that function goes by its inputs alone.
int32_t fps;

namespace {

constexpr float CHAT_SHOW_SECONDS = 10.0f;
constexpr float MINIMAP_BLOCKS = 128.0f;    // side of the minimap window, blocks
// Compared with a squared distance, which spares the square root.
constexpr float CAPTURE_RANGE_SQ = 400.0f;  // 20 blocks
constexpr float CAPTURE_RATE_SCALE = 0.05f; // progress rate units per second

const char* const target_parts[4] = {"torso", "head", "arms", "legs"};

} // namespace

// Returns a set of bits. Loading comes first and hides everything but the frame rate; hide_hud
// comes next and hides that too.
uint32_t hud_overlay_elements(const HudOverlayInputs& in) {
    const uint32_t fps = in.show_fps == 1 ? uint32_t{HUD_OVERLAY_FPS} : 0u;
    if (in.map_loading)
        return HUD_OVERLAY_LOADING | fps;
    if (in.hide_hud)
        return 0;
    uint32_t e = HUD_OVERLAY_TARGET | HUD_OVERLAY_POPUP | fps;
    if (in.selection_menu == 1)
        e |= HUD_OVERLAY_TEAM_MENU;
    else if (in.selection_menu == 2)
        e |= HUD_OVERLAY_WEAPON_MENU;
    // The weapon menu's figures and middle gun stay clear of the overview's texts.
    const bool weapon_menu = in.selection_menu == 2;
    // Asking for the scores shows them even over the weapon menu; only the overview's own
    // scoreboard gives way.
    if (in.view_score || (in.camera_mode == CAMERA_MODE_OVERVIEW && !weapon_menu))
        e |= HUD_OVERLAY_SCOREBOARD;
    if (in.camera_mode == CAMERA_MODE_FOLLOW)
        e |= HUD_OVERLAY_FOLLOW;
    if (in.camera_mode == CAMERA_MODE_FIRSTPERSON)
        e |= HUD_OVERLAY_PLAYING;
    // The overview has neither chat nor map; every other camera mode has chat and exactly one of
    // the two maps.
    if (in.camera_mode == CAMERA_MODE_OVERVIEW) {
        if (!weapon_menu)
            e |= HUD_OVERLAY_CONTROLS;
    } else
        e |= HUD_OVERLAY_CHAT | (in.view_map ? HUD_OVERLAY_BIGMAP : HUD_OVERLAY_MINIMAP);
    if (in.game_mode == 1)
        e |= HUD_OVERLAY_CAPTURE_BAR;
    return e;
}

// A total below 1 gives 0 instead of a division by zero, and receiving more than announced stays
// at 1.
float hud_overlay_loading_fraction(int received, int total) {
    if (total < 1)
        return 0.0f;
    return static_cast<float>(std::clamp(received, 0, total)) / static_cast<float>(total);
}

// Team 0 goes to column 0 and team 1 to column 2; any other value lands between them in column 1.
int hud_overlay_column(uint8_t team) { return team == 0 ? 0 : team == 1 ? 2 : 1; }

// Entries are gathered in id order and sorted stably, so players 3 and 7 with equal scores keep
// that order from frame to frame.
void hud_overlay_score_columns(const Player* table, int count, HudScoreColumns* out) {
    std::fill(std::begin(out->count), std::end(out->count), 0);
    for (int id = 0; id < count && id < PLAYERS_MAX; id++) {
        if (!table[id].connected)
            continue;
        int c = hud_overlay_column(table[id].team);
        out->entry[c][out->count[c]++] = {static_cast<uint8_t>(id), table[id].score};
    }
    for (int c = 0; c < HUD_OVERLAY_COLUMNS; c++)
        std::stable_sort(out->entry[c], out->entry[c] + out->count[c],
                         [](const HudScoreEntry& a, const HudScoreEntry& b) { return a.score > b.score; });
}

// Mode 0 gives captures and their limit, mode 1 territories owned and their total. On false, a and
// b are left untouched.
bool hud_overlay_team_score(const GameState& gs, int team, int* a, int* b) {
    if (team < 0 || team > 1)
        return false;
    if (gs.mode == 0) {
        *a = gs.ctf.score[team];
        *b = gs.ctf.capture_limit;
        return true;
    }
    if (gs.mode == 1) {
        // The count is capped so that the loop stays within the territory array.
        int n = std::min<int>(gs.tc.territory_count, PACKET_TERRITORY_MAX);
        int owned = 0;
        for (int i = 0; i < n; i++)
            owned += gs.tc.territory[i].team == team;
        *a = owned;
        *b = n;
        return true;
    }
    return false;
}

// With a delay of 5, 0.5 seconds after death gives 5, 4.2 gives 1, exactly 5 gives 0 and later
// gives -1. The negated test also sends a NaN to -1.
int hud_overlay_countdown(float now, float death_time, int delay) {
    float since = now - death_time;
    if (!(since <= static_cast<float>(delay)))
        return -1;
    return delay - static_cast<int>(since);
}

// Meant for repeated calls: a number sounds only when it differs from the last one. From 4 up it
// is remembered but silent; 3 and 2 give EFFECTS_BEEP2, 1 gives EFFECTS_BEEP1.
int hud_overlay_countdown_beep(int n, float death_time) {
    // The last number announced, forgotten at every new death.
    static int last = 255;
    static float last_death = -1.0f;
    if (death_time != last_death) {
        last_death = death_time;
        last = 255;
    }
    if (n == last)
        return -1;
    last = n;
    if (n >= 4)
        return -1;
    return n == 1 ? EFFECTS_BEEP1 : EFFECTS_BEEP2;
}

// Growing keeps the picture centred: at 800 x 600, k = 0.5 gives a height of 900 with its top at
// 750, so its middle stays at 300. The width of 1200 then starts at x = -200.
HudRect hud_overlay_scope(float k, int xres, int yres) {
    float h = static_cast<float>(yres), y = static_cast<float>(yres);
    if (k > 0.0f) {
        h = (1.0f + k) * static_cast<float>(yres);
        y = (k + 2.0f) * static_cast<float>(yres) / 2.0f;
    }
    float w = 1.3333334f * h;
    return {(static_cast<float>(xres) - w) / 2.0f, y, w, h};
}

// Searches row by row and takes the first match; column and row are left untouched when there is
// none.
bool hud_overlay_palette_cell(uint32_t color, int* column, int* row) {
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 8; j++)
            if (texture_block_color(j, i) == color) {
                *column = j;
                *row = i;
                return true;
            }
    return false;
}

// While a line is being typed, channel 0 shows its old lines too; other channels still expire.
bool hud_overlay_chat_visible(int channel, float arrived, float now, int input_mode) {
    if (channel == 0 && input_mode != 0)
        return true;
    return now - arrived < CHAT_SHOW_SECONDS;
}

// Strict on all sides, so a point exactly on the border counts as outside.
bool hud_overlay_minimap_inside(float cx, float cz, float px, float pz) {
    float dx = px - (cx - MINIMAP_BLOCKS / 2), dz = pz - (cz - MINIMAP_BLOCKS / 2);
    return dx > 0.0f && dx < MINIMAP_BLOCKS && dz > 0.0f && dz < MINIMAP_BLOCKS;
}

// Map z grows down the screen while y counts from the bottom, so z is subtracted. With xres 800
// and s = 1, the centre lands at x = 657 + 64 = 721, y = 585 - 64 = 521.
void hud_overlay_minimap_point(float cx, float cz, float px, float pz, bool clamp, int xres, float s, float* x,
                               float* y) {
    float left = cx - MINIMAP_BLOCKS / 2, top = cz - MINIMAP_BLOCKS / 2;
    if (clamp) {
        px = std::clamp(px, left, left + MINIMAP_BLOCKS);
        pz = std::clamp(pz, top, top + MINIMAP_BLOCKS);
    }
    *x = static_cast<float>(xres) - 143.0f * s + (px - left) * s;
    *y = (585.0f - (pz - top)) * s;
}

// One block is one unit here: at xres 800 and s = 1, block (256, 256) lands at (399.5, 300.5).
void hud_overlay_bigmap_point(float px, float pz, int xres, float s, float* x, float* y) {
    *x = (static_cast<float>(xres) - 513.0f * s) / 2.0f + px * s;
    *y = 556.5f * s - pz * s;
}

// Teammates show in any camera mode; the free camera adds both playing teams.
bool hud_overlay_map_candidate(const Player& p, int id, int local_id, uint8_t local_team, int camera_mode, bool big) {
    if (id == local_id || !p.connected || !p.alive || (big && p.team == PLAYER_TEAM_SPECTATOR))
        return false;
    return p.team == local_team || (camera_mode == CAMERA_MODE_FREE && p.team <= 1);
}

// Direction (0, -1), up on the maps, gives about 0; (1, 0) gives about -1.57.
float hud_overlay_marker_angle(float ox, float oz) { return -(std::atan2(oz, ox) + 1.57075f); }

bool hud_overlay_capture(const GameState& gs, float now, float px, float py, float pz, float* fill, uint8_t* owner,
                         uint8_t* capturer) {
    if (gs.mode != 1)
        return false;
    int n = std::min<int>(gs.tc.territory_count, PACKET_TERRITORY_MAX);
    // Tested before the array is read, since the index may lie past the last territory.
    if (gs.progress_territory >= n)
        return false;
    const PacketTerritory& t = gs.tc.territory[gs.progress_territory];
    if (gs.progress_team == t.team)
        return false;
    // Carries the last known progress forward in time: 0.2 at rate 2 after 3 seconds is 0.2 + 2 *
    // 0.05 * 3 = 0.5.
    float p = gs.progress + gs.progress_rate * CAPTURE_RATE_SCALE * (now - gs.progress_start);
    const Vec3f c = packet_position_to_client(t.position); // territories are kept in the wire frame
    float dx = c.x - px, dy = c.y - py, dz = c.z - pz;
    // A full bar is not shown. Written as negated tests so that a NaN also ends here.
    if (!(p < 1.0f) || !(dx * dx + dy * dy + dz * dz < CAPTURE_RANGE_SQ))
        return false;
    *fill = p > 0.0f ? p : 0.0f;
    *owner = t.team;
    *capturer = gs.progress_team;
    return true;
}

bool hud_overlay_target_text(const char* name, int part, char* text, size_t size) {
    if (part < 0 || part > 3)
        return false;
    snprintf(text, size, "%s's %s", name, target_parts[part]);
    return true;
}

// Each channel is scaled and cut to a whole number, 255 to 239; bits above the lowest 24 come out
// zero.
uint32_t hud_overlay_dim(uint32_t color) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= static_cast<uint32_t>(static_cast<float>((color >> shift) & 0xFF) * 0.94f) << shift;
    return out;
}
