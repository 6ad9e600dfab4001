#include "world/map_physics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/event.h"

namespace {

constexpr uint32_t STONE = 0x00646464u; // 100, 100, 100

void put(int x, int y, int z, uint32_t c = STONE) { map_colors[map_index(x, y, z)] = c; }
// Both corners are included, so 21..39 by 8..9 by 20..21 gives 19 * 2 * 2 = 76 voxels. Passing
// MAP_EMPTY as the colour carves a hole into what was placed before.
void box(int x0, int y0, int z0, int x1, int y1, int z1, uint32_t c = STONE) {
    for (int x = x0; x <= x1; x++)
        for (int y = y0; y <= y1; y++)
            for (int z = z0; z <= z1; z++)
                put(x, y, z, c);
}
// Indexes the map without a bounds check, so coordinates that may lie outside need map_inside
// first.
bool solid(int x, int y, int z) { return map_colors[map_index(x, y, z)] != MAP_EMPTY; }

struct Heard {
    MapPhysicsSound sound;
    float x, y, z;
};
// The falling blocks' sounds from the event queue, taken when a test looks.
std::vector<Heard> heard_store;
std::vector<Heard>& taken_heard() {
    for (const Event& e : event_take())
        if (e.kind == EventKind::BLOCK_FELL)
            heard_store.push_back({static_cast<MapPhysicsSound>(e.fell.bounce), e.fell.x, e.fell.y, e.fell.z});
    return heard_store;
}
#define heard (taken_heard())

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        map_init();
        map_locks_init();
        memset(map_colors, 0xFF, sizeof(uint32_t) * map_size_x * map_size_y * map_size_z);
        map_falling_groups = {};
        map_physics_work = {};
        heard.clear();
    }
    static int used_groups() {
        int n = 0;
        for (const FallingGroup& g : map_falling_groups)
            n += g.used;
        return n;
    }
};

// Both searches from (x, y, z) agree on the result and on every listed voxel in order.
void expect_same_search(int x, int y, int z, const std::string& what) {
    std::vector<MapPhysicsNode> fast, slow;
    MapPhysicsResult a = map_physics_search(map_store_view(), x, y, z, fast);
    MapPhysicsResult b = map_physics_search_linear(map_store_view(), x, y, z, slow);
    ASSERT_EQ(a, b) << what;
    if (a != MAP_PHYSICS_FLOATING)
        return;
    ASSERT_EQ(fast.size(), slow.size()) << what;
    for (size_t i = 0; i < fast.size(); i++) {
        ASSERT_EQ(fast[i].x, slow[i].x) << what << " entry " << i;
        ASSERT_EQ(fast[i].y, slow[i].y) << what << " entry " << i;
        ASSERT_EQ(fast[i].z, slow[i].z) << what << " entry " << i;
        ASSERT_EQ(fast[i].expanded, slow[i].expanded) << what << " entry " << i;
    }
}

struct Shape {
    const char* name;
    std::function<void()> build; // voxels put into the empty map
    int removed[3];              // voxel emptied before the searches
    int floating_starts;         // neighbours of the removed voxel whose search floats
    // Summed per floating start, so a piece touching the removed voxel on two sides would count
    // twice.
    int voxels;                  // total voxels of the floating pieces
};

