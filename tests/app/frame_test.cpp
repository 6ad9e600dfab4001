#include "app/frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Frames per second the loop is held to, by vsync, screen and display refresh.
TEST(FrameCap, StillScreensAreHeldToTheDisplayWhateverVsyncSays) {
    struct Case {
        int vsync;
        bool still;
        int refresh;
        int cap;
    };
    const Case cases[] = {
        {0, false, 60, 0},                          // in game: uncapped
        {1, false, 60, 0},                          // the swap waits, no sleep
        {60, false, 60, 60},                        // the cap of the setting
        {250, false, 60, 250}, {0, true, 60, 60},   // browser, settings, controls, loading
        {1, true, 60, 60},     {250, true, 60, 60}, // never above 60 on a still screen
        {30, true, 60, 30},                         // a lower setting still applies
        {0, true, 144, 60},                         // a fast display gets no more
        {0, true, 50, 50},                          // a slow one sets the pace
        {0, true, 0, 60},                           // unknown refresh
        {0, true, -1, 60},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frame_cap(c.vsync, c.still, c.refresh), c.cap)
            << "vsync " << c.vsync << " still " << c.still << " refresh " << c.refresh;
}

} // namespace

namespace {

// A still screen is drawn when its picture changes by itself or something woke it;
// in between the loop waits for events, never longer than one poll period.
TEST(FrameDue, StillScreensDrawOnlyWhenTheirPictureCanHaveChanged) {
    constexpr double INF = std::numeric_limits<double>::infinity();
    struct Case {
        double now, due;
        bool woken;
        bool draw;
        double wait;
    };
    const Case cases[] = {
        {10.0, 10.0, false, true, 0.0},              // due right now
        {10.0, 9.0, false, true, 0.0},               // overdue
        {10.0, 10.01, false, false, 0.01},           // the next drift pixel, sooner than a poll
        {10.0, 10.5, false, false, FRAME_IDLE_POLL}, // far off: poll meanwhile
        {10.0, INF, false, false, FRAME_IDLE_POLL},  // never changes by itself
        {10.0, 10.5, true, true, FRAME_IDLE_POLL},   // a key, a click, an expose
        {10.0, std::nan(""), false, true, 0.0},      // no usable time: draw
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frame_due(c.now, c.due, c.woken), c.draw) << c.now << " " << c.due << " " << c.woken;
        if (!c.woken) {
            EXPECT_NEAR(frame_wait(c.now, c.due), c.wait, 1e-9) << c.now << " " << c.due;
        }
    }
}

} // namespace
