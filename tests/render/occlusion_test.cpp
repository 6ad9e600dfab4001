#include "render/occlusion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "render/matrix.h"

namespace {

constexpr float NEAR = 0.1f;
constexpr float FOV = 70.0f;

struct Box {
    float lo[3], hi[3];
};

// A camera as the scene sets one up, with the view-projection product for the buffer.
struct Camera {
    float eye[3], at[3], up[3] = {0, 1, 0};
    int width = 800, height = 600;
    float vp[16] = {};
};

void camera_build(Camera& c) {
    float p[16], v[16];
    matrix_select(p);
    matrix_identity();
    matrix_perspective(FOV, static_cast<float>(c.width) / static_cast<float>(c.height), NEAR, 320.0f);
    matrix_select(v);
    matrix_identity();
    matrix_look_at(c.eye[0], c.eye[1], c.eye[2], c.at[0], c.at[1], c.at[2], c.up[0], c.up[1], c.up[2]);
    for (int col = 0; col < 4; col++)
        for (int row = 0; row < 4; row++) {
            float s = 0.0f;
            for (int k = 0; k < 4; k++)
                s += p[k * 4 + row] * v[col * 4 + k];
            c.vp[col * 4 + row] = s;
        }
    matrix_select(matrix_view);
}

void build(Camera& c, const std::vector<Box>& occluders) {
    camera_build(c);
    occlusion_begin(c.vp, c.width, c.height);
    for (const Box& b : occluders)
        occlusion_add_box(b.lo[0], b.lo[1], b.lo[2], b.hi[0], b.hi[1], b.hi[2]);
    occlusion_finish();
}

bool hidden(const Box& b) { return occlusion_hidden(b.lo[0], b.lo[1], b.lo[2], b.hi[0], b.hi[1], b.hi[2]); }

// A wall 10 wide and high, 10 in front of an eye at the origin looking down -z.
const Box wall = {{-5, -5, -11}, {5, 5, -10}};

TEST(Occlusion, WallHidesWhatIsWhollyBehindIt) {
    Camera c{{0, 0, 0}, {0, 0, -1}};
    build(c, {wall});
    struct Case {
        const char* what;
        Box box;
        bool hidden;
    };
    const Case cases[] = {
        {"behind the middle", {{-1, -1, -21}, {1, 1, -20}}, true},
        {"far behind, large", {{-20, -20, -60}, {20, 20, -50}}, true},
        {"just behind the wall's back", {{-1, -1, -12}, {1, 1, -11.5f}}, true},
        {"peeking past the right edge", {{8, -1, -21}, {12, 1, -20}}, false},
        {"peeking over the top", {{-1, 8, -21}, {1, 12, -20}}, false},
        {"a sliver past the corner", {{9.5f, 9.5f, -20}, {10.5f, 10.5f, -19}}, false},
        {"in front of the wall", {{-1, -1, -6}, {1, 1, -5}}, false},
        {"touching the wall's front", {{-1, -1, -10}, {1, 1, -9}}, false},
        {"behind the eye", {{-1, -1, 20}, {1, 1, 21}}, false},
        {"crossing the near plane", {{-0.01f, -0.01f, -0.2f}, {0.01f, 0.01f, -0.05f}}, false},
        {"around the eye", {{-1, -1, -1}, {1, 1, 1}}, false},
        {"wholly off screen, behind the wall's plane", {{500, 0, -21}, {501, 1, -20}}, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(hidden(k.box), k.hidden) << k.what;
    const OcclusionStats s = occlusion_stats();
    EXPECT_EQ(s.boxes, 1);
    EXPECT_EQ(s.faces, 1);
}

TEST(Occlusion, GroundUnderTheEyeHidesWhatIsBuried) {
    // The ground's top face reaches behind the eye: it is clipped at the near plane, not dropped.
    Camera c{{0, 2, 0}, {0, 1.5f, -4}};
    build(c, {{{-200, -10, -200}, {200, 0, 200}}});
    EXPECT_TRUE(hidden({{-1, -3, -8}, {1, -1, -6}}));
    EXPECT_TRUE(hidden({{-3, -9, -30}, {3, -2, -24}}));
    EXPECT_FALSE(hidden({{-1, -1, -8}, {1, 0.5f, -6}})) << "sticks out of the ground";
    EXPECT_FALSE(hidden({{-1, 1, -8}, {1, 2, -6}}));
}

TEST(Occlusion, FacesSharingAnEdgeHideTogether) {
    // The wall in pieces split at awkward places, seen rolled so that the seams are slanted:
    // a box behind a seam is covered by neither piece alone.
    Camera c{{0.3f, 0.2f, 0}, {0, 0, -1}};
    c.up[0] = 0.37f;
    std::vector<Box> pieces;
    const float xs[] = {-5.0f, -0.61f, 0.13f, 5.0f}, ys[] = {-5.0f, 0.29f, 5.0f};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 2; j++)
            pieces.push_back({{xs[i], ys[j], -11}, {xs[i + 1], ys[j + 1], -10}});
    build(c, pieces);
    EXPECT_TRUE(hidden({{-2, -2, -25}, {2, 2, -20}}));
    // Steps of different heights meet along lines inside each other's faces.
    Camera g{{0, 8, 10}, {0, 2, -20}};
    std::vector<Box> steps;
    for (int k = 0; k < 8; k++)
        steps.push_back({{-20, 0, -2.0f * k - 2}, {20, 1.0f + 0.5f * k, -2.0f * k}});
    build(g, steps);
    EXPECT_TRUE(hidden({{-3, -4, -10}, {3, 0.5f, -6}}));
}

TEST(Occlusion, UnsureMeansVisible) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Box behind = {{-1, -1, -21}, {1, 1, -20}};
    Camera c{{0, 0, 0}, {0, 0, -1}};
    build(c, {wall});
    ASSERT_TRUE(hidden(behind));
    for (int i = 0; i < 6; i++) { // a NaN in any place, which min and max would drop
        float v[6] = {-1, -1, -21, 1, 1, -20};
        v[i] = nan;
        EXPECT_FALSE(occlusion_hidden(v[0], v[1], v[2], v[3], v[4], v[5])) << "NaN at " << i;
    }
    EXPECT_FALSE(occlusion_hidden(-1, -1, -inf, 1, 1, -20));
    EXPECT_FALSE(occlusion_hidden(-inf, -inf, -inf, inf, inf, inf));
    // Finite but huge: no cast may overflow (the sanitizer build checks); either answer is right.
    occlusion_hidden(-1, -1, -1e30f, 1, 1, -20);
    EXPECT_FALSE(occlusion_hidden(1e30f, 1e30f, -1e30f, 3e30f, 3e30f, -2e30f));

    // Non-finite occluders add nothing; a non-finite matrix hides nothing.
    camera_build(c);
    occlusion_begin(c.vp, c.width, c.height);
    occlusion_add_box(nan, -5, -11, 5, 5, -10);
    occlusion_add_box(-5, -5, -11, 5, 5, nan);
    occlusion_add_box(-inf, -5, -11, inf, 5, -10);
    occlusion_add_box(1e30f, 1e30f, -3e30f, 2e30f, 2e30f, -1e30f); // finite, huge: no harm
    occlusion_finish();
    EXPECT_FALSE(hidden(behind));
    float bad[16];
    for (int i = 0; i < 16; i++)
        bad[i] = c.vp[i];
    bad[5] = nan;
    occlusion_begin(bad, c.width, c.height);
    occlusion_add_box(-5, -5, -11, 5, 5, -10);
    occlusion_finish();
    EXPECT_FALSE(hidden(behind));

    // Not finished, turned off, a bad viewport, or an eye against an added box.
    occlusion_begin(c.vp, c.width, c.height);
    occlusion_add_box(-5, -5, -11, 5, 5, -10);
    EXPECT_FALSE(hidden(behind));
    occlusion_finish();
    ASSERT_TRUE(hidden(behind));
    occlusion_off();
    EXPECT_FALSE(hidden(behind));
    occlusion_begin(c.vp, 0, c.height);
    occlusion_add_box(-5, -5, -11, 5, 5, -10);
    occlusion_finish();
    EXPECT_FALSE(hidden(behind));
    build(c, {wall, {{-1, -1, -0.5f}, {1, 1, -0.05f}}});
    EXPECT_FALSE(hidden(behind));
}

// The reference: rays through each pixel centre and four points 1/32 pixel around it,
// against the boxes exactly. A box reported hidden must be hit by no such ray before
// an occluder, nor where no occluder is.
struct Ray {
    double o[3], d[3]; // d has component 1 along the view direction: t is view depth
};

// The first depth t >= from at which the ray is inside the box; infinity if none.
double first_inside(const Ray& r, const Box& b, double from) {
    double t0 = from, t1 = 1e30;
    for (int a = 0; a < 3; a++) {
        if (std::fabs(r.d[a]) < 1e-12) {
            if (r.o[a] < b.lo[a] || r.o[a] > b.hi[a])
                return INFINITY;
            continue;
        }
        double u = (b.lo[a] - r.o[a]) / r.d[a], v = (b.hi[a] - r.o[a]) / r.d[a];
        if (u > v)
            std::swap(u, v);
        t0 = std::max(t0, u);
        t1 = std::min(t1, v);
    }
    return t0 <= t1 ? t0 : INFINITY;
}

// Where the ray enters an occluder; infinity when it misses it or enters before the
// near plane (GL clips that face there).
double entry(const Ray& r, const Box& b) {
    const double t = first_inside(r, b, -1e30);
    return t >= NEAR ? t : INFINITY;
}

TEST(Occlusion, NeverHidesWhatRaysSee) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int hidden_count = 0, tested = 0, wrong = 0, truth = 0;
    for (int scene = 0; scene < 6; scene++) {
        // Columns of random heights on a 16 x 16 grid, merged along x where equal.
        std::vector<Box> columns;
        float height[16][16];
        for (auto& row : height)
            for (float& h : row)
                h = std::floor(unit(rng) * 6.0f) + (unit(rng) < 0.1f ? 4.0f : 0.0f);
        for (int z = 0; z < 16; z++)
            for (int x = 0; x < 16;) {
                int e = x + 1;
                while (e < 16 && height[z][e] == height[z][x])
                    e++;
                if (height[z][x] > 0)
                    columns.push_back({{static_cast<float>(x), 0, static_cast<float>(z)},
                                       {static_cast<float>(e), height[z][x], static_cast<float>(z + 1)}});
                x = e;
            }
        Camera c{{-2.0f + unit(rng) * 4, 11.0f + unit(rng) * 3, -2.0f + unit(rng) * 3},
                 {6.0f + unit(rng) * 6, 0.0f, 8.0f + unit(rng) * 6}};
        c.width = 120;
        c.height = 90;
        build(c, columns);

        // The camera's rays, as the projection maps pixel centres.
        const double ty = std::tan(FOV * M_PI / 360.0), tx = ty * c.width / c.height;
        double f[3], r[3], u[3];
        for (int a = 0; a < 3; a++)
            f[a] = c.at[a] - c.eye[a];
        auto normalise = [](double* v) {
            const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            for (int a = 0; a < 3; a++)
                v[a] /= n;
        };
        normalise(f);
        r[0] = -f[2];
        r[1] = 0;
        r[2] = f[0];
        normalise(r);
        u[0] = r[1] * f[2] - r[2] * f[1];
        u[1] = r[2] * f[0] - r[0] * f[2];
        u[2] = r[0] * f[1] - r[1] * f[0];
        const double jitter[5][2] = {
            {0, 0}, {1.0 / 32, 1.0 / 32}, {-1.0 / 32, 1.0 / 32}, {1.0 / 32, -1.0 / 32}, {-1.0 / 32, -1.0 / 32}};
        std::vector<Ray> rays;
        std::vector<double> nearest;
        for (int j = 0; j < c.height; j++)
            for (int i = 0; i < c.width; i++)
                for (const auto& o : jitter) {
                    const double nx = 2.0 * (i + 0.5 + o[0]) / c.width - 1.0;
                    const double ny = 2.0 * (j + 0.5 + o[1]) / c.height - 1.0;
                    Ray ray{{c.eye[0], c.eye[1], c.eye[2]}, {}};
                    for (int a = 0; a < 3; a++)
                        ray.d[a] = f[a] + nx * tx * r[a] + ny * ty * u[a];
                    double t = INFINITY;
                    for (const Box& b : columns)
                        t = std::min(t, entry(ray, b));
                    rays.push_back(ray);
                    nearest.push_back(t);
                }
        for (int k = 0; k < 300; k++) {
            Box b;
            for (int a = 0; a < 3; a++) {
                const float span = a == 1 ? 10.0f : 18.0f;
                b.lo[a] = (a == 1 ? -2.0f : -1.0f) + unit(rng) * span;
                b.hi[a] = b.lo[a] + 0.2f + unit(rng) * 3.0f;
            }
            tested++;
            {
                bool seen = false;
                for (size_t q = 0; q < rays.size() && !seen; q++) {
                    const double t = first_inside(rays[q], b, NEAR);
                    seen = t < INFINITY && !(nearest[q] < t);
                }
                truth += !seen;
            }
            if (!hidden(b))
                continue;
            hidden_count++;
            for (size_t q = 0; q < rays.size(); q++) {
                const double t = first_inside(rays[q], b, NEAR);
                if (t < INFINITY && !(nearest[q] < t)) {
                    wrong++;
                    break;
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    // The check means something only if a fair share of the truly hidden boxes is found
    // (few at this small a viewport, where a tile spans 6 degrees).
    EXPECT_GT(hidden_count, truth / 8) << hidden_count << " of " << tested << ", truly hidden " << truth;
}

} // namespace