TEST_F(PhysicsTest, IndexedSearchVisitsLikeTheLinearScans) {
    const Shape shapes[] = {
        {"pillar on removed voxel", [] { box(10, 1, 10, 10, 12, 10); }, {10, 4, 10}, 1, 8},
        {"pillar still grounded", [] { box(10, 1, 10, 10, 12, 10); }, {10, 12, 10}, 0, 0},
        {"bridge cut in the middle",
         [] {
             box(20, 1, 20, 20, 8, 20);
             box(40, 1, 20, 40, 8, 20);
             box(21, 8, 20, 39, 8, 21);
         },
         {30, 8, 20},
         0,
         0},
        {"bridge holds on its other leg",
         [] {
             box(20, 1, 20, 20, 8, 20);
             box(40, 1, 20, 40, 8, 20);
             box(21, 8, 20, 39, 9, 21);
         },
         {20, 7, 20},
         0,
         0},
        {"bridge freed at both legs",
         [] {
             box(20, 1, 20, 20, 8, 20);
             box(40, 3, 20, 40, 8, 20);
             box(21, 8, 20, 39, 9, 21);
         },
         {20, 7, 20},
         1,
         2 * 2 * 19 + 1 + 6},
        {"hollow box on a stalk",
         [] {
             box(60, 10, 60, 70, 20, 70);
             box(61, 11, 61, 69, 19, 69, MAP_EMPTY);
             box(65, 1, 65, 65, 9, 65);
         },
         {65, 9, 65},
         1,
         11 * 11 * 11 - 9 * 9 * 9},
        {"overhang reaching the ground far away",
         [] {
             box(100, 30, 100, 160, 31, 104); // long slab
             box(160, 1, 100, 160, 29, 100);  // its far leg
             box(100, 1, 102, 100, 29, 102);  // a near leg, cut below
         },
         {100, 29, 102},
         0,
         0},
        {"comb: teeth hang from a beam",
         [] {
             box(200, 20, 200, 230, 20, 200);
             for (int x = 200; x <= 230; x += 3)
                 box(x, 12, 200, x, 19, 200);
             box(215, 1, 201, 215, 20, 201);
         },
         {215, 5, 201},
         1,
         31 + 11 * 8 + 15},
        {"staircase both ways",
         [] {
             for (int i = 0; i < 20; i++)
                 box(300 + i, 3 + i, 300, 300 + i, 4 + i, 302);
             for (int i = 0; i < 20; i++)
                 box(320 + i, 22 - i, 300, 320 + i, 23 - i, 302);
             box(339, 1, 301, 339, 2, 301);
         },
         {339, 2, 301},
         2, // the stump left on the post floats too
         20 * 2 * 3 * 2 + 1},
    };
    for (const Shape& s : shapes) {
        memset(map_colors, 0xFF, sizeof(uint32_t) * map_size_x * map_size_y * map_size_z);
        s.build();
        const int rx = s.removed[0], ry = s.removed[1], rz = s.removed[2];
        put(rx, ry, rz, MAP_EMPTY);
        const int d[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, 1, 0}};
        int floating = 0, voxels = 0;
        for (const auto& k : d) {
            const int x = rx + k[0], y = ry + k[1], z = rz + k[2];
            if (!map_inside(x, y, z) || !solid(x, y, z))
                continue;
            expect_same_search(x, y, z, s.name);
            std::vector<MapPhysicsNode> out;
            if (map_physics_search(map_store_view(), x, y, z, out) == MAP_PHYSICS_FLOATING) {
                floating++;
                voxels += static_cast<int>(out.size());
            }
        }
        EXPECT_EQ(floating, s.floating_starts) << s.name;
        EXPECT_EQ(voxels, s.voxels) << s.name;
    }
}

TEST_F(PhysicsTest, SideOfSolidTerrainStaysPut) {
    box(0, 0, 0, 40, 12, 40);
    put(40, 6, 20, MAP_EMPTY);
    map_update_physics(map_store_edit(), 40, 6, 20);
    EXPECT_EQ(used_groups(), 0);
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(solid(39, 6, 20));
    EXPECT_TRUE(solid(40, 7, 20));
    EXPECT_TRUE(solid(40, 5, 20));
}

