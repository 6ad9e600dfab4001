#include "world/map.h"
#include "world/map_vxl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "base/rand.h"
#include "mapgen.h"

namespace {

void map_ready() {
    map_init();
    map_locks_init();
}

void map_clear() {
    map_ready();
    memset(map_colors, 0xFF, sizeof(uint32_t) * map_size_x * map_size_y * map_size_z);
}

uint64_t map_checksum() {
    uint64_t h = 1469598103934665603ull;
    const size_t n = static_cast<size_t>(map_size_x) * map_size_y * map_size_z;
    for (size_t i = 0; i < n; i++)
        h = (h ^ map_colors[i]) * 1099511628211ull;
    return h;
}

// A whole VXL stream in which every column is one solid voxel at the bottom, with the
// given bytes in place of the listed columns.
std::vector<uint8_t> vxl_with_columns(const std::vector<std::pair<size_t, std::vector<uint8_t>>>& columns) {
    std::vector<uint8_t> out;
    const uint8_t plain[8] = {0, 63, 63, 0, 0x30, 0x20, 0x10, 0xFF};
    for (size_t c = 0; c < static_cast<size_t>(map_size_x) * map_size_z; c++) {
        auto it = std::find_if(columns.begin(), columns.end(), [c](const auto& e) { return e.first == c; });
        if (it != columns.end())
            out.insert(out.end(), it->second.begin(), it->second.end());
        else
            out.insert(out.end(), plain, plain + 8);
    }
    return out;
}

std::vector<uint8_t> vxl_with_column(size_t column, const std::vector<uint8_t>& bytes) {
    return vxl_with_columns({{column, bytes}});
}

// The dirt colour of map column (x, z) at wire height h for the draw n.
uint32_t dirt(int x, int z, int h, int n) {
    const uint32_t a = map_dirt_colors[h / 8], b = map_dirt_colors[h / 8 + 1];
    auto ch = [&](int shift) {
        const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        return ca + (cb - ca) * (h % 8) / 8;
    };
    const int r = ch(16) + n + 4 * std::abs(x % 8 - 4);
    const int g = ch(8) + n + 4 * std::abs(z % 8 - 4);
    const int bl = ch(0) + n + 4 * std::abs(h % 8 - 4);
    return static_cast<uint32_t>(r | g << 8 | bl << 16);
}

} // namespace

// The store tells whoever installed the hook about each voxel it writes, and only those.
std::vector<std::array<int, 3>> hook_calls;

