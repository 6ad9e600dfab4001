#include "render/particle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/matrix.h"
#include "sim/aabb.h"
#include "world/map.h"

namespace {

float faded(const Particle& p, float now) { return p.size * (1.0f - (now - p.fade) / 2.0f); }

class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override {
        map_init();
        map_locks_init();
        memset(map_colors, 0xFF, sizeof(uint32_t) * map_size_x * map_size_y * map_size_z);
        particle_init();
    }
    static Particle& only() {
        for (Particle& p : particles)
            if (p.alive)
                return p;
        static Particle none{};
        return none;
    }
};

TEST_F(ParticleTest, SmallCubeDiesAboutOnePointEightSecondsAfterItsFirstUpdate) {
    particle_create(0x123456, 300.5f, 30.0f, 300.5f, 2.5f, 1.0f, 1, 0.1f, 0.1f);
    ASSERT_EQ(particle_count(), 1);
    EXPECT_EQ(only().type, PARTICLE_CUBE);
    EXPECT_EQ(only().color, 0x123456u);
    const float t0 = 100.0f, dt = 1.0f / 60;
    float died = -1.0f;
    for (int i = 0; i < 200 && died < 0; i++) {
        const float now = t0 + i * dt;
        particle_update_at(dt, now);
        if (particle_count() == 0)
            died = now - t0;
    }
    // 0.1 x (1 - t / 2) < 0.01 once t > 1.8.
    EXPECT_NEAR(died, 1.8f, 2 * dt);
}

TEST_F(ParticleTest, BouncesOffTheGroundWithDampingThenRests) {
    for (int x = 95; x <= 105; x++)
        for (int z = 95; z <= 105; z++)
            for (int y = 0; y <= 4; y++)
                map_colors[map_index(x, y, z)] = 0x808080;
    particle_create(0xFF, 100.5f, 5.6f, 100.5f, 0.0f, 1.0f, 1, 0.1f, 0.1f);
    Particle& p = only();
    p.vx = p.vz = 0.0f;
    p.vy = -5.0f;
    const float dt = 1.0f / 60;
    bool bounced = false;
    float t = 50.0f;
    for (int i = 0; i < 100; i++, t += dt) {
        const float before = p.vy;
        particle_update_at(dt, t);
        if (before < 0 && p.vy > 0 && !bounced) {
            bounced = true;
            // 0.6 of the speed it hit with (before or after this frame's gravity), damped.
            const float k = std::pow(0.1f, dt);
            EXPECT_GE(p.vy, -0.6f * before * k - 1e-4f);
            EXPECT_LE(p.vy, -0.6f * (before - 32.0f * dt) * k + 1e-4f);
        }
        EXPECT_GE(p.y, 5.0f);
    }
    EXPECT_TRUE(bounced);
    // Lying on the ground every test touches: each component turns back at 0.6,
    // is damped by 0.1 per second, and stops once slower than 0.1.
    p.y = 5.0f + faded(p, t) / 2;
    p.vx = 0.09f;
    p.vy = 0.0f;
    p.vz = 3.0f;
    particle_update_at(dt, t);
    EXPECT_EQ(p.vx, 0.0f);
    EXPECT_EQ(p.vy, 0.0f);
    EXPECT_NEAR(p.vz, -0.6f * 3.0f * std::pow(0.1f, dt), 1e-5f);
}

TEST_F(ParticleTest, FullPoolDropsNewParticlesSilently) {
    particle_create(0xFF, 10, 40, 10, 1.0f, 1.0f, PARTICLE_MAX + 5, 0.1f, 0.2f);
    EXPECT_EQ(particle_count(), PARTICLE_MAX);
    particle_create(0xFF, 10, 40, 10, 1.0f, 1.0f, 8, 0.1f, 0.2f);
    const float pos[3] = {1, 2, 3}, dir[3] = {1, 0, 0};
    particle_create_casing(pos, dir, dir, 1);
    EXPECT_EQ(particle_count(), PARTICLE_MAX);
    for (const Particle& p : particles)
        EXPECT_EQ(p.type, PARTICLE_CUBE);
}

TEST_F(ParticleTest, CreatedCubesScatterAtTheirSpeedAndSizes) {
    particle_create(0xFF, 10, 40, 10, 20.0f, 1.5f, 64, 0.1f, 0.5f);
    ASSERT_EQ(particle_count(), 64);
    for (int i = 0; i < 64; i++) {
        const Particle& p = particles[i];
        EXPECT_GE(p.size, 0.1f);
        EXPECT_LE(p.size, 0.5f);
        // Horizontal part at most the speed; the vertical part stretched by 1.5.
        const float h = std::sqrt(p.vx * p.vx + p.vz * p.vz);
        const float len = std::sqrt(h * h + (p.vy / 1.5f) * (p.vy / 1.5f));
        EXPECT_NEAR(len, 20.0f, 1e-3f);
    }
}

