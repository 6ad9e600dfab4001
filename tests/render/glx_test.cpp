/*
 * Checks the pure arithmetic of the fixed-function setup, namely how a version string is turned
 * into a mode number and the two fog texture planes evaluated at chosen points.
 */
#include "render/glx.h"

#include <gtest/gtest.h>

namespace {

TEST(Glx, VersionStringChoosesTheMode) {
    struct Case {
        const char* version;
        int buffers;
    };
    const Case cases[] = {
        {"1.5 Mesa 22.3.6", 0},
        {"1.1", 0},
        {"2.1 Mesa", 1},
        {"4.6 (Compatibility Profile) Mesa 22.3.6", 1},
        {"10.0", 1},
        {"", 0},
        {"OpenGL ES 3.2", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(glx_version_from_string(c.version), c.buffers) << (c.version ? c.version : "null");
}

TEST(Glx, FogPlanesCoverTheRenderDistanceAroundTheCamera) {
    float s[4], t[4];
    glx_fog_planes(128, 300, 100, s, t);
    auto at = [](const float p[4], float x, float y, float z) { return p[0] * x + p[1] * y + p[2] * z + p[3]; };
    // The expected values fit t = (x - 300) / 256 + 0.5 and s = (z - 100) / 256 + 0.5, so x = 428
    // gives 1 and z = -28 gives 0.
    EXPECT_FLOAT_EQ(at(t, 300, 40, 100), 0.5F); // the camera sits at the centre
    EXPECT_FLOAT_EQ(at(s, 300, 40, 100), 0.5F);
    EXPECT_FLOAT_EQ(at(t, 300 + 128, 0, 0), 1.0F); // the edge at the render distance
    EXPECT_FLOAT_EQ(at(s, 0, 63, 100 - 128), 0.0F);
    EXPECT_FLOAT_EQ(at(t, 300, 0, 100), at(t, 300, 63, 100)); // height plays no part
}

} // namespace