TEST_F(PhysicsTest, PillarOnRemovedVoxelFallsAsOneGroup) {
    box(50, 0, 50, 50, 10, 50);
    put(50, 4, 50, MAP_EMPTY);
    map_update_physics(map_store_edit(), 50, 4, 50);
    ASSERT_EQ(used_groups(), 1);
    const FallingGroup& g = map_falling_groups[0];
    EXPECT_EQ(g.count, 6);
    EXPECT_FLOAT_EQ(g.pivot[0], 50.5f);
    EXPECT_FLOAT_EQ(g.pivot[1], 8.0f);
    EXPECT_FLOAT_EQ(g.pivot[2], 50.5f);
    for (int y = 5; y <= 10; y++)
        EXPECT_FALSE(solid(50, y, 50)) << y;
    EXPECT_TRUE(solid(50, 3, 50));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].sound, MAP_PHYSICS_SOUND_DEBRIS);
    EXPECT_FLOAT_EQ(heard[0].y, 8.0f);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(g.colors[i], STONE);
    // Straight down: only y changes, and it speeds up.
    FallingGroup& f = map_falling_groups[0];
    float last = f.position[1];
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(map_falling_step(map_store_view(), &f, 1.0f / 60), MAP_FALLING_MOVED);
        EXPECT_FLOAT_EQ(f.position[0], 50.5f);
        EXPECT_FLOAT_EQ(f.position[2], 50.5f);
        EXPECT_LT(f.position[1], last);
        last = f.position[1];
    }
}

TEST_F(PhysicsTest, NoFreeSlotLeavesThePieceHanging) {
    for (FallingGroup& g : map_falling_groups)
        g.used = 1;
    box(50, 5, 50, 50, 10, 50);
    map_update_physics(map_store_edit(), 50, 4, 50);
    for (int y = 5; y <= 10; y++)
        EXPECT_TRUE(solid(50, y, 50));
    EXPECT_TRUE(heard.empty());
    // A slot freed later: the next removal beside it detaches it.
    map_falling_free(&map_falling_groups[7]);
    put(50, 10, 50, MAP_EMPTY);
    map_update_physics(map_store_edit(), 50, 10, 50);
    EXPECT_EQ(map_falling_groups[7].count, 5);
}

TEST_F(PhysicsTest, TheGroundNeverDetaches) {
    // Holes in the bottom layer leave a floating search from height 0 nothing to find.
    box(0, 0, 0, 30, 0, 30);
    box(10, 1, 10, 12, 1, 12);
    put(11, 1, 11, MAP_EMPTY);
    map_update_physics(map_store_edit(), 11, 1, 11);
    EXPECT_EQ(used_groups(), 0);
    EXPECT_TRUE(solid(11, 0, 11));
    // A single voxel alone on the bottom layer is ground too.
    memset(map_colors, 0xFF, sizeof(uint32_t) * map_size_x * map_size_y * map_size_z);
    put(5, 0, 5);
    put(5, 1, 5);
    put(5, 1, 5, MAP_EMPTY);
    map_update_physics(map_store_edit(), 5, 1, 5);
    EXPECT_EQ(used_groups(), 0);
    EXPECT_TRUE(solid(5, 0, 5));
}

TEST_F(PhysicsTest, PieceLargerThanAnyGroupStaysAsGrounded) {
    // 260 x 260 floating slab: more voxels than a group may hold.
    box(0, 40, 0, 259, 40, 259);
    std::vector<MapPhysicsNode> out;
    EXPECT_EQ(map_physics_search(map_store_view(), 5, 40, 5, out), MAP_PHYSICS_GROUNDED);
    map_update_physics(map_store_edit(), 5, 41, 5);
    EXPECT_EQ(used_groups(), 0);
    EXPECT_TRUE(solid(5, 40, 5));
}

