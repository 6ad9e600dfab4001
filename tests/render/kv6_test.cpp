/*
 * Writes small KV6 voxel files into memory byte by byte, loads them and checks what comes out: the
 * model's fields, the refusals, the quads, the tinted colours and the ray hits. The file lists its
 * voxels without their x and y, so the writer derives count tables from the voxel list and the
 * loader has to recover positions from those. File and mesh axes differ: file z runs down from the
 * top and becomes height, mesh Y, while file y becomes mesh Z. The plain mesh serves as the
 * reference for the merged mesh, compared by area per look, and the merged mesh is then the input
 * of the box.
 */
#include "render/kv6.h"
#include "render/matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// A voxel in file terms. The column x, y never reaches the voxel's own record: it is used to count
// voxels per column, and the order of the list has to agree with those counts.
struct FileVoxel {
    uint32_t x, y; // column
    uint16_t z;    // file z, 0 = top
    // 0xRRGGBB; black, 0x000000, stands for the team colour.
    uint32_t color;
    // One bit per visible side, in file axes: 0x01 and 0x02 are x - 1 and x + 1, 0x04 and 0x08 are
    // y - 1 and y + 1, 0x10 and 0x20 are above and below.
    uint8_t faces;
    // Index into kv6_normals.
    uint8_t normal;
};

// Low byte first whatever the host's byte order: 0x20000000 becomes 00 00 00 20.
void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Copies the bit pattern through memcpy, as a cast would convert the value instead: 1.0 goes out
// as 0x3F800000.
void putf(std::vector<uint8_t>& b, float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    put32(b, v);
}

// A KV6 file; voxels must be given column by column (x outer, y inner).
std::vector<uint8_t> kv6_file(uint32_t xs, uint32_t ys, uint32_t zs, const std::vector<FileVoxel>& voxels, float px = 0,
                              float py = 0, float pz = 0) {
    // Byte offsets the tests rely on: magic at 0, sizes at 4, 8 and 12, pivots at 16, 20 and 24,
    // voxel count at 28, then 8 bytes per voxel from 32. After the voxels come xs counts of 4
    // bytes and xs * ys counts of 2 bytes.
    std::vector<uint8_t> b = {'K', 'v', 'x', 'l'};
    put32(b, xs);
    put32(b, ys);
    put32(b, zs);
    putf(b, px);
    putf(b, py);
    putf(b, pz);
    put32(b, static_cast<uint32_t>(voxels.size()));
    for (const FileVoxel& v : voxels) {
        put32(b, v.color | 0xFF000000u); // the top byte is not colour
        put16(b, v.z);
        b.push_back(v.faces);
        b.push_back(v.normal);
    }
    // The two count tables start at zero, so columns without voxels are written too. A voxel's x
    // and y must lie below xs and ys, since they index the tables unchecked.
    std::vector<uint16_t> columns(xs * ys);
    std::vector<uint32_t> per_x(xs);
    for (const FileVoxel& v : voxels) {
        columns[v.x * ys + v.y]++;
        per_x[v.x]++;
    }
    for (uint32_t x : per_x)
        put32(b, x);
    for (uint16_t c : columns)
        put16(b, c);
    return b;
}

// Holds one model that starts zeroed and is cleared after the test. Several tests load into it
// repeatedly, so kv6_load must cope with a model that is already filled.
struct Kv6Test : ::testing::Test {
    Kv6Model model{};
    void TearDown() override { kv6_clear(&model); }
    bool load(const std::vector<uint8_t>& bytes, std::string* output = nullptr) {
        // The loader reports a refusal on stdout. The capture is ended before returning on success
        // and failure alike, because gtest allows one stdout capture at a time.
        testing::internal::CaptureStdout();
        bool ok = kv6_load(&model, bytes.data(), bytes.size(), "test.kv6");
        std::string out = testing::internal::GetCapturedStdout();
        if (output)
            *output = out;
        return ok;
    }
    // Meshes one slot into fresh arrays.
    int mesh(int slot, std::vector<float>& v, std::vector<uint8_t>& c, std::vector<int8_t>& n) {
        // Slots 0 and 1 have a colour here; slot 2 has none, which lets tests ask for a mesh
        // without a team colour.
        static const uint8_t teams[2][3] = {{200, 100, 40}, {12, 64, 255}};
        // Room for the worst case, six faces of four vertices per voxel: 24 vertices with 3
        // position floats, 4 colour bytes and 3 normal bytes each. The return value tells how many
        // were really written.
        size_t count = static_cast<size_t>(model.voxel_count) * 24;
        v.assign(count * 3, 0);
        c.assign(count * 4, 0);
        n.assign(count * 3, 0);
        return kv6_mesh(&model, slot, teams, v.data(), c.data(), n.data());
    }
};