TEST_F(ParticleTest, CasingTakesTheWeaponsTypeAndLeavesAlongItsDirection) {
    const float pos[3] = {5, 20, 5}, view[3] = {0, 0.6f, 0.8f}, dir[3] = {1, 0, 0};
    particle_create_casing(pos, view, dir, 2);
    particle_create_casing(pos, view, dir, 200); // an unknown weapon draws as the rifle's
    EXPECT_EQ(particles[0].type, 2);
    EXPECT_EQ(particles[1].type, 0);
    EXPECT_FLOAT_EQ(particles[0].vx, 3.5f);
    EXPECT_FLOAT_EQ(particles[0].size, 0.1f);
    EXPECT_FLOAT_EQ(particles[0].oy, 0.6f);
}

TEST(ParticleCube, FacesWindCounterClockwiseFromOutside) {
    float v[PARTICLE_CUBE_VERTICES * 3];
    particle_cube(0, 0, 0, 0.5f, v);
    const float normals[6][3] = {{0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}};
    for (int f = 0; f < 6; f++) {
        const float* a = v + f * 12;
        const float e1[3] = {a[3] - a[0], a[4] - a[1], a[5] - a[2]};
        const float e2[3] = {a[6] - a[3], a[7] - a[4], a[8] - a[5]};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        for (int k = 0; k < 3; k++)
            EXPECT_FLOAT_EQ(n[k], normals[f][k]) << "face " << f;
    }
}

} // namespace

namespace {

TEST_F(ParticleTest, MapTestAgreesWithTheBoxTest) {
    for (int i = 0; i < 400; i++)
        map_colors[map_index(rand() % 12, rand() % 12, rand() % 12)] = 0x808080;
    srand(7);
    for (int i = 0; i < 20000; i++) {
        // Sizes and positions on and off the voxel grid, also outside the map.
        const float s = (rand() % 4 == 0) ? 1.0f : (rand() % 1000) / 1000.0f;
        const float x = (rand() % 1400) / 100.0f - 1.0f, y = (rand() % 1400) / 100.0f - 1.0f,
                    z = (rand() % 1400) / 100.0f - 1.0f;
        AABB box{};
        aabb_set_size(&box, s, s, s);
        aabb_set_center(&box, x, y, z);
        ASSERT_EQ(particle_touches_map(x, y, z, s), aabb_intersection_terrain(map_store_view(), &box, 1))
            << x << " " << y << " " << z << " " << s;
    }
    EXPECT_FALSE(particle_touches_map(NAN, 5, 5, 0.2f));
    EXPECT_FALSE(particle_touches_map(1e30f, -1e30f, 5, 0.2f));
}

} // namespace

namespace {

TEST(ParticleCube, OnlyFacesTowardsTheEyeAtMostThreeAndNoneWithoutSize) {
    struct Case {
        float eye[3];
        float h;
        int count;
        uint32_t first[4]; // the first quad's corners
    };
    const Case cases[] = {
        {{5, 0, 0}, 0.5f, 4, {1, 3, 7, 5}},  // +X only
        {{0, -5, 0}, 0.5f, 4, {0, 1, 5, 4}}, // -Y only
        {{5, 5, 5}, 0.5f, 12, {2, 6, 7, 3}}, // +Y, +X, +Z
        {{0, 0, 0}, 0.5f, 0, {}},            // eye inside
        {{5, 5, 5}, -0.2f, 0, {}},           // shrunk past nothing since the last update
        {{-5, -5, -5}, NAN, 0, {}},          // not a number
        {{0.1f, 0.1f, 0.1f}, -0.2f, 0, {}},  // negative size: the eye both below and above each side
    };
    for (const Case& c : cases) {
        uint32_t out[24];
        for (uint32_t& o : out)
            o = 0xDEAD;
        const int n = particle_cube_faces(c.eye, 0, 0, 0, c.h, 80, out);
        EXPECT_EQ(n, c.count) << c.eye[0] << " " << c.eye[1] << " " << c.eye[2] << " h " << c.h;
        for (int k = 0; k < 4 && n > 0; k++)
            EXPECT_EQ(out[k], 80 + c.first[k]);
        for (int k = n; k < 24; k++)
            EXPECT_EQ(out[k], 0xDEADu) << "written past the count";
    }
}

// Eye at (0, 10, 0) looking along +z; 90 degrees, square, near 1.
void look_along_z(float far_plane) {
    matrix_select(matrix_projection);
    matrix_identity();
    matrix_perspective(90.0f, 1.0f, 1.0f, far_plane);
    matrix_select(matrix_view);
    matrix_identity();
    matrix_look_at(0, 10, 0, 0, 10, 1, 0, 1, 0);
}

TEST(ParticleView, CubesOutsideTheFrustumOrBeyondTheFogAreNotSent) {
    // 90 degrees, square, near 1, far 100.
    look_along_z(100.0f);
    ParticleView view = particle_view();
    view.fog_reach = 0.0f;
    struct Case {
        float x, y, z, h;
        bool visible;
    };
    const Case frustum_cases[] = {
        {0, 10, 20, 0.2f, true},      // straight ahead
        {0, 10, -5, 0.2f, false},     // behind
        {25, 10, 20, 0.2f, false},    // right of the 45 degree side plane
        {20.1f, 10, 20, 0.2f, true},  // straddling it
        {20.5f, 10, 20, 0.2f, false}, // just beyond it
        {0, 35, 20, 0.2f, false},     // above
        {0, 10, 0.7f, 0.2f, false},   // before the near plane
        {0, 10, 0.9f, 0.2f, true},    // reaching through it
        {0, 10, 101, 0.2f, false},    // beyond the far plane
    };
    for (const Case& c : frustum_cases)
        EXPECT_EQ(particle_visible(view, c.x, c.y, c.z, c.h), c.visible) << c.x << " " << c.y << " " << c.z;

    // Fog: opaque beyond the reach around the camera, whatever the height.
    view.fog_x = 0.0f;
    view.fog_z = 0.0f;
    view.fog_reach = 30.0f;
    const Case fog_cases[] = {
        {0, 10, 29, 0.5f, true},     {0, 10, 30.4f, 0.5f, true}, // its near side inside the circle
        {0, 10, 30.6f, 0.5f, false}, {15, 10, 27, 0.2f, false},  // 30.9 away on the diagonal
        {15, 10, 25, 0.2f, true},
    };
    for (const Case& c : fog_cases)
        EXPECT_EQ(particle_visible(view, c.x, c.y, c.z, c.h), c.visible) << c.x << " " << c.y << " " << c.z;
}

} // namespace