TEST_F(PhysicsTest, GroupCentredInTerrainBurstsAtOnce) {
    // A ring on a corner post, around a rock column that it does not touch: the
    // ring's centroid lies inside the rock's top voxel.
    box(100, 10, 100, 104, 10, 104);
    box(101, 10, 101, 103, 10, 103, MAP_EMPTY);
    box(102, 1, 102, 102, 10, 102);
    box(100, 1, 100, 100, 9, 100);
    put(100, 9, 100, MAP_EMPTY);
    map_update_physics(map_store_edit(), 100, 9, 100);
    ASSERT_EQ(used_groups(), 1);
    FallingGroup& g = map_falling_groups[0];
    EXPECT_EQ(g.count, 16);
    EXPECT_TRUE(
        solid(static_cast<int>(g.position[0]), static_cast<int>(g.position[1]), static_cast<int>(g.position[2])));
    const float dt = 1.0f / 60;
    EXPECT_EQ(map_falling_step(map_store_view(), &g, dt), MAP_FALLING_BOUNCED);
    EXPECT_TRUE(map_falling_at_rest(&g));
    EXPECT_FLOAT_EQ(g.velocity[1], 0.7f * dt);
    EXPECT_FLOAT_EQ(g.position[1], g.pivot[1]); // a bounce keeps the position
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].sound, MAP_PHYSICS_SOUND_BOUNCE);
}

TEST_F(PhysicsTest, BouncesAdvanceTheSpinAndTurnTheOtherWay) {
    FallingGroup g{};
    g.used = 1;
    g.position[0] = 10.5f;
    g.position[1] = 5.2f;
    g.position[2] = 10.5f;
    g.velocity[1] = -0.5f;
    put(10, 4, 10);
    const float dt = 1.0f / 32;
    const uint8_t spins[] = {1, 2, 3, 0, 1};
    for (uint8_t want : spins) {
        g.velocity[1] = -0.5f;
        const float ax = g.angle_x, ay = g.angle_y;
        ASSERT_EQ(map_falling_step(map_store_view(), &g, dt), MAP_FALLING_BOUNCED);
        EXPECT_EQ(g.spin, want);
        EXPECT_FLOAT_EQ(g.angle_x - ax, (want & 1) ? dt * 75 : -dt * 75);
        EXPECT_FLOAT_EQ(g.angle_y - ay, (want & 2) ? dt * 75 : -dt * 75);
        EXPECT_FLOAT_EQ(g.position[1], 5.2f);
    }
}

TEST_F(PhysicsTest, GroupLeavingTheMapFallsUntestedAndIsLost) {
    FallingGroup& g = map_falling_groups[3];
    g.used = 1;
    g.count = 1;
    g.voxels = {{7, 0, 7, 1}};
    g.colors = {STONE};
    g.position[0] = 7.5f;
    g.position[1] = 0.5f;
    g.position[2] = 7.5f;
    g.velocity[1] = -3.0f; // the next candidate lies below the map
    put(7, 0, 7);          // would stop it, were it tested
    EXPECT_EQ(map_falling_step(map_store_view(), &g, 1.0f / 60), MAP_FALLING_LOST);
    EXPECT_LT(g.position[1], -1.0f);
}

TEST_F(PhysicsTest, MeshHidesOnlyFacesBetweenGroupVoxels) {
    FallingGroup g{};
    g.count = 2;
    g.voxels = {{0, 0, 0, 1}, {1, 0, 0, 1}};
    g.colors = {STONE, STONE};
    // A map voxel beside the group hides nothing.
    put(0, 0, 1);
    // Room for the worst case of 6 faces of 4 vertices per voxel, with 3 floats of position and 4
    // bytes of colour per vertex.
    std::vector<float> pos(2 * 24 * 3);
    std::vector<uint8_t> col(2 * 24 * 4);
    // Two voxels have 12 faces; the two that touch are left out, leaving 10 faces of 4 vertices.
    ASSERT_EQ(map_falling_mesh(&g, pos.data(), col.data()), 10 * 4);
    // First voxel: bottom, top, -z, +z, -x (its +x touches the second).
    const uint8_t shade[5] = {50, 100, 69, 60, 89};
    for (int f = 0; f < 5; f++)
        for (int v = 0; v < 4; v++) {
            // Colours take 4 bytes per vertex and faces 4 vertices, so face 2 starts at byte 32.
            // One channel is enough here because STONE is grey.
            EXPECT_EQ(col[(f * 4 + v) * 4], shade[f]) << f;
            EXPECT_EQ(col[(f * 4 + v) * 4 + 3], 204);
        }
    // The first vertex of the first voxel's +z face sits at (0, 0, 1).
    EXPECT_FLOAT_EQ(pos[12 * 3 + 2], 1.0f);
}

} // namespace

