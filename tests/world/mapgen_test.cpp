#include "mapgen.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/rand.h"
#include "world/map.h"
#include "world/map_vxl.h"

namespace {

constexpr size_t VOXELS = static_cast<size_t>(map_size_x) * map_size_y * map_size_z;

void map_ready() {
    map_init();
    map_locks_init();
}

} // namespace

TEST(Mapgen, SameSeedSameMapOtherSeedOtherMap) {
    const std::vector<uint32_t> a = mapgen_generate(1), b = mapgen_generate(1), c = mapgen_generate(2);
    ASSERT_EQ(a.size(), VOXELS);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    // Every column stands on the water layer, and the map has open ground and caves.
    size_t solid = 0;
    for (int z = 0; z < map_size_z; z++)
        for (int x = 0; x < map_size_x; x++)
            ASSERT_NE(a[map_index(x, 0, z)], MAP_EMPTY);
    for (uint32_t v : a)
        solid += v != MAP_EMPTY;
    EXPECT_GT(solid, VOXELS / 8);
    EXPECT_LT(solid, VOXELS / 2);
}

TEST(Mapgen, EncodeDecodeRoundTrip) {
    map_ready();
    for (uint32_t seed : {1u, 7u}) {
        const std::vector<uint32_t> map = mapgen_generate(seed);
        std::vector<uint8_t> vxl;
        ASSERT_TRUE(mapgen_vxl_encode(map.data(), vxl));
        ASSERT_TRUE(map_vxl_load(vxl, map_colors));
        // Solidity everywhere, colours wherever a face shows; hidden voxels become dirt.
        size_t wrong_solid = 0, wrong_colour = 0;
        for (int y = 0; y < map_size_y; y++)
            for (int z = 0; z < map_size_z; z++)
                for (int x = 0; x < map_size_x; x++) {
                    const size_t i = map_index(x, y, z);
                    wrong_solid += (map[i] == MAP_EMPTY) != (map_colors[i] == MAP_EMPTY);
                    if (map[i] != MAP_EMPTY && mapgen_exposed(map.data(), x, y, z))
                        wrong_colour += map[i] != map_colors[i];
                }
        EXPECT_EQ(wrong_solid, 0u) << "seed " << seed;
        EXPECT_EQ(wrong_colour, 0u) << "seed " << seed;
        std::vector<uint8_t> again;
        ASSERT_TRUE(mapgen_vxl_encode(map_colors, again));
        EXPECT_TRUE(again == vxl) << "seed " << seed;
    }
}

// Spans with an empty top run (E = S - 1), as some editors write them, decode to the
// same map as the usual form.
TEST(Mapgen, EmptyTopRunFormDecodesToTheSameMap) {
    map_ready();
    const std::vector<uint32_t> map = mapgen_generate(5);
    std::vector<uint8_t> usual, empty_top;
    ASSERT_TRUE(mapgen_vxl_encode(map.data(), usual));
    ASSERT_TRUE(mapgen_vxl_encode(map.data(), empty_top, true));
    EXPECT_EQ(usual.size(), empty_top.size()); // the same colours, only moved to the bottom run
    // Count the spans of the new form: a header whose E is S - 1.
    size_t pos = 0, empty = 0;
    for (size_t column = 0; column < static_cast<size_t>(map_size_x) * map_size_z; column++)
        for (;;) {
            const int n = empty_top[pos], s = empty_top[pos + 1], e = empty_top[pos + 2];
            empty += e + 1 == s;
            if (n == 0) {
                pos += 4u * (e - s + 2);
                break;
            }
            pos += 4u * n;
        }
    EXPECT_GT(empty, 1000u);
    ms_seed = 1;
    ASSERT_TRUE(map_vxl_load(usual, map_colors));
    const std::vector<uint32_t> a(map_colors, map_colors + VOXELS);
    ms_seed = 1;
    ASSERT_TRUE(map_vxl_load(empty_top, map_colors));
    EXPECT_TRUE(std::equal(a.begin(), a.end(), map_colors));
}

TEST(Mapgen, EncoderRefusesColumnsOpenAtTheBottom) {
    std::vector<uint32_t> map = mapgen_generate(3);
    map[map_index(10, 0, 20)] = MAP_EMPTY;
    std::vector<uint8_t> vxl{1, 2, 3};
    EXPECT_FALSE(mapgen_vxl_encode(map.data(), vxl));
    EXPECT_TRUE(vxl.empty());
}