TEST(Map, SetWritesInsideAndCallsTheHook) {
    map_clear();
    map_set_hook = [](int x, int y, int z) { hook_calls.push_back({x, y, z}); };
    hook_calls.clear();
    map_colors[map_index(0, 0, 0)] = 0x123456;
    const int outside[][3] = {{-1, 0, 0}, {0, 64, 0}, {0, 0, 512}, {512, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    for (const auto& c : outside) {
        EXPECT_EQ(map_get(c[0], c[1], c[2]), MAP_EMPTY) << c[0] << "," << c[1] << "," << c[2];
        map_set(c[0], c[1], c[2], 0x00FF00);
    }
    EXPECT_TRUE(hook_calls.empty());
    map_set(16, 10, 5, 0x0000FF);
    EXPECT_EQ(map_get(16, 10, 5), 0x0000FFu);
    EXPECT_EQ(hook_calls, (std::vector<std::array<int, 3>>{{16, 10, 5}}));
    EXPECT_EQ(map_get(0, 0, 0), 0x123456u);
    map_set_hook = nullptr;
}

TEST(Map, SunblockLooksUpTheDiagonalTowardsMinusZ) {
    map_clear();
    EXPECT_FLOAT_EQ(map_sunblock(100, 10, 100), 1.0f);
    map_colors[map_index(100, 11, 99)] = 0x808080; // first diagonal voxel, weight 18
    EXPECT_FLOAT_EQ(map_sunblock(100, 10, 100), 109 * 0.007874016f);
    map_colors[map_index(100, 10, 100)] = 0x808080; // straight above does not shade
    EXPECT_FLOAT_EQ(map_sunblock(100, 9, 100), 1.0f);
    for (int k = 1; k <= 9; k++)
        map_colors[map_index(100, 10 + k, 100 - k)] = 0x808080;
    EXPECT_FLOAT_EQ(map_sunblock(100, 10, 100), 37 * 0.007874016f);
    // The tenth voxel is beyond the reach; the top of the map ends the walk.
    map_colors[map_index(200, 63, 190)] = 0x808080;
    EXPECT_FLOAT_EQ(map_sunblock(200, 53, 200), 1.0f);
    EXPECT_FLOAT_EQ(map_sunblock(200, 63, 200), 1.0f);
    EXPECT_FLOAT_EQ(map_sunblock(200, 64, 200), 1.0f);
    // No wrap-around at z = 0.
    map_colors[map_index(300, 11, 511)] = 0x808080;
    EXPECT_FLOAT_EQ(map_sunblock(300, 10, 0), 1.0f);
}

TEST(Map, CubeLineWalksFaceConnectedVoxels) {
    struct Case {
        int a[3], b[3];
        int count;
    };
    const Case cases[] = {
        {{0, 0, 0}, {3, 1, 0}, 5},
        {{5, 5, 5}, {5, 5, 5}, 1},
        {{10, 10, 10}, {110, 10, 10}, 64},
        {{100, 200, 30}, {90, 195, 40}, 26},
        {{20, 20, 60}, {25, 17, 40}, 29},
        {{0, 0, 0}, {-5, 0, 0}, 1},  // leaves the map at once
        {{3, 3, 62}, {3, 3, 70}, 2}, // stops at the bottom of the map (wire z 63)
        // Ends far outside, as a hostile packet may give them: the walk still heads for them.
        {{0, 0, 0}, {1 << 22, 1, 0}, 64},
        {{0, 0, 0}, {0x7FFFFFFF, -0x7FFFFFFF - 1, 0}, 1},
        {{0x7FFFFFFF, 5, 5}, {-0x7FFFFFFF - 1, 5, 5}, 1},
    };
    for (const Case& c : cases) {
        Point pts[64];
        const int n = map_cube_line(c.a[0], c.a[1], c.a[2], c.b[0], c.b[1], c.b[2], pts);
        EXPECT_EQ(n, c.count) << c.b[0] << "," << c.b[1] << "," << c.b[2];
        EXPECT_EQ(map_cube_line(c.a[0], c.a[1], c.a[2], c.b[0], c.b[1], c.b[2], nullptr), n);
        EXPECT_EQ(pts[0].x, c.a[0]);
        EXPECT_EQ(pts[0].y, c.a[1]);
        EXPECT_EQ(pts[0].z, c.a[2]);
        for (int i = 1; i < n; i++) {
            const int d = std::abs(pts[i].x - pts[i - 1].x) + std::abs(pts[i].y - pts[i - 1].y) +
                          std::abs(pts[i].z - pts[i - 1].z);
            EXPECT_EQ(d, 1) << "step " << i;
        }
        // Every point lies in the box spanned by the two ends.
        for (int i = 0; i < n; i++) {
            const int p[3] = {pts[i].x, pts[i].y, pts[i].z};
            for (int a = 0; a < 3; a++)
                EXPECT_TRUE(std::min(c.a[a], c.b[a]) <= p[a] && p[a] <= std::max(c.a[a], c.b[a]))
                    << "point " << i << " axis " << a << " to " << c.b[0] << "," << c.b[1] << "," << c.b[2];
        }
        long long span = 0;
        for (int a = 0; a < 3; a++)
            span += std::llabs(static_cast<long long>(c.b[a]) - c.a[a]);
        if (span + 1 == c.count) {
            EXPECT_EQ(pts[n - 1].x, c.b[0]);
            EXPECT_EQ(pts[n - 1].y, c.b[1]);
            EXPECT_EQ(pts[n - 1].z, c.b[2]);
        }
    }
}

TEST(MapVxl, SpansEmptyColourAndDirtFill) {
    map_clear();
    // Column (x 3, wire y 0): span 1 tops 5 ... 6 with a bottom run of two ending at the
    // next span's A = 20; span 2 (last) tops 25 ... 26.
    const std::vector<uint8_t> column = {
        5, 5, 6, 0, // N = 5: 2 top + 2 bottom colours
        1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0, 0, 25, 26, 20, 13, 14, 15, 0, 16, 17, 18, 0,
    };
    ms_seed = 1;
    ASSERT_TRUE(map_vxl_load(vxl_with_column(3, column), map_colors));
    const uint32_t seed_after = ms_seed;

    ms_seed = 1;
    for (int i = 0; i < 3 * 64; i++)
        ms_rand();
    int draw[64];
    for (int h = 0; h < 64; h++)
        draw[h] = ms_rand() % 8;
    auto at = [](int h) { return map_get(3, 63 - h, 0); };
    for (int h = 0; h < 64; h++) {
        uint32_t want;
        if (h < 5 || (h >= 20 && h < 25))
            want = MAP_EMPTY;
        else if (h == 5)
            want = 0x010203;
        else if (h == 6)
            want = 0x040506;
        else if (h == 18)
            want = 0x070809;
        else if (h == 19)
            want = 0x0A0B0C;
        else if (h == 25)
            want = 0x0D0E0F;
        else if (h == 26)
            want = 0x101112;
        else
            want = dirt(3, 0, h, draw[h]);
        EXPECT_EQ(at(h), want) << "wire height " << h;
    }
    // The neighbour column: air down to its one voxel, dirt never shows above it.
    EXPECT_EQ(map_get(4, 1, 0), MAP_EMPTY);
    EXPECT_EQ(map_get(4, 0, 0), 0x302010u);
    // Every column drew 64 values, in order.
    uint32_t seed = 1;
    for (size_t i = 0; i < static_cast<size_t>(64) * 512 * 512; i++)
        seed = seed * 214013u + 2531011u;
    EXPECT_EQ(seed_after, seed);
}

TEST(MapVxl, OneVoxelColumnLeavesDirtBelow) {
    map_clear();
    ms_seed = 1;
    const std::vector<uint8_t> column = {0, 10, 10, 0, 0x11, 0x22, 0x33, 0x44};
    ASSERT_TRUE(map_vxl_load(vxl_with_column(0, column), map_colors));
    ms_seed = 1;
    for (int h = 0; h < 64; h++) {
        const int n = ms_rand() % 8;
        const uint32_t got = map_get(0, 63 - h, 0);
        if (h < 10)
            EXPECT_EQ(got, MAP_EMPTY) << h;
        else if (h == 10)
            EXPECT_EQ(got, 0x112233u);
        else
            EXPECT_EQ(got, dirt(0, 0, h, n)) << h;
    }
}

TEST(MapVxl, MalformedStreamsAreRefusedAndChangeNothing) {
    map_clear();
    ms_seed = 1;
    const std::vector<uint8_t> good = vxl_with_column(7, {0, 10, 10, 0, 1, 2, 3, 0});
    ASSERT_TRUE(map_vxl_load(good, map_colors));
    const uint64_t loaded = map_checksum();

    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"header cut", std::vector<uint8_t>(good.begin(), good.end() - 6)},
        {"top starts two below its end", vxl_with_column(7, {0, 12, 10, 0, 1, 2, 3, 0})},
        {"top below the column", vxl_with_column(7, {0, 64, 64, 0, 1, 2, 3, 0, 4, 5, 6, 0})},
        {"span shorter than its colours",
         vxl_with_column(7, {1, 10, 11, 0, 1, 2, 3, 0, 4, 5, 6, 0, 0, 20, 20, 12, 0, 0, 0, 0})},
        {"bottom run above the top",
         vxl_with_column(7, {4, 10, 10, 0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 20, 20, 12, 0, 0, 0, 0})},
        {"next air above the span", vxl_with_column(7, {2, 10, 10, 0, 1, 2, 3, 0, 0, 9, 9, 8, 0, 0, 0, 0})},
        {"span past the end", std::vector<uint8_t>{200, 0, 0, 0, 1, 2, 3, 4}},
        {"column never ends", {}},
    };
    for (int k = 0; k < 21; k++) // spans with a colour each, then the data ends
        cases.back().data.insert(cases.back().data.end(),
                                 {2, uint8_t(3 * k + 1), uint8_t(3 * k + 1), uint8_t(3 * k), 1, 2, 3, 0});
    for (const Case& c : cases) {
        const uint32_t seed = ms_seed;
        EXPECT_FALSE(map_vxl_load(c.data, map_colors)) << c.name;
        EXPECT_EQ(ms_seed, seed) << c.name;
    }
    EXPECT_EQ(map_checksum(), loaded);
}

