/*
 * Checks the matrix functions, which all work on one currently selected 4 x 4 matrix and share one
 * stack. The fixture empties that stack, selects its own m and resets it to identity before each
 * test. Tests then build a transform and either compare the 16 elements or send a point through
 * matrix_vector. Because selection is global, a test that selects another array must select m
 * again before it goes on with m.
 */
#include "render/matrix.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Selection and stack outlive a single test, so SetUp restores both and each test starts with m
// selected, identity in it and nothing pushed.
struct MatrixTest : ::testing::Test {
    float m[16] = {};
    void SetUp() override {
        // Empty the shared stack left by other tests.
        while (matrix_stack_size() > 0) {
            // Output is captured so that anything matrix_pop prints during the clean-up stays out
            // of the log.
            testing::internal::CaptureStdout();
            matrix_pop();
            testing::internal::GetCapturedStdout();
        }
        matrix_select(m);
        matrix_identity();
    }
};

// Elements are stored column by column, so 12, 13 and 14 hold the translation. An eps of 0 demands
// equal values.
void expect_matrix(const float* actual, const float* expected, float eps = 1e-5F) {
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(actual[i], expected[i], eps) << "element " << i;
}

// Transforms a point with w = 1 and returns x, y, z.
std::array<float, 3> apply(float x, float y, float z) {
    float v[4] = {x, y, z, 1.0F};
    // matrix_vector works in place and divides by the resulting w, so projections come back in
    // normalised device coordinates.
    matrix_vector(v);
    return {v[0], v[1], v[2]};
}

TEST_F(MatrixTest, MultiplyIsPreMultiplication) {
    float a[16];
    matrix_select(a);
    matrix_identity();
    matrix_scale(2.0F);
    matrix_select(m);
    // m is still the identity from SetUp, so the product must be A itself.
    matrix_multiply(a);
    expect_matrix(m, a);

    matrix_identity();
    matrix_translate(1, 0, 0);
    matrix_multiply(a);
    EXPECT_FLOAT_EQ(m[12], 2.0F); // A applies after the translation
    EXPECT_FLOAT_EQ(m[0], 2.0F);

    matrix_identity();
    matrix_translate(1, 0, 0);
    matrix_scale(2.0F); // post-multiplication keeps the translation
    EXPECT_FLOAT_EQ(m[12], 1.0F);
}

TEST_F(MatrixTest, TranslateRotateScaleMoveVerticesLikeFixedFunction) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas capture nothing and act on the
        // selected matrix.
        void (*build)();
        float in[3];
        float out[3];
    };
    // The transform called last reaches the point first. Translate then rotate takes (1, 0, 0) to
    // (0, 1, 0) and then to (5, 1, 0), while the other order goes by (6, 0, 0) to (0, 6, 0). The
    // point_at cases turn the +X axis towards a direction of any length, and look_at puts what
    // lies ahead on -Z, so a point 4 units in front lands at z = -4.
    const Case cases[] = {
        {"translate", [] { matrix_translate(1, 2, 3); }, {1, 1, 1}, {2, 3, 4}},
        {"rotate 90 about z", [] { matrix_rotate(90, 0, 0, 1); }, {1, 0, 0}, {0, 1, 0}},
        {"rotate 90 about y", [] { matrix_rotate(90, 0, 1, 0); }, {1, 0, 0}, {0, 0, -1}},
        {"rotate -90 about x", [] { matrix_rotate(-90, 1, 0, 0); }, {0, 1, 0}, {0, 0, -1}},
        {"rotate 180 about z", [] { matrix_rotate(180, 0, 0, 1); }, {1, 2, 0}, {-1, -2, 0}},
        {"scale3", [] { matrix_scale3(2, 3, 4); }, {1, 1, 1}, {2, 3, 4}},
        {"translate then rotate",
         [] {
             matrix_translate(5, 0, 0);
             matrix_rotate(90, 0, 0, 1);
         },
         {1, 0, 0},
         {5, 1, 0}},
        {"rotate then translate",
         [] {
             matrix_rotate(90, 0, 0, 1);
             matrix_translate(5, 0, 0);
         },
         {1, 0, 0},
         {0, 6, 0}},
        {"point at +x", [] { matrix_point_at(3, 0, 0); }, {1, 0, 0}, {1, 0, 0}},
        {"point at +z", [] { matrix_point_at(0, 0, 2); }, {1, 0, 0}, {0, 0, 1}},
        {"point at -x", [] { matrix_point_at(-1, 0, 0); }, {1, 0, 0}, {-1, 0, 0}},
        {"point at up", [] { matrix_point_at(0, 1, 0); }, {1, 0, 0}, {0, 1, 0}},
        {"point at diagonal", [] { matrix_point_at(1, 1, 0); }, {1, 0, 0}, {0.70710677F, 0.70710677F, 0}},
        {"look at -z from origin", [] { matrix_look_at(0, 0, 0, 0, 0, -1, 0, 1, 0); }, {0, 0, -5}, {0, 0, -5}},
        {"look at +x from (0,0,3)", [] { matrix_look_at(0, 0, 3, 1, 0, 3, 0, 1, 0); }, {4, 0, 3}, {0, 0, -4}},
    };
    for (const Case& c : cases) {
        // The build functions multiply onto what is already there, so without this reset each case
        // would inherit the previous one.
        matrix_identity();
        c.build();
        auto out = apply(c.in[0], c.in[1], c.in[2]);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(out[i], c.out[i], 1e-5F) << c.name << " component " << i;
    }
}

