/*
 * Checks the replay controls: the clock text, the mapping from a cursor position on the seek bar
 * to a time, and the keys that seek and change speed. The first two are tested with plain values,
 * while the keys act on the global replay, which the test resets before and after use.
 */
#include "ui/hud_replay.h"

#include <gtest/gtest.h>

#include <string>

#include "net/replay.h"

namespace {

// Parts of a second are dropped, not rounded, and negative times read as zero. Hours appear only
// once needed, and the minutes then get two digits: 3725 s is 1:02:05.
TEST(HudReplay, ClockAndBarMapTimesBothWays) {
    const struct {
        double seconds;
        const char* text;
    } clocks[] = {{0, "0:00"}, {59.99, "0:59"}, {61, "1:01"}, {1800, "30:00"}, {3725, "1:02:05"}, {-3, "0:00"}};
    for (const auto& c : clocks) {
        char out[16];
        hud_replay_clock(c.seconds, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.seconds;
    }
    const HudReplayBar bar = hud_replay_bar(1.0f, 800.0f);
    EXPECT_DOUBLE_EQ(hud_replay_bar_time(bar, bar.left, 600.0), 0.0);
    EXPECT_DOUBLE_EQ(hud_replay_bar_time(bar, bar.left + bar.width / 2, 600.0), 300.0);
    EXPECT_DOUBLE_EQ(hud_replay_bar_time(bar, 0.0, 600.0), 0.0) << "left of the bar: the start";
    EXPECT_DOUBLE_EQ(hud_replay_bar_time(bar, 5000.0, 600.0), 600.0) << "right of it: the end";
    EXPECT_DOUBLE_EQ(hud_replay_bar_time(bar, 400.0, 0.0), 0.0) << "an empty file";
}

// The steps build on each other: each row starts from the time and speed the row before left, so
// their order matters. Speed is an index into REPLAY_SPEEDS, and a fresh Replay starts at 2.
TEST(HudReplay, KeysSeekAndChangeSpeedWithinTheFile) {
    replay = Replay{};
    replay.active = true;
    replay.demo.length = 100.0f;
    replay.time = 50.0;
    constexpr int PRESS = 1, REPEAT = 2, RELEASE = 0;
    const struct {
        int key, action;
        double time;
        int speed;
    } steps[] = {
        {262, PRESS, 55, 2},   // Right: 5 s on
        {262, REPEAT, 60, 2},  // held: again
        {262, RELEASE, 60, 2}, // the release does nothing more
        {263, PRESS, 55, 2},   // Left
        {265, PRESS, 85, 2},   // Up: 30 s
        {266, PRESS, 100, 2},  // Page Up: past the end stops there
        {264, PRESS, 70, 2},   // Down
        {268, PRESS, 0, 2},    // Home
        {263, PRESS, 0, 2},    // Left at the start stays
        {269, PRESS, 100, 2},  // End
        {93, PRESS, 100, 3},   // ]: faster
        {61, PRESS, 100, 4},   // =
        {93, PRESS, 100, 5},   // 8x
        {93, PRESS, 100, 5},   // no faster than 8x
        {91, PRESS, 100, 4},   // [
        {45, PRESS, 100, 3},   // -
    };
    for (const auto& s : steps) {
        // The release of a replay key is claimed too, although it changes nothing.
        EXPECT_TRUE(hud_replay_keyboard(s.action, s.key)) << s.key;
        EXPECT_DOUBLE_EQ(replay.time, s.time) << s.key;
        EXPECT_EQ(replay.speed, s.speed) << s.key;
    }
    EXPECT_FALSE(hud_replay_keyboard(PRESS, 87)) << "W flies the camera";
    // Nine steps down from index 3 are more than the table has, so this also proves the stop at
    // the slowest speed.
    for (int i = 0; i < 9; i++)
        replay_speed_step(-1);
    EXPECT_EQ(REPLAY_SPEEDS[replay.speed], 0.25f);
    replay = Replay{};
    EXPECT_FALSE(hud_replay_keyboard(PRESS, 262)) << "no replay: the key is the game's";
}

} // namespace
