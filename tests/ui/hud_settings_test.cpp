/*
 * These tests drive the settings and controls screens without a window, through the calls that
 * step, type, click and press keys, and then read the shared globals. hud_settings_init copies
 * settings into settings_tmp, the rows edit that copy, and settings_edit points to the row being
 * typed into while its text sits in chat[0][0]. Because init discards the copy's changes and any
 * open edit, the table tests call it after each case to start from the same values. The controls
 * screen works in two steps: a click puts a binding in controls_selected, and the next key event
 * rebinds it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "game/chat.h"
#include "ui/config.h"
#include "ui/hud.h"
#include "ui/hud_controls.h"
#include "ui/hud_settings.h"

namespace {

// The default rows and bindings at 800 x 600 (scale 1, x0 = 100), inside a
// private folder because rebinding a key writes config.ini.
class Screens : public testing::Test {
protected:
    // The order matters: the working directory changes before any test can write config.ini, and
    // the 800 x 600 size is set before hud_settings_init, which takes its working copy from
    // settings.
    void SetUp() override {
        std::string tmpl = testing::TempDir() + "sw_screens_XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs the writable string, and
        // folder is taken only afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        folder = tmpl;
        // The old directory is saved before the change so that TearDown can return to it.
        ASSERT_EQ(getcwd(previous, sizeof previous), previous);
        ASSERT_EQ(chdir(folder.c_str()), 0);
        config_defaults(&settings);
        config_reload_from("missing.ini");
        settings.xres = 800;
        settings.yres = 600;
        hud_settings_init();
        // The edit line and the selected binding are globals, so whatever an earlier test left
        // there is cleared here.
        chat[0][0][0] = 0;
        controls_selected = nullptr;
    }
    // config.ini is removed by its relative name while the folder is still current. rmdir deletes
    // only an empty folder, so it comes last. A test that wrote no file is fine, because the
    // result of remove is ignored.
    void TearDown() override {
        std::remove("config.ini");
        ASSERT_EQ(chdir(previous), 0);
        rmdir(folder.c_str());
    }
    std::string folder;
    char previous[4096];
};

// Finds a row by its exact label. An unknown label records a test failure and gives null, so
// callers that dereference the result must pass a label that exists.
SettingDescriptor* row(const char* label) {
    for (int i = 0; i < list_size(&config_settings); i++) {
        auto* d = static_cast<SettingDescriptor*>(list_get(&config_settings, i));
        if (std::strcmp(d->label, label) == 0)
            return d;
    }
    ADD_FAILURE() << "no row " << label;
    return nullptr;
}

// Window y (from the bottom) of row i's centre.
double row_y(const char* label) {
    // The first row is centred at y 450 and each later one lies 40 lower, so the row at index 2 is
    // at 450 - 80 = 370.
    for (int i = 0; i < list_size(&config_settings); i++)
        if (static_cast<SettingDescriptor*>(list_get(&config_settings, i)) == row(label))
            return 450 - 40 * i;
    return -1;
}

// Looks up a key binding by its displayed name, with the same failure and null result as row() for
// an unknown name.
KeyBinding* binding(const char* display) {
    for (int i = 0; i < list_size(&config_keys); i++) {
        auto* b = static_cast<KeyBinding*>(list_get(&config_keys, i));
        if (std::strcmp(b->display, display) == 0)
            return b;
    }
    ADD_FAILURE() << "no binding " << display;
    return nullptr;
}

// A step goes to the next suggested value in its direction, even from a value between two of them:
// a width of 900 goes up to 1024 or down to 854. At the ends it stays put, and a width of 100,
// already below the list, is not pulled up by a step down.
TEST_F(Screens, IntegerStepsFollowTheSuggestedValuesWithinBounds) {
    struct Case {
        const char* label;
        int start, direction, expected;
    } cases[] = {
        {"Game width", 800, 1, 854},  {"Game width", 800, -1, 640},  {"Game width", 900, 1, 1024},
        {"Game width", 900, -1, 854}, {"Game width", 2560, 1, 2560}, {"Game width", 2560, -1, 1920},
        {"Game width", 100, -1, 100}, {"V-Sync", 0, -1, 0},          {"V-Sync", 0, 1, 1},
        {"V-Sync", 240, 1, 240},      {"Volume", 10, 1, 10},         {"Volume", 0, -1, 0},
        {"Volume", 5, 1, 6},          {"Volume", 5, -1, 4},          {"Multisamples", 16, 1, 16},
        {"Multisamples", 4, -1, 2},   {"Multisamples", 0, 1, 1},
    };
    for (const Case& c : cases) {
        SettingDescriptor* d = row(c.label);
        Settings before = settings_tmp;
        // This field is a single byte. Writing it through an int32_t pointer, as for the other
        // rows, would overwrite the three bytes after it.
        if (d->value == &settings_tmp.multisamples)
            settings_tmp.multisamples = static_cast<uint8_t>(c.start);
        else
            *static_cast<int32_t*>(d->value) = c.start;
        hud_settings_step(d, c.direction);
        EXPECT_EQ(hud_settings_int(d), c.expected) << c.label << " " << c.start << " " << c.direction;
        // The 8-bit field is written alone: its neighbours keep their values.
        EXPECT_EQ(settings_tmp.yres, c.label == std::string("Game height") ? c.expected : before.yres);
        EXPECT_EQ(settings_tmp.fullscreen, before.fullscreen);
        // Restores all rows from settings, so a width stepped in one case does not reach the next.
        hud_settings_init();
    }
}

// The sensitivity is radians per pixel: steps of 0.0005 around the default 0.002.
TEST_F(Screens, RealStepsByAQuarterOfTheDefaultAndNeverBelowZero) {
    SettingDescriptor* d = row("Mouse sensitivity");
    char text[32];
    hud_settings_format(d, text, sizeof text);
    EXPECT_STREQ(text, "0.0020"); // the default 0.002
    hud_settings_step(d, 1);
    EXPECT_FLOAT_EQ(settings_tmp.mouse_sensitivity, 0.0025f);
    hud_settings_format(d, text, sizeof text);
    EXPECT_STREQ(text, "0.0025");
    // From 0.0025 five steps of 0.0005 reach zero, and the sixth checks that the value stops there
    // instead of turning negative.
    for (int i = 0; i < 6; i++)
        hud_settings_step(d, -1);
    EXPECT_EQ(settings_tmp.mouse_sensitivity, 0.0f);
    // As a float, INT_MAX becomes 2147483648, where neighbouring floats lie more than 100 apart. A
    // step of 0.0005 therefore has to leave it unchanged.
    settings_tmp.mouse_sensitivity = static_cast<float>(INT_MAX);
    hud_settings_step(d, 1);
    EXPECT_EQ(settings_tmp.mouse_sensitivity, static_cast<float>(INT_MAX));
}

// Text that is not a plain number is refused and the old value stays: "72O" ends in a letter, and
// signs, exponents and spaces are refused too. A well-formed number out of range is accepted and
// brought to the nearest limit, so 99999 for the volume stores 10.
TEST_F(Screens, TypedLinesAreStoredOnlyWhenTheyFitTheRowType) {
    struct Case {
        const char* label;
        const char* line;
        bool stored;
        double expected; // the value afterwards
    } cases[] = {
        {"Game height", "abc", false, 600},
        {"Game height", "72O", false, 600},
        {"Game height", "-5", false, 600},
        {"Game height", "", false, 600},
        {"Game height", "1080", true, 1080},
        {"Game height", "99999999999999", true, CONFIG_RES_MAX},
        {"Game height", "100", true, CONFIG_RES_MIN},
        {"Volume", "99999", true, 10},
        {"Volume", "007", true, 7},
        {"Multisamples", "300", true, 16},
        {"Mouse sensitivity", "1.5", true, 1.5},
        {"Mouse sensitivity", ".25", true, 0.25},
        {"Mouse sensitivity", "2.", true, 2},
        {"Mouse sensitivity", "1.2.3", false, 0.002},
        {"Mouse sensitivity", "-1", false, 0.002},
        {"Mouse sensitivity", "1e3", false, 0.002},
        {"Mouse sensitivity", ".", false, 0.002},
        {"Mouse sensitivity", " 1", false, 0.002},
    };
    for (const Case& c : cases) {
        SettingDescriptor* d = row(c.label);
        EXPECT_EQ(hud_settings_commit(d, c.line), c.stored) << c.label << " '" << c.line << "'";
        double v = hud_settings_int(d);
        // The fraction would be lost in an int, so float rows are read directly from their field.
        if (d->type == CONFIG_TYPE_FLOAT)
            v = *static_cast<float*>(d->value);
        EXPECT_NEAR(v, c.expected, 1e-6) << c.label << " '" << c.line << "'";
        hud_settings_init();
    }
}

// The protocol's name field holds 16 characters: all of them are kept.
TEST_F(Screens, TypedNameKeepsItsFirstSixteenCharacters) {
    // Filling the whole array leaves no terminator in it, so the string comparison below holds
    // only if the commit writes its own.
    std::memset(settings_tmp.name, 'x', sizeof settings_tmp.name);
    EXPECT_TRUE(hud_settings_commit(row("Name"), "ABCDEFGHIJKLMNOPQRST"));
    EXPECT_STREQ(settings_tmp.name, "ABCDEFGHIJKLMNOP");
    // Unlike a number row, the name accepts an empty line and becomes empty.
    EXPECT_TRUE(hud_settings_commit(row("Name"), ""));
    EXPECT_STREQ(settings_tmp.name, "");
}

TEST_F(Screens, ClickedValueIsEditedAndCommittedByTheNextClick) {
    SettingDescriptor* sens = row("Mouse sensitivity");
    double y = row_y("Mouse sensitivity");
    // 340 is x0 + 240, the centre of the value column. The click opens the edit by copying the
    // value as text into chat[0][0].
    hud_settings_click_rows(340, y);
    ASSERT_EQ(settings_edit, sens);
    // The line holds the exact value, not the rounded "0.0020" on show, and an
    // untouched line stores nothing: 0.002 stays.
    EXPECT_STREQ(chat[0][0], "0.002");
    hud_settings_end_edit();
    EXPECT_EQ(settings_edit, nullptr);
    EXPECT_FLOAT_EQ(settings_tmp.mouse_sensitivity, 0.002f);

    hud_settings_click_rows(340 + 33, y);
    ASSERT_EQ(settings_edit, sens);
    // Backspace acts on release and repeat, not on the press.
    hud_settings_keyboard(CONFIG_ACTION_CHAT_ERASE, 1, 0, 259);
    EXPECT_STREQ(chat[0][0], "0.002");
    // Key state 0 is a release and 2 a repeat. Each removes one character, so "0.002" becomes
    // "0.00" and then "0.0", and the appended 5 makes it "0.05".
    hud_settings_keyboard(CONFIG_ACTION_CHAT_ERASE, 0, 0, 259);
    hud_settings_keyboard(CONFIG_ACTION_CHAT_ERASE, 2, 0, 259);
    EXPECT_STREQ(chat[0][0], "0.0");
    std::strcat(chat[0][0], "5");
    hud_settings_end_edit();
    EXPECT_FLOAT_EQ(settings_tmp.mouse_sensitivity, 0.05f);

    // Typed text equal to the rounded display is stored as typed.
    hud_settings_click_rows(340, y);
    std::strcpy(chat[0][0], "0.00");
    hud_settings_end_edit();
    EXPECT_EQ(settings_tmp.mouse_sensitivity, 0.0f);

    // A number line holds at most 12 characters; a name at most 16.
    hud_settings_click_rows(340, row_y("Game height"));
    std::strcpy(chat[0][0], "000000000001080");
    hud_settings_end_edit();
    EXPECT_EQ(settings_tmp.yres, CONFIG_RES_MIN); // "000000000001", raised to the smallest window
    hud_settings_click_rows(340, row_y("Name"));
    std::strcpy(chat[0][0], "ABCDEFGHIJKLMNOPQRST");
    hud_settings_end_edit();
    EXPECT_STREQ(settings_tmp.name, "ABCDEFGHIJKLMNOP");

    // Without an edited row Backspace leaves the line alone.
    std::strcpy(chat[0][0], "abc");
    hud_settings_keyboard(CONFIG_ACTION_CHAT_ERASE, 0, 0, 259);
    EXPECT_STREQ(chat[0][0], "abc");
}

// Each area includes its left edge and excludes its right one: the check box takes -16 to 15 and
// the name box -66 to 149. On a number row the centre opens the edit, while the arrows on both
// sides step the value without opening it.
TEST_F(Screens, ClickAreasOfValuesCheckBoxesAndArrows) {
    struct Case {
        const char* label;
        double dx; // from the value centre x0 + 240
        bool edits;
        int fullscreen, width;
    } cases[] = {
        // The name's whole text box, x0 + 174 to x0 + 390, takes the click.
        {"Name", 33, true, 0, 800},         {"Name", -66, true, 0, 800},        {"Name", 149, true, 0, 800},
        {"Name", -67, false, 0, 800},       {"Name", 150, false, 0, 800},       {"Fullscreen", 15, false, 1, 800},
        {"Fullscreen", -16, false, 1, 800}, {"Fullscreen", 16, false, 0, 800},  {"Fullscreen", 30, false, 0, 800},
        {"Game width", 50, false, 0, 854},  {"Game width", 34, false, 0, 854},  {"Game width", 66, false, 0, 800},
        {"Game width", -50, false, 0, 640}, {"Game width", -67, false, 0, 800}, {"Game width", 0, true, 0, 800},
    };
    for (const Case& c : cases) {
        hud_settings_click_rows(340 + c.dx, row_y(c.label));
        EXPECT_EQ(settings_edit == row(c.label), c.edits) << c.label << " " << c.dx;
        EXPECT_EQ(settings_tmp.fullscreen, c.fullscreen) << c.label << " " << c.dx;
        EXPECT_EQ(settings_tmp.xres, c.width) << c.label << " " << c.dx;
        // Closes the edit and restores width and check box, since the next case expects the values
        // of a fresh screen.
        hud_settings_init();
    }
    // Vertically a row reaches 16 pixels around its centre.
    hud_settings_click_rows(340, row_y("Fullscreen") + 16);
    hud_settings_click_rows(340, row_y("Fullscreen") - 17);
    EXPECT_EQ(settings_tmp.fullscreen, 0);
    // The lower edge at -16 belongs to the row, while the upper one at +16 does not.
    hud_settings_click_rows(340, row_y("Fullscreen") - 16);
    EXPECT_EQ(settings_tmp.fullscreen, 1);
}

// The step changes settings_tmp alone, so entering again brings back the 1024 held in settings.
TEST_F(Screens, EnteringTheScreenDropsUnappliedEdits) {
    settings.xres = 1024;
    hud_settings_init();
    hud_settings_step(row("Game width"), 1);
    EXPECT_EQ(settings_tmp.xres, 1280);
    hud_settings_init();
    EXPECT_EQ(settings_tmp.xres, 1024);
    EXPECT_EQ(settings_edit, nullptr);
}

// The numbers are GLFW key codes. A code without a name gives "?", including -1, GLFW's unknown
// key, and 100000, which lies far above its largest code, so the lookup has to cope with any int.
TEST_F(Screens, KeyNames) {
    struct Case {
        int key;
        const char* name;
    } cases[] = {
        {32, "Space"}, {256, "Esc"},    {257, "Return"}, {258, "Tab"},    {259, "Backspace"}, {262, "Right"},
        {263, "Left"}, {264, "Down"},   {265, "Up"},     {290, "F1"},     {299, "F10"},       {301, "F12"},
        {302, "?"},    {340, "LShift"}, {341, "LCtrl"},  {344, "RShift"}, {345, "RCtrl"},     {260, "?"},
        {261, "?"},    {268, "?"},      {269, "?"},      {266, "?"},      {267, "?"},         {335, "?"},
        {342, "?"},    {346, "?"},      {-1, "?"},       {100000, "?"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(window_key_name(c.key), c.name) << c.key;
}

TEST_F(Screens, KeyBoxSelectsAndTheNextKeyEventRebinds) {
    // Forward: column 0, row 0, box x 210 ... 290, y 438 ... 466 from the bottom; rows
    // are 31 apart, 13 to a column: Gun ends the first, Score is the second's
    // second, Hide HUD and Aim are in the third.
    struct Case {
        double x, y;
        const char* selected; // null: none
    } cases[] = {
        {210, 438, "Forward"},  {289, 465, "Forward"}, {209, 450, nullptr}, {290, 450, nullptr},
        {250, 466, nullptr},    {250, 437, nullptr},   {450, 420, "Score"}, {250, 70, "Gun"},
        {610, 200, "Hide HUD"}, {610, 189, nullptr},   {610, 140, "Aim"},   {100, 450, nullptr},
    };
    for (const Case& c : cases) {
        // Cleared before each click so that a miss shows up as null and not as the box chosen by
        // the case before.
        controls_selected = nullptr;
        hud_controls_click_boxes(c.x, c.y);
        EXPECT_EQ(controls_selected, c.selected ? binding(c.selected) : nullptr) << c.x << " " << c.y;
    }

    hud_controls_click_boxes(250, 450);
    ASSERT_EQ(controls_selected, binding("Forward"));
    hud_controls_keyboard(0, 0, 0, -1); // GLFW's unknown key: still waiting
    EXPECT_EQ(controls_selected, binding("Forward"));
    // While a binding waits, the key itself counts and not its current action: Escape, passed here
    // as the quit action, is bound to Forward.
    hud_controls_keyboard(CONFIG_ACTION_QUIT_GAME, 0, 0, 256); // a release binds as well
    EXPECT_EQ(controls_selected, nullptr);
    EXPECT_EQ(binding("Forward")->key, 256);
    // The lookup from key to action must follow the changed binding, or the screen would show a
    // key that the game does not obey.
    EXPECT_EQ(config_key_translate(256, 0), CONFIG_ACTION_MOVE_FORWARD);
    // Nothing selected: keys change nothing.
    hud_controls_keyboard(0, 1, 0, 81);
    EXPECT_EQ(binding("Forward")->key, 256);
}

} // namespace