// What map editors write: spans with an empty top run (E = S - 1), a column that is all
// air (one last span with S = 64) and padding after the last column.
TEST(MapVxl, EmptyTopRunsAllAirColumnsAndPaddingLoad) {
    map_clear();
    // Column 3: span 1 has no top colour (S 5, E 4) and one bottom colour ending at the
    // next A = 20; span 2 (last) has no top colour either (S 25, E 24).
    // Column 4 is all air: one last span starting at the bottom of the column.
    std::vector<uint8_t> data = vxl_with_columns({{3, {2, 5, 4, 0, 1, 2, 3, 0, 0, 25, 24, 20}}, {4, {0, 64, 63, 0}}});
    data.insert(data.end(), {0, 0, 0, 0, 0, 0, 0});
    ms_seed = 1;
    testing::internal::CaptureStdout();
    const bool loaded = map_vxl_load(data, map_colors);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Map: 7 bytes after the last column ignored\n");
    ASSERT_TRUE(loaded);

    ms_seed = 1;
    for (int i = 0; i < 3 * 64; i++)
        ms_rand();
    for (int h = 0; h < 64; h++) {
        const int n = ms_rand() % 8;
        uint32_t want;
        if (h < 5 || (h >= 20 && h < 25))
            want = MAP_EMPTY;
        else if (h == 19)
            want = 0x010203;
        else
            want = dirt(3, 0, h, n);
        EXPECT_EQ(map_get(3, 63 - h, 0), want) << "wire height " << h;
    }
    for (int y = 0; y < 64; y++)
        EXPECT_EQ(map_get(4, y, 0), MAP_EMPTY) << y;
    EXPECT_EQ(map_get(5, 0, 0), 0x302010u);
}

