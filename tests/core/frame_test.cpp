#include "core/frame.h"

#include <gtest/gtest.h>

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