TEST_F(MatrixTest, RotateAxisIsNormalisedAndZeroAxisIsNoOp) {
    matrix_translate(1, 2, 3);
    float before[16];
    memcpy(before, m, sizeof(m));
    // An axis of length 0 can't be normalised, so the call must leave the matrix exactly as it
    // was.
    matrix_rotate(37, 0, 0, 0);
    expect_matrix(m, before, 0.0F);

    matrix_rotate(37, 0, 2, 0);
    float doubled[16];
    memcpy(doubled, m, sizeof(m));
    // Goes back to the state before the first rotation, so both rotations start from the same
    // matrix and only the axis length differs.
    matrix_load(before);
    matrix_rotate(37, 0, 1, 0);
    expect_matrix(m, doubled, 0.0F);
}

TEST_F(MatrixTest, PointAtUpIsANinetyDegreeRollAboutZ) {
    // Straight up is the special direction where the heading around Y is undefined. Comparing the
    // whole matrix also fixes where Y and Z end up, which sending only +X through it would not
    // show.
    matrix_point_at(0, 1, 0);
    float expected[16];
    matrix_select(expected);
    matrix_identity();
    matrix_rotate(90, 0, 0, 1);
    matrix_select(m);
    expect_matrix(m, expected);
}

TEST_F(MatrixTest, PerspectiveAndOrthoMatchTheClassicFormulas) {
    matrix_perspective(90, 1, 1, 3);
    // With near 1 and far 3, element 10 is (3 + 1) / (1 - 3) = -2 and element 14 is 2 * 3 * 1 / (1
    // - 3) = -3. The -1 in element 11 copies -z into w.
    const float persp[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0};
    expect_matrix(m, persp);

    matrix_identity();
    matrix_perspective(60, 2, 0.1F, 100);
    // The cotangent of half the 60 degree field of view, in radians. Only the horizontal element
    // is divided by the aspect of 2.
    float f = 1.0F / tanf(30.0F * 3.14159265F / 180.0F);
    EXPECT_NEAR(m[0], f / 2, 1e-4F);
    EXPECT_NEAR(m[5], f, 1e-4F);

    matrix_identity();
    matrix_ortho(0, 800, 0, 600, -1, 1);
    // A window pixel maps to normalised device coordinates with y up.
    auto corner = apply(800, 600, 0);
    EXPECT_NEAR(corner[0], 1, 1e-6F);
    EXPECT_NEAR(corner[1], 1, 1e-6F);
    auto origin = apply(0, 0, 0.5F);
    EXPECT_NEAR(origin[0], -1, 1e-6F);
    EXPECT_NEAR(origin[1], -1, 1e-6F);
    EXPECT_NEAR(origin[2], -0.5F, 1e-6F);
}

TEST_F(MatrixTest, VectorDividesByWAndKeepsW) {
    matrix_perspective(90, 1, 1, 3);
    float v[4] = {1, 1, -2, 1};
    matrix_vector(v);
    // w becomes -z = 2, and x, y and z are divided by it. The undivided 2 stays in v[3], so a
    // caller can still read the depth.
    EXPECT_FLOAT_EQ(v[3], 2.0F);
    EXPECT_FLOAT_EQ(v[0], 0.5F);
    EXPECT_FLOAT_EQ(v[1], 0.5F);
    EXPECT_FLOAT_EQ(v[2], (-2.0F * -2.0F - 3.0F) / 2.0F);
}

TEST_F(MatrixTest, PushPopBoundsAndLifoOrder) {
    // Each level gets its own X translation, so the pops below can tell which level they brought
    // back.
    for (int i = 0; i < MATRIX_STACK_DEPTH; i++) {
        matrix_identity();
        matrix_translate(static_cast<float>(i), 0, 0);
        matrix_push();
    }
    EXPECT_EQ(matrix_stack_size(), MATRIX_STACK_DEPTH);
    matrix_identity();
    matrix_scale(5);
    float current[16];
    memcpy(current, m, sizeof(m));

    testing::internal::CaptureStdout();
    // A push onto the full stack prints a message and changes neither the depth nor the selected
    // matrix.
    matrix_push();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Matrix stack overflow!\n");
    EXPECT_EQ(matrix_stack_size(), MATRIX_STACK_DEPTH);
    expect_matrix(m, current, 0.0F);

    for (int i = MATRIX_STACK_DEPTH - 1; i >= 0; i--) {
        matrix_pop();
        EXPECT_FLOAT_EQ(m[12], static_cast<float>(i));
        // The scale of 5 was never stored, so a 1 here shows that the pop replaced the whole
        // matrix.
        EXPECT_FLOAT_EQ(m[0], 1.0F);
    }
    memcpy(current, m, sizeof(m));
    testing::internal::CaptureStdout();
    // A pop from the empty stack prints a message and keeps the last restored matrix, translation
    // 0.
    matrix_pop();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Matrix stack underflow!\n");
    expect_matrix(m, current, 0.0F);
    EXPECT_EQ(matrix_stack_size(), 0);
}

TEST_F(MatrixTest, OneStackSharedBetweenMatrices) {
    matrix_translate(7, 0, 0);
    matrix_push();
    float other[16];
    matrix_select(other);
    matrix_identity();
    // The stack keeps values and not the array they came from, so a caller must select the right
    // matrix before popping.
    matrix_pop(); // writes into the matrix selected now
    EXPECT_FLOAT_EQ(other[12], 7.0F);
}

} // namespace