namespace {

// The decoder as described, one voxel at a time, into out (indexed like map_colors).
void reference_decode(const std::vector<uint8_t>& d, std::vector<uint32_t>& out) {
    out.assign(static_cast<size_t>(map_size_x) * map_size_y * map_size_z, 0);
    size_t pos = 0;
    for (int z = 0; z < 512; z++) {
        for (int x = 0; x < 512; x++) {
            auto at = [&](int h) -> uint32_t& { return out[map_index(x, 63 - h, z)]; };
            for (int h = 0; h < 64; h++)
                at(h) = dirt(x, z, h, ms_rand() % 8);
            auto color = [&](size_t o) { return uint32_t(d[o + 2] | d[o + 1] << 8 | d[o] << 16); };
            int h = 0;
            for (;;) {
                const int n = d[pos], s = d[pos + 1], e = d[pos + 2];
                for (int k = h; k < s; k++)
                    at(k) = MAP_EMPTY;
                for (int k = s; k <= e; k++)
                    at(k) = color(pos + 4 + 4 * size_t(k - s));
                if (n == 0) {
                    pos += 4 * size_t(e - s + 2);
                    break;
                }
                const int top = e - s + 1, bottom = n - 1 - top;
                const size_t colors = pos + 4 + 4 * size_t(top);
                pos += 4 * size_t(n);
                const int a = d[pos + 3];
                for (int k = 0; k < bottom; k++)
                    at(a - bottom + k) = color(colors + 4 * size_t(k));
                h = a;
            }
        }
    }
}

} // namespace

// The fast decoder writes exactly what the plain one does, draws included, on a whole
// generated map over a store that held another.
TEST(MapVxl, GeneratedMapDecodesLikeTheReference) {
    map_ready();
    std::vector<uint8_t> vxl;
    mapgen_vxl_encode(mapgen_generate(4).data(), vxl);
    std::vector<uint32_t> want;
    ms_seed = 77;
    reference_decode(vxl, want);
    const uint32_t seed_after = ms_seed;
    memset(map_colors, 0x5A, sizeof(uint32_t) * want.size());
    ms_seed = 77;
    ASSERT_TRUE(map_vxl_load(vxl, map_colors));
    EXPECT_EQ(ms_seed, seed_after);
    size_t wrong = 0, first = 0;
    for (size_t i = 0; i < want.size(); i++)
        if (map_colors[i] != want[i] && wrong++ == 0)
            first = i;
    EXPECT_EQ(wrong, 0u) << "first at index " << first;
}

TEST(MapDamage, HitsAddUpPerVoxelWithinTenSeconds) {
    map_damaged_voxels = {};
    EXPECT_EQ(map_damage_at(5, 6, 7, 40, 100.0f), 40);
    EXPECT_EQ(map_damage_at(5, 6, 7, 40, 101.0f), 80);
    EXPECT_EQ(map_damage_at(5, 6, 7, 40, 102.0f), 100);
    EXPECT_EQ(map_damage_at(5, 6, 7, 25, 113.0f), 25); // 11 s later: a fresh mark
    EXPECT_EQ(map_damage_at(5, 6, 8, 10, 113.5f), 10); // another voxel, its own slot
    EXPECT_EQ(map_damage_at(5, 6, 7, 10, 114.0f), 35);
}

TEST(MapDamage, NinthVoxelReusesSlotZero) {
    map_damaged_voxels = {};
    for (int i = 0; i < MAP_DAMAGE_SLOTS; i++)
        EXPECT_EQ(map_damage_at(i, 1, 1, 20, 50.0f + i * 0.1f), 20);
    for (int i = 0; i < MAP_DAMAGE_SLOTS; i++)
        EXPECT_EQ(map_damaged_voxels[i].x, i);
    EXPECT_EQ(map_damage_at(100, 1, 1, 30, 51.0f), 30);
    EXPECT_EQ(map_damaged_voxels[0].x, 100);
    EXPECT_EQ(map_damaged_voxels[0].damage, 30);
    // A slot that has expired is taken before slot 0.
    map_damaged_voxels[3].time = 30.0f;
    EXPECT_EQ(map_damage_at(200, 1, 1, 5, 51.5f), 5);
    EXPECT_EQ(map_damaged_voxels[3].x, 200);
    // Early in the run (clock below 10 s) unused slots are still free.
    map_damaged_voxels = {};
    map_damage_at(1, 1, 1, 10, 0.5f);
    map_damage_at(2, 1, 1, 10, 0.6f);
    EXPECT_EQ(map_damaged_voxels[0].x, 1);
    EXPECT_EQ(map_damaged_voxels[1].x, 2);
}