TEST_F(PhysicsTest, PiecesUpToTheBoundFallAndLargerOnesStay) {
    // A 128 x 256 slab (exactly the bound) on one post; with one more voxel it stays.
    const struct {
        bool extra;
        bool falls;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        memset(map_colors, 0xFF, sizeof(uint32_t) * map_size_x * map_size_y * map_size_z);
        for (FallingGroup& g : map_falling_groups)
            map_falling_free(&g);
        box(0, 40, 0, 127, 40, 255);
        ASSERT_EQ(128 * 256, MAP_PHYSICS_MAX_GROUP);
        if (c.extra)
            put(0, 41, 0);
        box(60, 1, 60, 60, 38, 60); // the post, its top removed
        map_update_physics(map_store_edit(), 60, 39, 60);
        EXPECT_EQ(used_groups(), c.falls ? 1 : 0) << c.extra;
        EXPECT_EQ(solid(5, 40, 5), !c.falls) << c.extra;
        if (c.falls)
            EXPECT_EQ(map_falling_groups[0].count, MAP_PHYSICS_MAX_GROUP);
    }
}

TEST_F(PhysicsTest, GrenadesIntoAHugePieceSpreadTheirSearchesOverFrames) {
    // 300 grenades' removals (3 x 3 x 3 each) into a floating 100 x 100 x 8 block in one
    // frame: each frame lists at most its budget and one search and detach more, and
    // once nothing waits every piece next to a removal is held up or has fallen. Under
    // one crater hangs a 3 x 3 x 3 piece that the crater cuts off.
    box(100, 40, 100, 199, 47, 199);
    box(104, 36, 104, 106, 38, 106); // hangs from the block through (105, 39, 105)
    put(105, 39, 105);
    std::vector<Point> removed;
    int frames = 0;
    int64_t worst = 0;
    for (int i = 0; i < 300; i++) {
        const int cx = 105 + 5 * (i % 18), cz = 105 + 5 * (i / 18);
        for (int y = 39; y <= 41; y++)
            for (int x = cx - 1; x <= cx + 1; x++)
                for (int z = cz - 1; z <= cz + 1; z++) {
                    map_set(x, y, z, MAP_EMPTY);
                    map_update_physics(map_store_edit(), x, y, z);
                    removed.push_back({x, y, z});
                }
    }
    for (;;) {
        frames++;
        worst = std::max(worst, MAP_PHYSICS_FRAME_BUDGET - map_physics_work.budget);
        if (map_physics_work.next == map_physics_work.pending.size())
            break;
        map_physics_frame(map_store_edit());
        ASSERT_LT(frames, 100);
    }
    EXPECT_LE(worst, MAP_PHYSICS_FRAME_BUDGET + MAP_PHYSICS_MAX_GROUP * (1 + MAP_PHYSICS_DETACH_COST));
    EXPECT_LT(map_physics_work.listed, 4 * MAP_PHYSICS_FRAME_BUDGET); // without the memo: 300 x 27 x 6 x 32k
    EXPECT_TRUE(solid(150, 44, 150));                                 // the block stays: too large to fall
    EXPECT_FALSE(solid(105, 37, 105));                                // the cut-off piece fell
    std::vector<MapPhysicsNode> out;
    for (const Point& p : removed)
        for (const Point& d :
             {Point{1, 0, 0}, Point{-1, 0, 0}, Point{0, 1, 0}, Point{0, -1, 0}, Point{0, 0, 1}, Point{0, 0, -1}})
            if (solid(p.x + d.x, p.y + d.y, p.z + d.z))
                ASSERT_EQ(map_physics_search(map_store_view(), p.x + d.x, p.y + d.y, p.z + d.z, out),
                          MAP_PHYSICS_GROUNDED);
}