namespace {

TEST(ParticleView, CubesAPixelOrThreeAcrossAreDrawnAsPointsOfTheirArea) {
    // 90 degrees over 800 x 800 pixels: 400 pixels a unit at distance 1.
    look_along_z(1000.0f);
    const ParticleView view = particle_view(800, 800);
    struct Case {
        float x, y, z, h;
        int side;
    };
    const Case cases[] = {
        {0, 10, 200, 0.5f, 2},        // one face seen, 2 pixels
        {0, 10, 100, 0.5f, 0},        // 4 pixels: faces
        {0, 10, 60, 0.2f, 3},         // 2.7 pixels
        {60, 70, 60, 0.2f, 0},        // the same depth seen along the diagonal: three faces, 3.5 pixels
        {0, 10, -200, 0.5f, 0},       // behind the eye
        {0, 10, 400, 0.25f, -1},      // half a pixel on a pixel corner: no pixel centre within
        {0.5f, 10.5f, 400, 0.25f, 1}, // half a pixel on a pixel centre
    };
    for (const Case& c : cases) {
        float at[3] = {};
        EXPECT_EQ(particle_point_size(view, c.x, c.y, c.z, c.h, at), c.side) << c.x << " " << c.y << " " << c.z;
    }
    float at[3];
    ASSERT_EQ(particle_point_size(view, 0, 10, 200, 0.5f, at), 2);
    EXPECT_NEAR(at[2], 199.5f, 1e-3f); // where the face towards the eye is
    EXPECT_NEAR(at[0], 0.0f, 1e-4f);
    EXPECT_EQ(particle_point_size(particle_view(), 0, 10, 200, 0.5f, at), 0) << "no viewport: faces";
}

} // namespace

namespace {

TEST(ParticleView, CasingsAreDrawnWithTheDetailTheirPictureCanShow) {
    // 90 degrees over 800 x 800 pixels: 400 pixels a unit at distance 1.
    look_along_z(1000.0f);
    const ParticleView view = particle_view(800, 800);
    using D = ParticleCasingDetail;
    struct Case {
        float x, y, z;
        D detail;
    };
    // 0.2 long, of voxels 0.0125: half a pixel a voxel at distance 10, 2 pixels long at 40.
    const Case cases[] = {
        {0, 10, 5, D::FULL},       // 16 pixels long
        {0, 10, 9.9f, D::FULL},    // voxels just over half a pixel
        {0, 10, 10.1f, D::COARSE}, // just under
        {0, 10, 39, D::COARSE},    // just over 2 pixels long
        {0, 10, 40, D::BOX},       // 2 pixels
        {30, 40, 40, D::BOX},      // the same depth off the axis
        {0, 10, 300, D::BOX},      // a fraction of a pixel
        {0, 10, -40, D::FULL},     // behind the eye
        {0, 10, 0, D::FULL},       // at the eye
    };
    for (const Case& c : cases)
        EXPECT_EQ(particle_casing_detail(view, c.x, c.y, c.z, 0.2f, 0.0125f), c.detail)
            << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(particle_casing_detail(particle_view(), 0, 10, 300, 0.2f, 0.0125f), D::FULL) << "no viewport";
}

} // namespace