// Two voxels share column (0, 0) and a third sits in (1, 2), so positions come out right only if
// the empty columns between them are counted through.
TEST_F(Kv6Test, LoadsSizesPivotsAndFlipsZ) {
    auto bytes =
        kv6_file(2, 3, 4, {{0, 0, 0, 0x112233, 0x10, 7}, {0, 0, 3, 0x445566, 0x20, 255}, {1, 2, 1, 0x000000, 0x3F, 0}},
                 1.0F, 1.5F, 3.0F);
    ASSERT_TRUE(load(bytes));
    EXPECT_EQ(model.xsiz, 2);
    EXPECT_EQ(model.ysiz, 3);
    EXPECT_EQ(model.zsiz, 4);
    EXPECT_FLOAT_EQ(model.xpiv, 1.0F);
    EXPECT_FLOAT_EQ(model.ypiv, 1.5F);
    EXPECT_FLOAT_EQ(model.zpiv, 1.0F); // size z - file pivot z
    ASSERT_EQ(model.voxel_count, 3);
    const Kv6Voxel& a = model.voxels[0];
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    // The flip is height - 1 - file z: 4 - 1 - 0 = 3 here, 0 for the second voxel at file z 3, and
    // 2 for the third at file z 1.
    EXPECT_EQ(a.z, 3);
    EXPECT_EQ(a.visfaces, 0x10);
    // The normal index takes the top byte: 7 over 0x112233. The 0xFF that the writer put there
    // must be gone.
    EXPECT_EQ(a.color, 0x07112233u);
    EXPECT_EQ(model.voxels[1].z, 0);
    EXPECT_EQ(model.voxels[1].color >> 24, 255u);
    EXPECT_EQ(model.voxels[2].x, 1);
    EXPECT_EQ(model.voxels[2].y, 2);
    EXPECT_EQ(model.voxels[2].z, 2);
}

