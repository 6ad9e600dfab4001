#include "render/chunk_mesh.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "mapgen.h"
#include "world/map.h"
#include "world/map_vxl.h"

namespace {

void map_clear() {
    map_init();
    map_locks_init();
    memset(map_colors, 0xFF, sizeof(uint32_t) * map_size_x * map_size_y * map_size_z);
}

void put(int x, int y, int z, uint32_t c) { map_colors[map_index(x, y, z)] = c; }

struct Quad {
    int p[4][3];
    uint8_t rgb[3];
};

std::vector<Quad> quads_of(const ChunkMesh& m) {
    std::vector<Quad> out(m.vertex_count / 4);
    for (size_t q = 0; q < out.size(); q++) {
        for (int v = 0; v < 4; v++)
            for (int a = 0; a < 3; a++)
                out[q].p[v][a] = m.positions[(q * 4 + v) * 3 + a];
        for (int a = 0; a < 3; a++)
            out[q].rgb[a] = m.colors[q * 12 + a];
        for (int v = 1; v < 4; v++)
            for (int a = 0; a < 3; a++)
                EXPECT_EQ(m.colors[q * 12 + v * 3 + a], out[q].rgb[a]) << "quad " << q << " is not one colour";
    }
    return out;
}

// The runs of a mesh: one after another over the whole mesh, in order of face and then
// cell, each holding quads of its face with corners inside its box. Returns the run of
// each quad (or -1) and adds what is wrong to faults.
int quad_dir(const Quad& q);
// The cell (x, y, z) of a run's first voxel: a face on a positive side lies one past it.
std::array<int, 3> cell_of(const ChunkRun& run) {
    return {(run.x0 - (run.face == CHUNK_FACE_PX)) / CHUNK_CELL_SIDE,
            (run.y0 - (run.face == CHUNK_FACE_TOP)) / CHUNK_CELL_HEIGHT,
            (run.z0 - (run.face == CHUNK_FACE_PZ)) / CHUNK_CELL_SIDE};
}
std::vector<int> check_runs(const ChunkMesh& m, const std::vector<Quad>& quads, size_t& faults) {
    std::vector<int> run_of(quads.size(), -1);
    int32_t at = 0, last_key = -1;
    for (size_t r = 0; r < m.runs.size(); r++) {
        const ChunkRun& run = m.runs[r];
        faults += run.first != at || run.count == 0 || run.count % 4 != 0;
        at = run.first + run.count;
        // The key is only known from the quads: take the first one's cell.
        for (int i = run.first / 4; i < at / 4 && static_cast<size_t>(i) < quads.size(); i++) {
            run_of[static_cast<size_t>(i)] = static_cast<int>(r);
            const Quad& q = quads[static_cast<size_t>(i)];
            faults += quad_dir(q) != run.face;
            for (const auto& c : q.p)
                faults += c[0] - m.x0 < run.x0 || c[0] - m.x0 > run.x1 || c[1] < run.y0 || c[1] > run.y1 ||
                          c[2] - m.z0 < run.z0 || c[2] - m.z0 > run.z1;
        }
        const std::array<int, 3> cell = cell_of(run);
        const int key = run.face * 1000 + cell[1] * 100 + cell[2] * 10 + cell[0];
        faults += key <= last_key;
        last_key = key;
    }
    faults += at != m.vertex_count;
    return run_of;
}

ChunkMesh mesh_of(int x0, int z0, bool greedy) {
    ChunkMesh m;
    m.x0 = x0;
    m.z0 = z0;
    greedy ? chunk_generate_greedy(m) : chunk_generate_naive(m);
    return m;
}

// Face directions: 0 -z, 1 +z, 2 -x, 3 +x, 4 top, 5 bottom (naive emission order).
constexpr int DIR_STEP[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
constexpr float NAIVE_FACTOR[6] = {0.875f, 0.625f, 0.75f, 0.75f, 1.0f, 0.5f};
constexpr float GREEDY_FACTOR[6] = {0.455f, 0.39f, 0.585f, 0.52f, 0.65f, 0.325f};

// The direction a quad faces, from its winding (counter-clockwise seen from outside);
// -1 when the quad is not an axis-aligned rectangle.
int quad_dir(const Quad& q) {
    int e1[3], e2[3], n[3];
    for (int a = 0; a < 3; a++) {
        e1[a] = q.p[1][a] - q.p[0][a];
        e2[a] = q.p[2][a] - q.p[0][a];
    }
    n[0] = e1[1] * e2[2] - e1[2] * e2[1];
    n[1] = e1[2] * e2[0] - e1[0] * e2[2];
    n[2] = e1[0] * e2[1] - e1[1] * e2[0];
    for (int d = 0; d < 6; d++) {
        const int* s = DIR_STEP[d];
        const int dot = n[0] * s[0] + n[1] * s[1] + n[2] * s[2];
        const int len = std::abs(n[0]) + std::abs(n[1]) + std::abs(n[2]);
        if (dot > 0 && dot == len)
            return d;
    }
    return -1;
}

bool solid_wrapped(int x, int y, int z) {
    if (y < 0 || y >= map_size_y)
        return false;
    return map_get((x + map_size_x) % map_size_x, y, (z + map_size_z) % map_size_z) != MAP_EMPTY;
}

bool face_visible(int x, int y, int z, int d) {
    if (!solid_wrapped(x, y, z))
        return false;
    if (d == 4 && y == map_size_y - 1)
        return true;
    if (d == 5 && y == 0)
        return false;
    return !solid_wrapped(x + DIR_STEP[d][0], y + DIR_STEP[d][1], z + DIR_STEP[d][2]);
}

// Unit faces covered by a quad facing d, each named by its voxel.
std::vector<std::array<int, 3>> quad_voxels(const Quad& q, int d) {
    int lo[3], hi[3];
    for (int a = 0; a < 3; a++) {
        lo[a] = std::min({q.p[0][a], q.p[1][a], q.p[2][a], q.p[3][a]});
        hi[a] = std::max({q.p[0][a], q.p[1][a], q.p[2][a], q.p[3][a]});
    }
    const int axis = d / 2 == 0 ? 2 : d / 2 == 1 ? 0 : 1;
    const bool plus = d == 1 || d == 3 || d == 4;
    // The quad lies on the plane; the voxel is behind it.
    hi[axis] = lo[axis] + 1;
    if (plus) {
        lo[axis]--;
        hi[axis]--;
    }
    std::vector<std::array<int, 3>> out;
    for (int x = lo[0]; x < hi[0]; x++)
        for (int y = lo[1]; y < hi[1]; y++)
            for (int z = lo[2]; z < hi[2]; z++)
                out.push_back({x, y, z});
    return out;
}

uint8_t scale(int c, float f) { return static_cast<uint8_t>(static_cast<float>(c) * f); }

} // namespace

TEST(ChunkMesh, SingleVoxelInOpenAir) {
    map_clear();
    put(20, 30, 40, 0x4080C0); // R 0xC0, G 0x80, B 0x40
    put(20, 39, 31, 0x101010); // last voxel of the sunlight diagonal (weight 2), outside the chunk
    const float sun = map_sunblock(20, 30, 40);
    ASSERT_FLOAT_EQ(sun, 125 * 0.007874016f);
    const uint8_t base[3] = {static_cast<uint8_t>(sun * 0xC0), static_cast<uint8_t>(sun * 0x80),
                             static_cast<uint8_t>(sun * 0x40)};

    const ChunkMesh naive = mesh_of(16, 32, false);
    const std::vector<Quad> nq = quads_of(naive);
    ASSERT_EQ(nq.size(), 6u);
    EXPECT_EQ(naive.max_height, 31);
    const int first[6][3] = {{20, 30, 40}, {20, 30, 41}, {20, 30, 40}, {21, 30, 40}, {20, 31, 40}, {20, 30, 40}};
    for (int d = 0; d < 6; d++) {
        EXPECT_EQ(quad_dir(nq[d]), d);
        for (int a = 0; a < 3; a++) {
            EXPECT_EQ(nq[d].p[0][a], first[d][a]) << "face " << d;
            EXPECT_EQ(nq[d].rgb[a], scale(base[a], NAIVE_FACTOR[d])) << "face " << d;
        }
    }
    EXPECT_EQ(nq[4].rgb[0], base[0]); // the top face is the sunlit colour itself

    const ChunkMesh greedy = mesh_of(16, 32, true);
    const std::vector<Quad> gq = quads_of(greedy);
    ASSERT_EQ(gq.size(), 6u);
    EXPECT_EQ(greedy.max_height, 31);
    std::array<int, 6> seen{};
    for (const Quad& q : gq) {
        const int d = quad_dir(q);
        ASSERT_GE(d, 0);
        seen[d]++;
        EXPECT_EQ(q.rgb[0], scale(0xC0, GREEDY_FACTOR[d]));
        EXPECT_EQ(q.rgb[2], scale(0x40, GREEDY_FACTOR[d]));
    }
    EXPECT_EQ(seen, (std::array<int, 6>{1, 1, 1, 1, 1, 1}));
}

TEST(ChunkMesh, MapEdgesBottomTopAndWrap) {
    struct Case {
        const char* name;
        std::vector<std::array<int, 3>> voxels;
        int x0, z0;
        int naive_quads;
    };
    const Case cases[] = {
        {"floor voxel has no bottom", {{20, 0, 20}}, 16, 16, 5},
        {"top voxel keeps its top", {{20, 63, 20}, {20, 62, 20}}, 16, 16, 10},
        {"wrap in x hides -x", {{0, 5, 20}, {511, 5, 20}}, 0, 16, 5},
        {"wrap in z hides -z", {{20, 5, 0}, {20, 5, 511}}, 16, 0, 5},
        {"wrap at +x", {{511, 5, 20}, {0, 5, 20}}, 496, 16, 5},
        {"empty chunk", {}, 48, 48, 0},
    };
    for (const Case& c : cases) {
        map_clear();
        for (auto v : c.voxels)
            put(v[0], v[1], v[2], 0x335577);
        for (bool greedy : {false, true}) {
            const ChunkMesh m = mesh_of(c.x0, c.z0, greedy);
            if (!greedy) {
                EXPECT_EQ(m.vertex_count, 4 * c.naive_quads) << c.name;
            }
            if (c.voxels.empty()) {
                EXPECT_EQ(m.vertex_count, 0) << c.name;
                EXPECT_EQ(m.max_height, 1) << c.name;
            }
        }
    }
}

TEST(ChunkMesh, GreedyMergesEqualColoursOnly) {
    map_clear();
    for (int z = 16; z < 32; z++)
        for (int x = 32; x < 48; x++)
            put(x, 0, z, 0x2F6F2F);
    auto top_quads = [](bool greedy) {
        int n = 0;
        for (const Quad& q : quads_of(mesh_of(32, 16, greedy)))
            n += quad_dir(q) == 4;
        return n;
    };
    EXPECT_EQ(top_quads(false), 256);
    EXPECT_EQ(top_quads(true), 1);
    put(47, 0, 31, 0x0000FF); // one corner in another colour
    EXPECT_GT(top_quads(true), 1);
    for (const Quad& q : quads_of(mesh_of(32, 16, true))) {
        const auto voxels = quad_voxels(q, quad_dir(q));
        for (const auto& v : voxels)
            EXPECT_EQ(map_get(v[0], v[1], v[2]), map_get(voxels[0][0], voxels[0][1], voxels[0][2]));
    }

    // A tower of 64 equal voxels: one quad per side and the top.
    map_clear();
    for (int y = 0; y < 64; y++)
        put(70, y, 70, 0x808080);
    const std::vector<Quad> tower = quads_of(mesh_of(64, 64, true));
    ASSERT_EQ(tower.size(), 5u);
    for (const Quad& q : tower)
        if (quad_dir(q) != 4) {
            EXPECT_EQ(quad_voxels(q, quad_dir(q)).size(), 64u);
        }
}

// On every chunk of a generated map: the naive mesh has one unit quad per visible face,
// in emission order, shaded by sunlight; the greedy mesh covers exactly the same faces,
// each exactly once, with quads that never span two colours.
TEST(ChunkMesh, GreedyAndNaiveCoverTheSameFacesOnAGeneratedMap) {
    map_init();
    map_locks_init();
    const std::vector<uint32_t> gen = mapgen_generate(1);
    std::copy(gen.begin(), gen.end(), map_colors);

    size_t naive_total = 0, greedy_total = 0, faults = 0;
    ChunkMesh naive_record; // reused between runs like a worker's record
    std::vector<uint8_t> face_seen(6 * 16 * 16 * 64);
    for (int chunk = 0; chunk < 1024 && faults < 20; chunk++) {
        const int x0 = (chunk % 32) * 16, z0 = (chunk / 32) * 16;
        naive_record.x0 = x0;
        naive_record.z0 = z0;
        chunk_generate_naive(naive_record);
        const ChunkMesh greedy = mesh_of(x0, z0, true);
        EXPECT_EQ(naive_record.max_height, greedy.max_height);
        EXPECT_EQ(naive_record.capacity % CHUNK_MESH_GROW_QUADS, 0);
        auto slot = [&](int d, const std::array<int, 3>& v) {
            return ((d * 16 + (v[2] - z0)) * 16 + (v[0] - x0)) * 64 + v[1];
        };

        // Naive: unit quads, visible faces, grouped by direction in the face buckets
        // and in scan order within each, sunlight colour.
        std::fill(face_seen.begin(), face_seen.end(), 0);
        const std::vector<Quad> nq = quads_of(naive_record);
        const std::vector<int> run_of = check_runs(naive_record, nq, faults);
        long last_key = -1;
        for (size_t i = 0; i < nq.size(); i++) {
            const Quad& q = nq[i];
            const int d = quad_dir(q);
            const auto voxels = d < 0 ? std::vector<std::array<int, 3>>{} : quad_voxels(q, d);
            if (voxels.size() != 1 || run_of[i] < 0) {
                faults++;
                continue;
            }
            // The voxel lies in its run's cell; within a run the quads keep scan order.
            const auto& v = voxels[0];
            const ChunkRun& run = naive_record.runs[static_cast<size_t>(run_of[i])];
            const std::array<int, 3> cell = cell_of(run);
            faults += (v[0] - x0) / CHUNK_CELL_SIDE != cell[0] || v[1] / CHUNK_CELL_HEIGHT != cell[1] ||
                      (v[2] - z0) / CHUNK_CELL_SIDE != cell[2];
            const long key = run_of[i] * 100000000L + ((static_cast<long>(v[2]) * 512 + v[0]) * 64 + v[1]);
            faults += key <= last_key || !face_visible(v[0], v[1], v[2], d);
            last_key = key;
            face_seen[slot(d, v)] = 1;
            const uint32_t c = map_get(v[0], v[1], v[2]);
            const float sun = map_sunblock(v[0], v[1], v[2]);
            for (int a = 0; a < 3; a++) {
                const int base = static_cast<int>(sun * static_cast<float>((c >> (8 * a)) & 0xFF));
                faults += q.rgb[a] != scale(base, NAIVE_FACTOR[d]);
            }
        }
        // Every visible face of the chunk has its naive quad.
        size_t visible = 0;
        for (int z = z0; z < z0 + 16; z++)
            for (int x = x0; x < x0 + 16; x++)
                for (int y = 0; y < 64; y++)
                    for (int d = 0; d < 6; d++)
                        visible += face_visible(x, y, z, d);
        EXPECT_EQ(nq.size(), visible) << "chunk " << chunk;

        // Greedy: the same faces, once each, one colour per quad, in runs.
        const std::vector<Quad> gq = quads_of(greedy);
        check_runs(greedy, gq, faults);
        for (const Quad& q : gq) {
            const int d = quad_dir(q);
            if (d < 0) {
                faults++;
                continue;
            }
            const auto voxels = quad_voxels(q, d);
            const uint32_t c = map_get(voxels[0][0], voxels[0][1], voxels[0][2]);
            for (int a = 0; a < 3; a++)
                faults += q.rgb[a] != scale((c >> (8 * a)) & 0xFF, GREEDY_FACTOR[d]);
            for (const auto& v : voxels) {
                const bool inside = v[0] >= x0 && v[0] < x0 + 16 && v[2] >= z0 && v[2] < z0 + 16;
                if (!inside || map_get(v[0], v[1], v[2]) != c || face_seen[slot(d, v)] != 1) {
                    faults++;
                    continue;
                }
                face_seen[slot(d, v)] = 2;
            }
            greedy_total++;
        }
        for (uint8_t s : face_seen)
            faults += s == 1; // a naive face that no greedy quad covers
        naive_total += nq.size();
    }
    EXPECT_EQ(faults, 0u);
    EXPECT_LT(greedy_total * 2, naive_total);
    printf("quads per map: naive %zu, greedy %zu\n", naive_total, greedy_total);
}

TEST(ChunkMesh, NaiveReusesItsArraysAfterAGreedyRun) {
    map_clear();
    for (int z = 0; z < 16; z++)
        for (int x = 0; x < 16; x++)
            for (int y = 0; y < 64; y += 2)
                put(x, y, z, 0x010101u * static_cast<uint32_t>((x * 7 + y + z) & 0x7F));
    const ChunkMesh fresh = mesh_of(0, 0, false);
    ChunkMesh m;
    chunk_generate_naive(m);
    chunk_generate_greedy(m); // leaves arrays sized for its own quads
    chunk_generate_naive(m);
    EXPECT_EQ(m.vertex_count, fresh.vertex_count);
    ASSERT_GE(m.positions.size(), static_cast<size_t>(m.vertex_count) * 3);
    EXPECT_TRUE(
        std::equal(fresh.positions.begin(), fresh.positions.begin() + fresh.vertex_count * 3, m.positions.begin()));
    EXPECT_TRUE(std::equal(fresh.colors.begin(), fresh.colors.begin() + fresh.vertex_count * 3, m.colors.begin()));
}

// Meshing threads hold several column read locks while a map load takes every write
// lock in index order: the two must never wait on each other. A deadlock aborts.
TEST(ChunkMesh, MeshersAndMapLoadsNeverDeadlock) {
    map_clear();
    std::vector<uint8_t> vxl;
    ASSERT_TRUE(mapgen_vxl_encode(mapgen_generate(4).data(), vxl));
    std::atomic<bool> stop{false}, done{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 1200 && !done; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done) {
            fprintf(stderr, "meshers and map loads deadlocked\n");
            abort();
        }
    });
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; w++)
        workers.emplace_back([&, w] {
            ChunkMesh m;
            for (int i = 0; !stop; i++) {
                // Chunks on the map edges take wrapped, out-of-order column locks.
                m.x0 = (i % 2) ? 496 : 0;
                m.z0 = ((i / 2 + w) % 2) ? 496 : 0;
                (i + w) % 2 ? chunk_generate_greedy(m) : chunk_generate_naive(m);
            }
        });
    for (int load = 0; load < 16; load++) {
        EXPECT_TRUE(map_vxl_load(vxl, map_colors));
        for (int k = 0; k < 64; k++)
            map_set(511, k % 64, (k * 37) % 512, MAP_EMPTY);
    }
    stop = true;
    for (std::thread& t : workers)
        t.join();
    done = true;
    watchdog.join();
}
