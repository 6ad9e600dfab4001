// The small-map entry of the VXL decoder (tests and fuzzing use it): the same
// checks and the same decode as a whole map, over the first columns only.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/rand.h"
#include "world/map.h"
#include "world/map_vxl.h"

namespace {

// n columns of one colour voxel at wire height 40, each x its own blue.
std::vector<uint8_t> columns_of(size_t n) {
    std::vector<uint8_t> out;
    for (size_t c = 0; c < n; c++) {
        const uint8_t column[8] = {0, 40, 40, 0, static_cast<uint8_t>(c), 0x20, 0x10, 0};
        out.insert(out.end(), column, column + 8);
    }
    return out;
}

} // namespace

TEST(MapVxlColumns, FirstColumnsDecodeAsInAWholeMap) {
    map_init();
    map_locks_init();
    const size_t whole = static_cast<size_t>(map_size_x) * map_size_z;
    ms_seed = 1;
    ASSERT_TRUE(map_vxl_load(columns_of(whole), map_colors));
    // Column 600 is (88, 1): a small map of 640 columns reaches it too.
    std::vector<uint32_t> expected(64);
    for (int y = 0; y < 64; y++)
        expected[static_cast<size_t>(y)] = map_colors[map_index(88, y, 1)];
    const uint32_t after = map_colors[map_index(200, 10, 1)];

    memset(map_colors, 0xFF, sizeof(uint32_t) * whole * map_size_y);
    ms_seed = 1;
    ASSERT_TRUE(map_vxl_load_columns(columns_of(640), 640, map_colors));
    for (int y = 0; y < 64; y++)
        EXPECT_EQ(map_colors[map_index(88, y, 1)], expected[static_cast<size_t>(y)]) << y;
    EXPECT_EQ(map_colors[map_index(88, 63 - 40, 1)], 0x2010u | 88u << 16);
    // Column 640 onwards is untouched; the generator is where 640 columns leave it.
    EXPECT_EQ(map_colors[map_index(128, 10, 1)], MAP_EMPTY);
    EXPECT_NE(after, MAP_EMPTY);
    EXPECT_NE(ms_seed, 1u);

    // The count must be a multiple of 64 within the map; the data must hold the columns.
    for (size_t bad : {static_cast<size_t>(0), static_cast<size_t>(63), static_cast<size_t>(65), whole + 64})
        EXPECT_FALSE(map_vxl_load_columns(columns_of(64), bad, map_colors)) << bad;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(map_vxl_load_columns(columns_of(100), 128, map_colors));
    EXPECT_NE(
        testing::internal::GetCapturedStdout().find("Map refused: span header past the end of the data (column x 100"),
        std::string::npos);
}