// Starts from one valid file of 64 bytes and spoils a single field or cuts its end, so that each
// case reaches the check it is named for. The valid file has the column counts 1, 0, 0, 1.
TEST_F(Kv6Test, MalformedFilesAreRefusedWithOneLine) {
    const auto good = kv6_file(2, 2, 4, {{0, 0, 1, 0xFF0000, 0x10, 0}, {1, 1, 2, 0x00FF00, 0x01, 0}});
    // Overwrites a 32-bit field in a copy. Count 3 at offset 28 would need 32 + 24 + 8 + 8 = 72
    // bytes where the file has 64. Count 0x20000000 times 8 bytes is 2^32, which wraps to 0 in 32
    // bits and would slip past a careless size check.
    auto with32 = [&](size_t at, uint32_t v) {
        auto b = good;
        for (int i = 0; i < 4; i++)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    // Start of the per-column counts: header, two voxels of 8 bytes, two x counts of 4 bytes,
    // together 56.
    const size_t columns = 32 + 2 * 8 + 2 * 4;
    // Sets one per-column count. Column 3 set to 0 leaves a sum of 1 for two voxels; column 1 set
    // to 1 makes it 3.
    auto column = [&](int index, uint16_t v) {
        auto b = good;
        b[columns + 2 * index] = static_cast<uint8_t>(v);
        b[columns + 2 * index + 1] = static_cast<uint8_t>(v >> 8);
        return b;
    };
    // Changes the z of the first voxel, which follows its 4 colour bytes. The height is 4, so 3 is
    // the last valid z and 4 the first refused one.
    auto voxel_z = [&](uint16_t z) {
        auto b = good;
        b[32 + 4] = static_cast<uint8_t>(z);
        b[32 + 5] = static_cast<uint8_t>(z >> 8);
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"header only partly", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"truncated voxels", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
        {"truncated column counts", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"bad magic",
         [&] {
             auto b = good;
             b[0] = 'X';
             return b;
         }()},
        {"voxel count beyond the file", with32(28, 3)},
        {"voxel count overflows", with32(28, 0x20000000)},
        {"huge x size", with32(4, 0xFFFFFFFF)},
        {"huge y size", with32(8, 70000)},
        {"zero height with voxels", with32(12, 0)},
        {"columns add up to less", column(3, 0)},
        {"columns add up to more", column(1, 1)},
        {"column longer than the model",
         [&] {
             auto b = column(0, 5); // 5 > height 4; the other columns make up for it
             return b;
         }()},
        {"voxel below the model", voxel_z(4)},
    };
    for (const Case& c : cases) {
        // A good model first, so the refusal must also clear it.
        ASSERT_TRUE(load(good));
        std::string out;
        // A refusal returns false, prints exactly one line that begins with the fixed prefix and
        // the name, and leaves an empty model: no voxels, a null pointer and zero sizes.
        EXPECT_FALSE(load(c.bytes, &out)) << c.name;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.name << ": " << out;
        EXPECT_EQ(out.rfind("Could not load model test.kv6: ", 0), 0u) << c.name << ": " << out;
        EXPECT_EQ(model.voxel_count, 0) << c.name;
        EXPECT_EQ(model.voxels, nullptr) << c.name;
        EXPECT_EQ(model.xsiz + model.ysiz + model.zsiz, 0) << c.name;
    }
}

TEST_F(Kv6Test, ACorruptModelFileIsNamedWithItsFault) {
    // 100 random bytes, without the magic and after it: refused, the line names the file.
    std::vector<uint8_t> noise(100);
    // A fixed seed and unsigned wraparound give the same 100 bytes on every run, so the expected
    // messages stay the same.
    uint32_t r = 12345;
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>((r = r * 1103515245u + 12345u) >> 16);
    // With a valid magic in front, the same noise gets past the first check, and its random sizes
    // are what stops it.
    std::vector<uint8_t> magic = noise;
    std::memcpy(magic.data(), "Kvxl", 4);
    const struct {
        const std::vector<uint8_t>* bytes;
        const char* line;
    } cases[] = {{&noise, ": not a KV6 file\n"}, {&magic, ": model too large\n"}};
    // Goes through a real file, since kv6_load_file takes a path and the printed line has to
    // contain that path in full.
    const std::string path = testing::TempDir() + "corrupt.kv6";
    for (const auto& c : cases) {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(c.bytes->data(), 1, c.bytes->size(), f);
        fclose(f);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(kv6_load_file(&model, path.c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not load model " + path + c.line);
        EXPECT_EQ(model.voxel_count, 0);
    }
    remove(path.c_str());
}

// Three surplus bytes after the tables do no harm, and a bare 32-byte header with zero sizes is a
// valid model. Meshing that one yields 0 vertices from empty arrays.
TEST_F(Kv6Test, TrailingBytesAndEmptyModelsAreAccepted) {
    auto bytes = kv6_file(1, 1, 1, {{0, 0, 0, 0x808080, 0x10, 0}});
    bytes.insert(bytes.end(), {1, 2, 3});
    EXPECT_TRUE(load(bytes));
    EXPECT_EQ(model.voxel_count, 1);
    EXPECT_TRUE(load(kv6_file(0, 0, 0, {})));
    EXPECT_EQ(model.voxel_count, 0);
    std::vector<float> v;
    std::vector<uint8_t> c;
    std::vector<int8_t> n;
    EXPECT_EQ(mesh(0, v, c, n), 0);
}

// File pivot z 0 in a model of height 1 becomes 1 after the flip, which puts the top of the voxel
// exactly at the pivot's height.
TEST_F(Kv6Test, TopFaceIsOneFullBrightQuadFacingUp) {
    ASSERT_TRUE(load(kv6_file(1, 1, 1, {{0, 0, 0, 0x204060, 0x10, 255}}, 0.5F, 0.5F, 0.0F)));
    model.scale = 2.0F;
    std::vector<float> v;
    std::vector<uint8_t> c;
    std::vector<int8_t> n;
    ASSERT_EQ(mesh(2, v, c, n), 4);
    // Cube from ((0 - 0.5) * 2, (0 - 1) * 2, (0 - 0.5) * 2): the top at Y = 0.
    const float expected[4][3] = {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}};
    for (int i = 0; i < 4; i++) {
        for (int k = 0; k < 3; k++)
            EXPECT_FLOAT_EQ(v[i * 3 + k], expected[i][k]) << i << "," << k;
        EXPECT_EQ(c[i * 4 + 0], 0x20);
        EXPECT_EQ(c[i * 4 + 1], 0x40);
        EXPECT_EQ(c[i * 4 + 2], 0x60);
        EXPECT_EQ(c[i * 4 + 3], 255);
        // Normal 255 is file +z (down), which is model -Y.
        EXPECT_EQ(n[i * 3 + 0], 0);
        // Normals are scaled by 128, so a full -1 lands on -128, the lowest value an int8_t holds.
        EXPECT_EQ(n[i * 3 + 1], -128);
        EXPECT_EQ(n[i * 3 + 2], 0);
    }
    // Counter-clockwise seen from above: (b - a) x (c - a) points up.
    float ax = v[3] - v[0], az = v[5] - v[2], bx = v[6] - v[0], bz = v[8] - v[2];
    // The Y part of the cross product; with the expected corners it is 2 * 2 - 0 * 2 = 4. Swapping
    // two corners would turn the sign and the face would be seen from the inside.
    EXPECT_GT(az * bx - ax * bz, 0.0F);
}

TEST_F(Kv6Test, FacesFollowTheirBitsInOrderWithBrightness) {
    ASSERT_TRUE(load(kv6_file(1, 1, 1, {{0, 0, 0, 0xC8C8C8, 0x3F, 0}}, 0, 0, 1.0F))); // the cube spans 0 ... 1
    model.scale = 1.0F;
    std::vector<float> v;
    std::vector<uint8_t> c;
    std::vector<int8_t> n;
    ASSERT_EQ(mesh(0, v, c, n), 24);
    // +Y, -Y, -Z, +Z, -X, +X with brightness 1, 0.6, 0.95, 0.9, 0.85, 0.8 of 200.
    const uint8_t red[6] = {200, 120, 190, 180, 170, 160};
    // For each face in emission order, the axis it is perpendicular to and its position on that
    // axis. All four vertices must share that coordinate.
    const int axis[6] = {1, 1, 2, 2, 0, 0};
    const float side[6] = {1, 0, 0, 1, 0, 1};
    for (int f = 0; f < 6; f++) {
        // A face takes 16 colour bytes, four vertices of four, so this reads the red of its first
        // vertex.
        EXPECT_EQ(c[f * 16], red[f]) << "face " << f;
        for (int k = 0; k < 4; k++)
            EXPECT_FLOAT_EQ(v[(f * 4 + k) * 3 + axis[f]], side[f]) << "face " << f << " vertex " << k;
    }
}

TEST_F(Kv6Test, BlackVoxelsTakeTheSlotsTeamColour) {
    ASSERT_TRUE(load(kv6_file(1, 1, 1, {{0, 0, 0, 0x000000, 0x10, 0}})));
    struct Case {
        int team;
        uint8_t rgb[3];
    };
    // Teams (200, 100, 40) and (12, 64, 255) darkened to 3/4; slot 2 stays black.
    const Case cases[] = {{0, {150, 75, 30}}, {1, {9, 48, 191}}, {2, {0, 0, 0}}, {255, {150, 75, 30}}};
    for (const Case& k : cases) {
        std::vector<float> v;
        std::vector<uint8_t> c;
        std::vector<int8_t> n;
        // Slot 255 wraps to 255 % 3 = 0 and so expects the colour of team 0.
        ASSERT_EQ(mesh(k.team % 3, v, c, n), 4);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(c[i], k.rgb[i]) << "team " << k.team << " channel " << i;
    }
}

// The colour array has two halves: the first 8 bytes receive the tinted colours of two vertices,
// the last 8 hold their untinted base.
TEST_F(Kv6Test, ColorizeTintsAndClamps) {
    uint8_t colors[2 * 2 * 4] = {};
    const uint8_t base[8] = {111, 111, 111, 255, 50, 100, 200, 255};
    memcpy(colors + 8, base, 8);
    model.colors = colors;
    model.size = 2;
    struct Case {
        float tint[3];
        uint8_t first[3], second[3];
    };
    // The expected bytes follow base * tint * 255 / 111, rounded and capped at 255: 50 gives
    // 114.9, so 115, while 200 gives 459, so 255. Half of the first red is 127.5, so 128. The
    // all-zero tint in the middle shows that the next pass starts from the base again and not from
    // the last result.
    const Case cases[] = {
        {{1, 1, 1}, {255, 255, 255}, {115, 230, 255}},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {{0.5F, 0, 1}, {128, 0, 255}, {57, 0, 255}},
    };
    for (const Case& k : cases) {
        model.red = k.tint[0];
        model.green = k.tint[1];
        model.blue = k.tint[2];
        kv6_colorize(&model);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(colors[i], k.first[i]) << i;
            EXPECT_EQ(colors[4 + i], k.second[i]) << i;
        }
        EXPECT_EQ(colors[3], 255);
    }
    // The colours live on this function's stack, so they are detached before TearDown hands the
    // model to kv6_clear.
    model.colors = nullptr;
    model.size = 0;
}

TEST_F(Kv6Test, RayTestUsesTheTransformedModelBox) {
    // 2 x 4 x 6 voxels (x, file y, file z) centred on the pivot: a box of
    // +-1 on X, +-3 on Y (file z) and +-2 on Z (file y) at scale 1.
    ASSERT_TRUE(load(kv6_file(2, 4, 6, {{0, 0, 0, 0x808080, 0x10, 0}}, 1.0F, 2.0F, 3.0F)));
    model.scale = 1.0F;
    float m[16];
    // The matrix calls below work on the selected matrix, and kv6_intersection is given no matrix
    // of its own, so m must be selected before the loop.
    matrix_select(m);
    struct Case {
        const char* name;
        float translate_y, rotate_z;
        Ray ray;
        bool hit;
    };
    // A ray is its origin followed by its direction. Moved up by 10 the box spans Y 7 to 13, so
    // 12.5 hits and 0 misses. Turned by 90 degrees about Z its half sizes 1 and 3 change places,
    // so a height of 2.5 now misses. The ray from Z -5 towards -Z has the box behind it, which
    // must not count as a hit.
    const Case cases[] = {
        {"through the middle", 0, 0, {-5, 0, 0, 1, 0, 0}, true},
        {"inside the height", 0, 0, {-5, 2.9F, 0, 1, 0, 0}, true},
        {"above the box", 0, 0, {-5, 3.1F, 0, 1, 0, 0}, false},
        {"beside it in Z", 0, 0, {0, 0, -5, 0, 0, -1}, false},
        {"along Z", 0, 0, {0, 0, -5, 0, 0, 1}, true},
        {"moved up", 10, 0, {-5, 12.5F, 0, 1, 0, 0}, true},
        {"moved away", 10, 0, {-5, 0, 0, 1, 0, 0}, false},
        {"laid down: now wide in X", 0, 90, {-5, 0, 0, 1, 0, 0}, true},
        {"laid down: now flat in Y", 0, 90, {-5, 2.5F, 0, 1, 0, 0}, false},
    };
    for (const Case& c : cases) {
        // Resets the matrix first, or the moves of earlier cases would add up.
        matrix_identity();
        matrix_translate(0, c.translate_y, 0);
        matrix_rotate(c.rotate_z, 0, 0, 1);
        EXPECT_EQ(kv6_intersection(&model, &c.ray), c.hit) << c.name;
    }
}

TEST(Kv6Normals, GoldenSpiralTable) {
    EXPECT_NEAR(kv6_normals[0][0], 0.08847F, 1e-6F);
    EXPECT_NEAR(kv6_normals[0][2], -0.99608F, 1e-6F);
    EXPECT_NEAR(kv6_normals[1][0], -0.11277F, 1e-6F);
    EXPECT_NEAR(kv6_normals[2][1], -0.1963F, 1e-6F);
    EXPECT_EQ(kv6_normals[255][2], 1.0F);
    // Compares the squared length, which is 1 for a unit vector, so no square root is needed.
    for (int i = 0; i < 256; i++) {
        float l = kv6_normals[i][0] * kv6_normals[i][0] + kv6_normals[i][1] * kv6_normals[i][1] +
                  kv6_normals[i][2] * kv6_normals[i][2];
        EXPECT_NEAR(l, 1.0F, 1e-4F) << i;
    }
}

} // namespace

