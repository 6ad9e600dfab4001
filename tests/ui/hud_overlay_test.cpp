/*
 * Checks the arithmetic and the choices behind the in-game HUD by calling its functions with plain
 * values and comparing the flags, numbers, rectangles and texts they give back. Most tests walk a
 * table of cases and print the case's inputs when one fails. Player tables and game states are
 * built inside each test, so no test depends on another or on a running game. Results that come
 * back through pointers are often preset to impossible values, so that a function which returns
 * true without writing them is noticed.
 */
#include "ui/hud_overlay.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/camera.h"
#include "net/read.h"
#include "render/texture.h"

namespace {

// Part of each expected mask below except where the map is loading or hide_hud is set; those two
// states drop these bits as well.
constexpr uint32_t ALWAYS = HUD_OVERLAY_TARGET | HUD_OVERLAY_POPUP;

// The whole mask is compared, so an element that shows up uninvited fails a case just as a missing
// one does.
TEST(HudOverlay, ElementsFollowTheScreenState) {
    struct Case {
        // The rows fill this struct by position: a member added or moved in HudOverlayInputs
        // shifts the numbers to other meanings and may still compile.
        HudOverlayInputs in;
        uint32_t expected;
    } cases[] = {
        // The transfer screen hides everything but the fps lines, whatever hide_hud says.
        {{1, 0, 1, 1, 0, CAMERA_MODE_OVERVIEW, 0, 1}, HUD_OVERLAY_LOADING | HUD_OVERLAY_FPS},
        {{1, 1, 0, 0, 0, CAMERA_MODE_FIRSTPERSON, 0, 1}, HUD_OVERLAY_LOADING | HUD_OVERLAY_FPS},
        {{1, 0, 0, 0, 0, CAMERA_MODE_FIRSTPERSON, 0, 0}, HUD_OVERLAY_LOADING},
        // hide_hud hides everything, fps included.
        {{0, 1, 1, 1, 1, CAMERA_MODE_FIRSTPERSON, 1, 1}, 0},
        // Overview: the scoreboard and the controls help always, no chat and no map.
        {{0, 0, 1, 0, 1, CAMERA_MODE_OVERVIEW, 0, 0},
         ALWAYS | HUD_OVERLAY_TEAM_MENU | HUD_OVERLAY_SCOREBOARD | HUD_OVERLAY_CONTROLS},
        // The weapon menu of the overview: no scoreboard and no help over its guns and figures.
        {{0, 0, 2, 0, 0, CAMERA_MODE_OVERVIEW, 0, 0}, ALWAYS | HUD_OVERLAY_WEAPON_MENU},
        {{0, 0, 2, 1, 0, CAMERA_MODE_OVERVIEW, 0, 0}, ALWAYS | HUD_OVERLAY_WEAPON_MENU | HUD_OVERLAY_SCOREBOARD},
        // Playing: the scoreboard only while view_score is held; the map toggle picks the big map.
        {{0, 0, 0, 0, 0, CAMERA_MODE_FIRSTPERSON, 0, 0},
         ALWAYS | HUD_OVERLAY_PLAYING | HUD_OVERLAY_CHAT | HUD_OVERLAY_MINIMAP},
        {{0, 0, 2, 1, 1, CAMERA_MODE_FIRSTPERSON, 0, 1},
         ALWAYS | HUD_OVERLAY_WEAPON_MENU | HUD_OVERLAY_SCOREBOARD | HUD_OVERLAY_PLAYING | HUD_OVERLAY_CHAT |
             HUD_OVERLAY_BIGMAP | HUD_OVERLAY_FPS},
        // Territories add the capture bar; an unknown mode does not; show_fps counts only as 1.
        {{0, 0, 0, 0, 0, CAMERA_MODE_FREE, 1, 2},
         ALWAYS | HUD_OVERLAY_CHAT | HUD_OVERLAY_MINIMAP | HUD_OVERLAY_CAPTURE_BAR},
        {{0, 0, 0, 0, 0, CAMERA_MODE_FOLLOW, 7, 0},
         ALWAYS | HUD_OVERLAY_FOLLOW | HUD_OVERLAY_CHAT | HUD_OVERLAY_MINIMAP},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hud_overlay_elements(c.in), c.expected)
            << "loading " << c.in.map_loading << " hide " << c.in.hide_hud << " camera " << c.in.camera_mode;
}

// A total of zero or less gives 0 whatever was received, so there is no division by it. Otherwise
// the quotient is held within 0 to 1: 4096 of 1024 would be 4 and gives 1, and -8 of 1024 gives 0.
TEST(HudOverlay, LoadingFractionStaysInsideTheBar) {
    struct Case {
        int received, total;
        float fraction;
    } cases[] = {
        {0, 0, 0.0f}, {500, 0, 0.0f}, {10, -3, 0.0f}, {512, 1024, 0.5f}, {4096, 1024, 1.0f}, {-8, 1024, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(hud_overlay_loading_fraction(c.received, c.total), c.fraction) << c.received << "/" << c.total;
}

// Column 0 takes team 0, column 2 takes team 1 and column 1 takes any other team number. Within a
// column the higher score comes first, and equal scores keep the order of the ids: 3 and 9 both
// have 5 points, so 3 is listed before 9.
TEST(HudOverlay, ScoreboardColumnsSortConnectedPlayersByScore) {
    static Player table[PLAYERS_MAX];
    // A static table keeps its contents between runs of the test in one process, so connected
    // flags are cleared before the seats are filled in.
    for (Player& p : table)
        p = {};
    struct Seat {
        int id;
        uint8_t team;
        int32_t score;
        uint8_t connected;
    } seats[] = {
        {3, 0, 5, 1},   {7, 0, 9, 1},   {9, 0, 5, 1},  {4, 1, 2, 1},
        {250, 1, 8, 1}, {1, 255, 0, 1}, {2, 6, 40, 1}, // spectators and stray teams share the middle
        {5, 0, 99, 0},                                 // not connected: not listed
    };
    for (const Seat& s : seats) {
        table[s.id].team = s.team;
        table[s.id].score = s.score;
        table[s.id].connected = s.connected;
    }
    static HudScoreColumns columns;
    hud_overlay_score_columns(table, PLAYERS_MAX, &columns);
    const std::vector<int> expected[3] = {{7, 3, 9}, {2, 1}, {250, 4}};
    for (int c = 0; c < HUD_OVERLAY_COLUMNS; c++) {
        std::vector<int> ids;
        for (int r = 0; r < columns.count[c]; r++)
            ids.push_back(columns.entry[c][r].id);
        EXPECT_EQ(ids, expected[c]) << "column " << c;
    }
    // An entry carries the score along with the id; player 7 leads the first column with 9.
    EXPECT_EQ(columns.entry[0][0].score, 9);
}

// The first result is the team's own score and the second the number to reach. Mode 0 takes both
// from the ctf part, the limit being shared by the teams; mode 1 counts the territories the team
// owns against all there are.
TEST(HudOverlay, TeamScoresByMode) {
    GameState gs = {};
    gs.mode = 0;
    gs.ctf.score[0] = 3;
    gs.ctf.score[1] = 7;
    gs.ctf.capture_limit = 10;
    int a = -1, b = -1;
    ASSERT_TRUE(hud_overlay_team_score(gs, 1, &a, &b));
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 10);

    gs.mode = 1;
    gs.tc.territory_count = 5;
    // Team 0 owns one of the five and team 1 three. The one marked 255 counts for neither but
    // stays in the total of 5.
    const uint8_t owners[5] = {0, 1, 1, 255, 1};
    for (int i = 0; i < 5; i++)
        gs.tc.territory[i].team = owners[i];
    ASSERT_TRUE(hud_overlay_team_score(gs, 0, &a, &b));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 5);
    ASSERT_TRUE(hud_overlay_team_score(gs, 1, &a, &b));
    EXPECT_EQ(a, 3);

    // A mode with no known scoring returns false, so the caller must check the result before it
    // uses the two numbers.
    gs.mode = 2;
    EXPECT_FALSE(hud_overlay_team_score(gs, 0, &a, &b));
}

// The time left is rounded up: 1.2 s into a wait of 5 leaves 3.8 and shows 4. Exactly at the end
// it shows 0, and after it -1, which lets a caller tell a finished countdown from its last moment.
TEST(HudOverlay, RespawnCountdownRunsDownToZero) {
    struct Case {
        float since;
        int shown;
    } cases[] = {{0.0f, 5}, {0.5f, 5}, {1.2f, 4}, {3.99f, 2}, {4.9f, 1}, {5.0f, 0}, {5.1f, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(hud_overlay_countdown(100.0f + c.since, 100.0f, 5), c.shown) << c.since;
}

// The scope keeps a 4:3 shape, centred on the screen, with y as its upper edge counted from the
// bottom. The kick is added to the height as a fraction: 1080 * 1.25 = 1350, the width becomes
// 1800, and the upper edge lies at 540 + 675 = 1215, above the window.
TEST(HudOverlay, ScopeFillsTheHeightAndGrowsAfterAShot) {
    HudRect still = hud_overlay_scope(0.0f, 800, 600);
    EXPECT_FLOAT_EQ(still.h, 600.0f);
    EXPECT_FLOAT_EQ(still.y, 600.0f);
    EXPECT_FLOAT_EQ(still.w, 800.0f);
    EXPECT_FLOAT_EQ(still.x, 0.0f);
    HudRect kick = hud_overlay_scope(0.25f, 1920, 1080);
    EXPECT_FLOAT_EQ(kick.h, 1350.0f);
    EXPECT_FLOAT_EQ(kick.y, 1215.0f);
    EXPECT_FLOAT_EQ(kick.x, (1920.0f - 1800.0f) / 2.0f);
}

TEST(HudOverlay, MinimapScalesWithTheWindowHeight) {
    struct Case {
        int xres;
        float s;
        float px, pz;
        bool clamp;
        float x, y;
    } cases[] = {
        // The camera sits in the middle of the 128-block window.
        {800, 1.0f, 200.0f, 300.0f, false, 800 - 143 + 64, 585 - 64},
        {1600, 2.0f, 200.0f, 300.0f, false, 1600 - 286 + 128, (585 - 64) * 2},
        {800, 1.0f, 150.0f, 250.0f, false, 800 - 143 + 14, 585 - 14},
        // Far objectives stick to the edge of the window.
        {800, 1.0f, 0.0f, 511.0f, true, 800 - 143, 585 - 128},
    };
    for (const Case& c : cases) {
        float x, y;
        // The camera's x and z come first, then the point's. A point at x 150 is 50 blocks left of
        // the camera at 200, so 64 - 50 = 14 blocks into the window. The screen's y grows upwards,
        // so a larger z is drawn lower.
        hud_overlay_minimap_point(200.0f, 300.0f, c.px, c.pz, c.clamp, c.xres, c.s, &x, &y);
        EXPECT_FLOAT_EQ(x, c.x) << c.px << "," << c.pz << " s " << c.s;
        EXPECT_FLOAT_EQ(y, c.y) << c.px << "," << c.pz << " s " << c.s;
    }
    // Strictly inside: the window's own edges are out.
    EXPECT_TRUE(hud_overlay_minimap_inside(200.0f, 300.0f, 136.5f, 363.5f));
    // Half the window is 64 blocks: 200 - 136 is exactly 64 and already outside, while 63.5 above
    // still counts as inside.
    EXPECT_FALSE(hud_overlay_minimap_inside(200.0f, 300.0f, 136.0f, 300.0f));
    EXPECT_FALSE(hud_overlay_minimap_inside(200.0f, 300.0f, 200.0f, 364.0f));

    float x, y;
    hud_overlay_bigmap_point(512.0f, 512.0f, 800, 1.0f, &x, &y);
    EXPECT_FLOAT_EQ(x, 143.5f + 512.0f);
    EXPECT_FLOAT_EQ(y, 556.5f - 512.0f);
    // The 513 units of the big map's width are scaled first and then centred, so the left edge
    // here is (1920 - 923.4) / 2 = 498.3. The vertical origin scales along with it.
    hud_overlay_bigmap_point(0.0f, 0.0f, 1920, 1.8f, &x, &y);
    EXPECT_FLOAT_EQ(x, (1920.0f - 513.0f * 1.8f) / 2.0f);
    EXPECT_FLOAT_EQ(y, 556.5f * 1.8f);
}

// Outside free flight a player is a candidate only if his team equals the local one, which is how
// spectators see each other. In free flight the local team does not matter: teams 0 and 1 are
// shown and 255 is not.
TEST(HudOverlay, MapMarkersShowTeamMatesAndEveryoneInFreeFlight) {
    Player p = {};
    p.connected = 1;
    p.alive = 1;
    struct Case {
        uint8_t team, local_team;
        int camera;
        bool big, shown;
    } cases[] = {
        {0, 0, CAMERA_MODE_FIRSTPERSON, false, true},
        {1, 0, CAMERA_MODE_FIRSTPERSON, false, false},
        {1, 0, CAMERA_MODE_FREE, true, true},
        // A spectator sees teams 0 and 1 only in free flight, else only spectators.
        {0, 255, CAMERA_MODE_FOLLOW, false, false},
        {1, 255, CAMERA_MODE_FREE, false, true},
        {255, 255, CAMERA_MODE_FOLLOW, false, true},
        {255, 255, CAMERA_MODE_FREE, true, false},
    };
    for (const Case& c : cases) {
        p.team = c.team;
        EXPECT_EQ(hud_overlay_map_candidate(p, 3, 0, c.local_team, c.camera, c.big), c.shown)
            << int(c.team) << " seen by " << int(c.local_team) << " camera " << c.camera;
    }
    // Same team and camera as the first case, so only the id, now equal to the local player's, can
    // turn the marker off.
    p.team = 0;
    EXPECT_FALSE(hud_overlay_map_candidate(p, 0, 0, 0, CAMERA_MODE_FIRSTPERSON, false)); // the local one
    p.alive = 0;
    EXPECT_FALSE(hud_overlay_map_candidate(p, 3, 0, 0, CAMERA_MODE_FIRSTPERSON, false));
}

// The fill is worked out from the last report: progress plus a twentieth of the rate for each
// second since progress_start. At 13 s that is 0.2 + 3 * 0.1 = 0.5; at 18 s it reaches 1.0 and the
// bar is gone. The player must also be less than 20 blocks away, height included.
TEST(HudOverlay, CaptureBarNearATerritoryBeingTaken) {
    GameState gs = {};
    gs.mode = 1;
    gs.tc.territory_count = 2;
    // The position is in the server's order: 200 is the client's z, and the last number is the
    // height.
    gs.tc.territory[1] = {{100.0f, 200.0f, 43.0f}, 0}; // client height 20
    gs.progress_territory = 1;
    gs.progress_team = 1;
    gs.progress = 0.2f;
    gs.progress_rate = 2.0f; // 0.1 per second
    gs.progress_start = 10.0f;
    struct Case {
        float now, px, py, pz;
        bool shown;
        float fill;
    } cases[] = {
        {13.0f, 105.0f, 20.0f, 195.0f, true, 0.5f},
        {13.0f, 119.9f, 20.0f, 200.0f, true, 0.5f},
        {13.0f, 100.0f, 40.0f, 200.0f, false, 0.0f}, // 20 blocks above
        {18.0f, 100.0f, 20.0f, 200.0f, false, 0.0f}, // taken
    };
    for (const Case& c : cases) {
        float fill = -1.0f;
        uint8_t owner = 9, capturer = 9;
        EXPECT_EQ(hud_overlay_capture(gs, c.now, c.px, c.py, c.pz, &fill, &owner, &capturer), c.shown) << c.now;
        if (c.shown) {
            EXPECT_NEAR(fill, c.fill, 1e-5f);
            EXPECT_EQ(owner, 0);
            EXPECT_EQ(capturer, 1);
        }
    }
    float fill;
    uint8_t owner, capturer;
    // The rate now takes off 0.5 per second, so 3 s later the sum is 0.2 - 1.5 = -1.3. The bar is
    // still shown, with its fill held at 0.
    gs.progress_rate = -10.0f; // falling below zero draws an empty bar
    ASSERT_TRUE(hud_overlay_capture(gs, 13.0f, 100.0f, 20.0f, 200.0f, &fill, &owner, &capturer));
    EXPECT_EQ(fill, 0.0f);
    gs.progress_team = 0; // the owner itself: no bar
    EXPECT_FALSE(hud_overlay_capture(gs, 13.0f, 100.0f, 20.0f, 200.0f, &fill, &owner, &capturer));
    gs.progress_team = 1;
    // With two territories the valid indexes are 0 and 1. The index comes from the game state, so
    // it has to be checked against the count before the array is read.
    gs.progress_territory = 2; // past the territories
    EXPECT_FALSE(hud_overlay_capture(gs, 13.0f, 100.0f, 20.0f, 200.0f, &fill, &owner, &capturer));
    // The index is put back first, so that the mode alone is the reason for the refusal.
    gs.progress_territory = 1;
    gs.mode = 0;
    EXPECT_FALSE(hud_overlay_capture(gs, 13.0f, 100.0f, 20.0f, 200.0f, &fill, &owner, &capturer));
}

// The limit itself is out: an age of 9.9 s shows and 10.0 does not. Either input mode, 1 or 2,
// keeps old lines of channel 0 on screen.
TEST(HudOverlay, ChatLinesFadeAfterTenSecondsUnlessTyping) {
    struct Case {
        int channel;
        float age;
        int input;
        bool shown;
    } cases[] = {
        {0, 9.9f, 0, true},  {0, 10.0f, 0, false}, {0, 50.0f, 1, true},
        {0, 50.0f, 2, true}, {1, 9.0f, 1, true},   {1, 10.5f, 1, false}, // the kill feed fades while typing too
    };
    for (const Case& c : cases)
        EXPECT_EQ(hud_overlay_chat_visible(c.channel, 100.0f, 100.0f + c.age, c.input), c.shown)
            << c.channel << " " << c.age << " " << c.input;
}

TEST(HudOverlay, PaletteCellAndTexts) {
    int column = -1, row = -1;
    ASSERT_TRUE(hud_overlay_palette_cell(texture_block_color(3, 5), &column, &row));
    // Several cells may share one colour, so the colours are compared and not the cells. The next
    // check holds the search to row order: the match found lies at (3, 5) or before it.
    EXPECT_EQ(texture_block_color(column, row), texture_block_color(3, 5));
    EXPECT_TRUE(row < 5 || (row == 5 && column <= 3));

    char text[64] = "untouched";
    // Parts other than 0 to 3 return false and leave the buffer as it was.
    EXPECT_FALSE(hud_overlay_target_text("Ann", -1, text, sizeof text));
    EXPECT_FALSE(hud_overlay_target_text("Ann", 4, text, sizeof text));
    EXPECT_STREQ(text, "untouched");
    const char* parts[4] = {"Ann's torso", "Ann's head", "Ann's arms", "Ann's legs"};
    for (int part = 0; part < 4; part++) {
        ASSERT_TRUE(hud_overlay_target_text("Ann", part, text, sizeof text));
        EXPECT_STREQ(text, parts[part]);
    }
    // Room for 7 characters and the closing zero. A cut text still returns true.
    char small[8];
    ASSERT_TRUE(hud_overlay_target_text("Bartholomew", 1, small, sizeof small));
    EXPECT_STREQ(small, "Barthol"); // cut, still terminated

    // Each colour channel is reduced to 15/16, rounded down: 255 becomes 239 and 128 becomes 120.
    EXPECT_EQ(hud_overlay_dim(0x00FF8000), (239u << 16) | (120u << 8));
    EXPECT_EQ(hud_overlay_dim(0), 0u);
}

} // namespace
