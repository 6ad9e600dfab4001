/*
 * Checks box resizing, ray hits and overlap with solid voxels. The first two need only a box,
 * while the terrain test places voxels through the map fixture and queries the map's view.
 */
#include "sim/aabb.h"

#include "../game/map_fixture.h"

namespace {

TEST(AabbTest, SizeAndCentreKeepExtents) {
    AABB box = {1, 2, 3, 0, 0, 0};
    // The minimum corner stays and the maximum is set to minimum plus size: 1 + 2, 2 + 4, 3 + 6.
    // Centring then keeps those sizes, so x runs from 10 - 1 to 10 + 1.
    aabb_set_size(&box, 2, 4, 6);
    EXPECT_EQ(box.max_x, 3.0f);
    EXPECT_EQ(box.max_y, 6.0f);
    EXPECT_EQ(box.max_z, 9.0f);
    aabb_set_center(&box, 10, 10, 10);
    EXPECT_EQ(box.min_x, 9.0f);
    EXPECT_EQ(box.max_x, 11.0f);
    EXPECT_EQ(box.min_y, 8.0f);
    EXPECT_EQ(box.max_y, 12.0f);
    EXPECT_EQ(box.min_z, 7.0f);
    EXPECT_EQ(box.max_z, 13.0f);
}

TEST(AabbTest, RayCases) {
    const AABB box = {0, 0, 0, 1, 1, 1};
    struct Case {
        const char* what;
        Ray ray;
        bool hit;
    } cases[] = {
        {"starts inside", {0.5f, 0.5f, 0.5f, 1, 0, 0}, true},
        {"in front", {-2, 0.5f, 0.5f, 1, 0, 0}, true},
        {"pointing away", {-2, 0.5f, 0.5f, -1, 0, 0}, false},
        {"behind the origin", {3, 0.5f, 0.5f, 1, 0, 0}, false},
        {"parallel outside the slab", {-2, 1.5f, 0.5f, 1, 0, 0}, false},
        {"parallel inside the slab", {0.5f, -3, 0.5f, 0, 2, 0}, true},
        {"diagonal through", {-1, -1, -1, 1, 1, 1}, true},
        {"diagonal past", {-1, 2, -1, 1, 0.1f, 1}, false},
        {"unnormalised", {0.5f, 0.5f, -10, 0, 0, 0.01f}, true},
    };
    // A ray is an origin and a direction of any length: the unnormalised one enters the box only
    // after 1000 steps of 0.01. Boxes behind the origin do not count.
    for (const Case& c : cases)
        EXPECT_EQ(aabb_intersection_ray(&box, &c.ray), c.hit) << c.what;
}

// GoogleTest does not let TEST and TEST_F share a suite name, so the terrain cases need one of
// their own.
class AabbTerrainTest : public MapTest {};

TEST_F(AabbTerrainTest, TerrainCases) {
    solid(10, 5, 10);
    solid(0, 0, 0);
    struct Case {
        const char* what;
        AABB box;
        int min_height;
        bool hit;
    } cases[] = {
        {"overlapping", {10.2f, 5.2f, 10.2f, 10.8f, 5.8f, 10.8f}, 0, true},
        {"face on the voxel's face", {11.0f, 5.2f, 10.2f, 11.5f, 5.8f, 10.8f}, 0, true},
        {"just apart", {11.01f, 5.2f, 10.2f, 11.5f, 5.8f, 10.8f}, 0, false},
        {"below the lowest height", {10.2f, 5.2f, 10.2f, 10.8f, 5.8f, 10.8f}, 6, false},
        {"bottom layer tested from 0", {0.2f, 0.2f, 0.2f, 0.5f, 0.5f, 0.5f}, 0, true},
        {"outside the map is air", {-3, 2, -3, -1.5f, 3, -1.5f}, 0, false},
        {"far outside", {600, 100, 600, 601, 101, 601}, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(aabb_intersection_terrain(map_store_view(), &c.box, c.min_height), c.hit) << c.what;
}

} // namespace