namespace {

// The file voxels of the filled cells of an xs x ys x zs grid (file axes), each with the
// faces that no filled neighbour covers; look(x, y, z) gives colour and normal index.
template <class Filled, class Look>
std::vector<FileVoxel> solid(uint32_t xs, uint32_t ys, uint16_t zs, Filled filled, Look look) {
    std::vector<FileVoxel> out;
    // Cells outside the grid count as unfilled, which exposes the faces on the border, and filled
    // is never asked about them.
    auto in = [&](int x, int y, int z) {
        return x >= 0 && y >= 0 && z >= 0 && x < int(xs) && y < int(ys) && z < int(zs) && filled(x, y, z);
    };
    for (uint32_t x = 0; x < xs; x++)
        for (uint32_t y = 0; y < ys; y++)
            for (uint16_t z = 0; z < zs; z++) {
                const int i = int(x), j = int(y), k = int(z);
                if (!in(i, j, k))
                    continue;
                // A lone cell gets 0x3F. The first cell of a rod along y has a neighbour at y + 1,
                // loses 0x08 and gets 0x37.
                const uint8_t faces =
                    uint8_t(!in(i - 1, j, k) * 0x01 | !in(i + 1, j, k) * 0x02 | !in(i, j - 1, k) * 0x04 |
                            !in(i, j + 1, k) * 0x08 | !in(i, j, k - 1) * 0x10 | !in(i, j, k + 1) * 0x20);
                const std::pair<uint32_t, uint8_t> l = look(i, j, k);
                // Cells are appended with x outermost, then y, then z, the column order that
                // kv6_file needs.
                out.push_back({x, y, z, l.first, faces, l.second});
            }
    return out;
}

// Area of each look (colour bytes and normal) over the quads of a mesh, per face direction.
std::map<std::tuple<int, uint32_t, int>, float> areas(const float* v, const uint8_t* c, const int8_t* n, int count) {
    std::map<std::tuple<int, uint32_t, int>, float> out;
    for (int q = 0; q < count / 4; q++) {
        const float* p = v + q * 12;
        float e[3], area = 1.0F;
        int axis = 0;
        for (int k = 0; k < 3; k++) {
            // Vertices 0 and 2 are opposite corners, so their differences are the quad's extents.
            // The one extent of zero marks the axis the quad is perpendicular to and is left out
            // of the area.
            e[k] = std::fabs(p[6 + k] - p[k]);
            if (e[k] == 0.0F)
                axis = k;
        }
        for (int k = 0; k < 3; k++)
            area *= k == axis ? 1.0F : e[k];
        // Which way the quad winds (counter-clockwise from outside) tells its side.
        const float a[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]}, b[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
        const float cross[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        // Keeps the two sides of an axis apart: a quad facing +Y gets 1 * 2 + 1 = 3, one facing -Y
        // gets 2.
        const int side = axis * 2 + (cross[axis] > 0);
        const uint32_t colour = uint32_t(c[q * 16]) << 16 | uint32_t(c[q * 16 + 1]) << 8 | c[q * 16 + 2];
        // Adding 128 moves each signed byte into 0 to 255, so the three parts pack without
        // overlapping.
        const int normal = (n[q * 12] + 128) << 16 | (n[q * 12 + 1] + 128) << 8 | (n[q * 12 + 2] + 128);
        out[{side, colour, normal}] += area;
    }
    return out;
}

// The lowest and highest corner of a mesh.
void bounds(const Kv6Mesh& mesh, float lo[3], float hi[3]) {
    for (int k = 0; k < 3; k++) {
        // Start values far outside the tests' models, so the first vertex replaces them. A mesh
        // without vertices leaves lo above hi.
        lo[k] = 1e9F;
        hi[k] = -1e9F;
    }
    for (size_t i = 0; i < mesh.vertices.size(); i++) {
        lo[i % 3] = std::min(lo[i % 3], mesh.vertices[i]);
        hi[i % 3] = std::max(hi[i % 3], mesh.vertices[i]);
    }
}

using Filled = std::function<bool(int, int, int)>;
using Look = std::function<std::pair<uint32_t, uint8_t>(int, int, int)>;
const Filled every = [](int, int, int) { return true; };
const Look brass = [](int, int, int) { return std::make_pair(0xC9A445u, uint8_t(72)); };
// A dark base at file y = 0.
const Look based = [](int, int y, int) { return std::make_pair(y == 0 ? 0x9C7C30u : 0xC9A445u, uint8_t(72)); };

// Joining may change the number of quads but not what is seen: for each direction, colour and
// normal the merged mesh must cover the same area as the plain one.
TEST_F(Kv6Test, MergedMeshJoinsFacesThatLookAlikeAndCoversTheSame) {
    const uint8_t teams[2][3] = {{200, 100, 40}, {12, 64, 255}};
    const Look middle_normal = [](int, int y, int) { return std::make_pair(0xC9A445u, uint8_t(y == 2 ? 161 : 72)); };
    // Black takes 0.75 of team 0: (150, 75, 30).
    const Look team = [](int x, int, int) { return std::make_pair(x ? 0u : 0x964B1Eu, uint8_t(72)); };
    // Cells (0, 0), (0, 1), (1, 1) and (2, 1) in x, z. The two L-shaped sides take 2 quads each,
    // the top 2 at different heights, the +x side 2 at different depths, the bottom and the -x
    // side 1 each: 10.
    const Filled l_shape = [](int x, int, int z) { return z == 1 || x == 0; };
    struct Case {
        const char* what;
        uint32_t xs, ys;
        uint16_t zs;
        Filled filled;
        Look look;
        int quads;
    };
    // The split rods keep 2 ends, and their four long sides break wherever the look changes: into
    // 3 pieces around the odd middle voxel, 2 + 4 * 3 = 14, and into 2 at the differing end, 2 + 4
    // * 2 = 10.
    const Case cases[] = {
        {"one voxel", 1, 1, 1, every, brass, 6},
        {"a rod along y", 1, 5, 1, every, brass, 6},
        {"a 3 x 2 x 2 block", 3, 2, 2, every, brass, 6},
        {"a rod whose middle has another normal", 1, 5, 1, every, middle_normal, 2 + 4 * 3},
        {"a rod whose end has another colour", 1, 5, 1, every, based, 2 + 4 * 2},
        {"an L of four: two planes on top and an L on each side", 3, 1, 2, l_shape, brass, 10},
        {"black voxels in the team colour", 2, 1, 1, every, team, 6},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(load(kv6_file(c.xs, c.ys, c.zs, solid(c.xs, c.ys, c.zs, c.filled, c.look), 0.5F, 1.5F, 2.0F)))
            << c.what;
        // With a scale of 0.5 and these pivots all coordinates are exact in binary and a voxel
        // face has area 0.25, so the sums match exactly and the maps can be compared for equality.
        model.scale = 0.5F;
        std::vector<float> v;
        std::vector<uint8_t> col;
        std::vector<int8_t> n;
        const int count = mesh(0, v, col, n);
        const Kv6Mesh merged = kv6_mesh_merged(&model, 0, teams);
        // size counts vertices, four to a quad, while faces has one entry per quad.
        EXPECT_EQ(merged.size, c.quads * 4) << c.what;
        ASSERT_EQ(merged.faces.size() * 4, size_t(merged.size)) << c.what;
        ASSERT_EQ(merged.vertices.size(), size_t(merged.size) * 3) << c.what;
        EXPECT_EQ(areas(merged.vertices.data(), merged.colors.data(), merged.normals.data(), merged.size),
                  areas(v.data(), col.data(), n.data(), count))
            << c.what;
    }
    // By colour alone the rod with another normal in its middle is one quad a side, lit by the mean normal.
    ASSERT_TRUE(load(kv6_file(1, 5, 1, solid(1, 5, 1, every, middle_normal))));
    const Kv6Mesh coarse = kv6_mesh_merged(&model, 0, teams, false);
    ASSERT_EQ(coarse.size, 24);
    float mean[3] = {};
    for (int y = 0; y < 5; y++) {
        const float* n = kv6_normals[y == 2 ? 161 : 72];
        // Turns a file normal into mesh axes: x stays, height is minus file z, and depth is file
        // y.
        const float axes[3] = {n[0], -n[2], n[1]};
        for (int k = 0; k < 3; k++)
            mean[k] += axes[k] / 5;
    }
    // The mean of unit vectors is shorter than 1, so it is brought back to unit length before
    // scaling by 128. The tolerance of 1 leaves room for rounding to a byte.
    const float length = std::sqrt(mean[0] * mean[0] + mean[1] * mean[1] + mean[2] * mean[2]);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(coarse.normals[k], mean[k] / length * 128, 1.0F) << k;

    // A file may put two voxels in one cell: both are drawn, as kv6_mesh draws them.
    ASSERT_TRUE(load(kv6_file(
        1, 2, 2, {{0, 0, 0, 0xC9A445, 0x3F, 72}, {0, 0, 0, 0xC9A445, 0x3F, 72}, {0, 1, 0, 0xC9A445, 0x3F, 72}})));
    std::vector<float> v;
    std::vector<uint8_t> col;
    std::vector<int8_t> n;
    const int count = mesh(0, v, col, n);
    const Kv6Mesh merged = kv6_mesh_merged(&model, 0, teams);
    // The doubled cell contributes its area twice. A merge that kept one voxel per cell would come
    // out short here.
    EXPECT_EQ(areas(merged.vertices.data(), merged.colors.data(), merged.normals.data(), merged.size),
              areas(v.data(), col.data(), n.data(), count));
}

TEST_F(Kv6Test, BoxTakesTheLargestLookOfEachSideAndARodsOutline) {
    const uint8_t teams[2][3] = {};
    // A rod 4 long along file y (model Z), 2 x 2 across.
    ASSERT_TRUE(load(kv6_file(2, 4, 2, solid(2, 4, 2, every, based))));
    model.scale = 1.0F;
    // The box is built from the merged mesh, not from the model, and always has one quad per side
    // here: 24 vertices.
    Kv6Mesh box = kv6_mesh_box(kv6_mesh_merged(&model, 0, teams));
    ASSERT_EQ(box.size, 24);
    ASSERT_EQ(box.faces.size(), 6u);
    float lo[3], hi[3];
    bounds(box, lo, hi);
    // Mesh order X, Y, Z: file x 2, file z 2, file y 4.
    const float full[3] = {2, 2, 4};
    for (int k = 0; k < 3; k++)
        EXPECT_FLOAT_EQ(hi[k] - lo[k], full[k]) << "a full square section: the bounds, axis " << k;
    // The end at model -Z (file y = 0) is the base; every other side is mostly brass.
    const float brightness[6] = {1.0F, 0.6F, 0.95F, 0.9F, 0.85F, 0.8F};
    for (size_t q = 0; q < box.faces.size(); q++) {
        // The direction is read from the box itself, so the check does not depend on the order of
        // its quads. For the base end the red is 156 * 0.95 = 148.2, cut to 148.
        const int f = box.faces[q];
        EXPECT_EQ(box.colors[q * 16], uint8_t(float(f == 2 ? 0x9C : 0xC9) * brightness[f])) << "face " << f;
    }

    // Three of the four cells of the section: it shrinks to three quarters of the area.
    const Filled three = [](int x, int, int z) { return !(x == 1 && z == 1); };
    ASSERT_TRUE(load(kv6_file(2, 4, 2, solid(2, 4, 2, three, based))));
    box = kv6_mesh_box(kv6_mesh_merged(&model, 0, teams));
    bounds(box, lo, hi);
    // The filled section is 3 cells of a 2 x 2 square. The product is checked, not the two widths,
    // and the length along Z must stay 4.
    EXPECT_NEAR((hi[0] - lo[0]) * (hi[1] - lo[1]), 3.0F, 1e-4F);
    EXPECT_NEAR(hi[2] - lo[2], 4.0F, 1e-5F);
    EXPECT_EQ(kv6_mesh_box(Kv6Mesh{}).size, 0) << "an empty mesh: no box";
}

} // namespace
