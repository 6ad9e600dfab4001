/*
 * Checks how a requested window size is cut to the display and to a fixed maximum, each side on
 * its own, with the other settings passed through.
 */
#include "render/window.h"

#include <gtest/gtest.h>

TEST(Window, SizeIsCutToTheLargestDisplayAndTheMaximum) {
    const struct {
        int xres, yres, display_w, display_h, w, h;
    } cases[] = {
        {800, 600, 1920, 1080, 800, 600},                             // fits
        {16384, 16384, 1920, 1080, 1920, 1080},                       // cut to the display
        {2560, 600, 1920, 1200, 1920, 600},                           // one side only
        {16384, 16384, 0, 0, WINDOW_SIZE_MAX, WINDOW_SIZE_MAX},       // no display known
        {16384, 9000, 15360, 8640, WINDOW_SIZE_MAX, WINDOW_SIZE_MAX}, // a display beyond the maximum
    };
    for (const auto& c : cases) {
        // A display of 0 x 0 sets no bound. The last case needs WINDOW_SIZE_MAX to be no more than
        // 8640, the display's height.
        const WindowMode m = window_fit(WindowMode{c.xres, c.yres, 1, 4, 1}, c.display_w, c.display_h);
        EXPECT_EQ(m.xres, c.w) << c.xres << " x " << c.yres;
        EXPECT_EQ(m.yres, c.h) << c.xres << " x " << c.yres;
        EXPECT_EQ(m.fullscreen, 1);
        EXPECT_EQ(m.multisamples, 4);
    }
}
