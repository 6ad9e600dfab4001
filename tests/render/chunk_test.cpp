#include "render/chunk.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "game/camera.h"
#include "world/map.h"

namespace {

// Records what the hand-off would upload, without a GL context.
struct Uploads {
    std::vector<int> order;         // chunk indices in upload order
    std::vector<int> vertices;      // by chunk index
    std::vector<int> minimap_calls; // by chunk index
} uploads;

int chunk_index(const Chunk& c) { return static_cast<int>(&c - chunks); }
void sink_create(Chunk&) {}
void sink_upload(Chunk& c, const ChunkMesh& mesh) {
    uploads.order.push_back(chunk_index(c));
    uploads.vertices[chunk_index(c)] = mesh.vertex_count;
}
void sink_minimap(int x0, int z0, const uint8_t*) { uploads.minimap_calls[(z0 / 16) * 32 + x0 / 16]++; }
constexpr ChunkSink test_sink = {sink_create, sink_upload, sink_minimap};

void empty_dirty_list() {
    // Marks then drains through the hand-off: the list has no other way out.
    while (!chunk_dirty_list().empty() || chunk_pending() > 0) {
        chunk_update_all(camera_x, camera_z, false);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

class ChunkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        map_init();
        // Other suites of this binary may have left a map behind; these tests count on air.
        memset(map_colors, 0xFF, sizeof(uint32_t) * map_size_x * map_size_y * map_size_z);
        chunk_set_sink(&test_sink);
        chunk_init();
    }
    void SetUp() override {
        uploads = {};
        uploads.vertices.assign(CHUNK_COUNT, -1);
        uploads.minimap_calls.assign(CHUNK_COUNT, 0);
        empty_dirty_list();
        uploads.order.clear();
        camera_x = 256.0f;
        camera_z = 256.0f;
    }
    // Runs frames until every chunk is meshed; returns the frame count.
    static int run_until_ready() {
        int frames = 0;
        while (chunk_pending() > 0 && frames < 1000000) {
            chunk_update_all(camera_x, camera_z, false);
            frames++;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return frames;
    }
};

TEST_F(ChunkTest, DirtyListHoldsEachChunkOnce) {
    struct Case {
        int x, z, index;
    } cases[] = {{0, 0, 0}, {15, 15, 0}, {16, 5, 1}, {5, 16, 32}, {511, 511, 1023}, {300, 40, 2 * 32 + 18}};
    for (const Case& c : cases) {
        chunk_block_update(c.x, 7, c.z);
        chunk_block_update(c.x, 60, c.z);
    }
    std::vector<int32_t> got(chunk_dirty_list().begin(), chunk_dirty_list().end());
    EXPECT_EQ(got, (std::vector<int32_t>{0, 1, 32, 1023, 82}));

    empty_dirty_list();
    for (int z = 0; z < 512; z += 16)
        for (int x = 0; x < 512; x += 16)
            chunk_block_update(x, 0, z);
    EXPECT_EQ(chunk_dirty_list().size(), static_cast<size_t>(CHUNK_COUNT));
}

TEST_F(ChunkTest, RebuildHandsOutNearestFirst) {
    chunk_rebuild_all();
    ASSERT_EQ(chunk_dirty_list().size(), static_cast<size_t>(CHUNK_COUNT));
    EXPECT_EQ(chunk_dirty_list()[0], 0);
    EXPECT_EQ(chunk_dirty_list()[1023], 1023);
    // Camera on the origin of chunk (16, 16): the first frame fills every job of the
    // workers with the chunks nearest to it, ties in list order.
    chunk_update_all(camera_x, camera_z, false);
    std::vector<int32_t> left(chunk_dirty_list().begin(), chunk_dirty_list().end());
    const int jobs = CHUNK_WORKERS * CHUNK_WORKER_JOBS;
    EXPECT_EQ(left.size(), static_cast<size_t>(CHUNK_COUNT - jobs));
    auto distance = [](int32_t idx) {
        const int dx = (idx % 32) * 16 - 256, dz = (idx / 32) * 16 - 256;
        return dx * dx + dz * dz;
    };
    int farthest_handed = 0, nearest_left = 1 << 30;
    for (int32_t i = 0; i < CHUNK_COUNT; i++) {
        const bool waiting = std::count(left.begin(), left.end(), i) == 1;
        EXPECT_EQ(waiting, !chunks[i].meshing) << i;
        if (waiting)
            nearest_left = std::min(nearest_left, distance(i));
        else
            farthest_handed = std::max(farthest_handed, distance(i));
    }
    EXPECT_LE(farthest_handed, nearest_left);
    for (int handed : {528, 496, 527, 529})
        EXPECT_EQ(std::count(left.begin(), left.end(), handed), 0) << handed;
    // The order of the rest is kept.
    EXPECT_TRUE(std::is_sorted(left.begin(), left.end()));
}

TEST_F(ChunkTest, ChunkHeldByWorkerIsNotHandedTwice) {
    chunk_block_update(256, 0, 256); // chunk 528
    chunk_update_all(camera_x, camera_z, false);
    ASSERT_TRUE(chunks[528].meshing);
    chunk_block_update(256, 0, 256);
    chunk_block_update(0, 0, 0);
    // 528 is queued again but waits for its first mesh to be uploaded.
    EXPECT_EQ(chunk_dirty_list().size(), 2u);
    EXPECT_EQ(chunk_dirty_list()[chunk_dirty_nearest(256, 256)], 0);
    run_until_ready();
    EXPECT_EQ(std::count(uploads.order.begin(), uploads.order.end(), 528), 2);
}

TEST_F(ChunkTest, MeshesAndOverviewFollowTheMap) {
    const uint32_t red = 0x000000FF, green = 0x0000FF00;
    map_set(20, 10, 20, red); // chunk 33, column not on the 64 grid
    map_set(64, 5, 20, red);  // chunk 36, column on the white grid line
    run_until_ready();
    chunk_rebuild_all();
    int frames = run_until_ready();
    EXPECT_GE(frames, CHUNK_COUNT / (CHUNK_WORKERS * CHUNK_WORKER_JOBS));
    for (int i = 0; i < CHUNK_COUNT; i++) {
        ASSERT_TRUE(chunks[i].created) << i;
        ASSERT_GE(uploads.vertices[i], 0) << i;
        ASSERT_GE(uploads.minimap_calls[i], 1) << i;
    }
    EXPECT_EQ(chunks[33].max_height, 11);
    EXPECT_EQ(uploads.vertices[33], 24);
    auto texel = [](int x, int z) {
        const uint8_t* t = map_minimap + 4 * (x + 512 * z);
        return static_cast<uint32_t>(t[0] | t[1] << 8 | t[2] << 16 | t[3] << 24);
    };
    EXPECT_EQ(texel(20, 20), 0xFF0000FFu);
    EXPECT_EQ(texel(64, 20), 0xFFFFFFFFu);

    // An emptied column keeps its last colour; a new top colour replaces it.
    map_set(20, 10, 20, MAP_EMPTY);
    map_set(21, 12, 20, green);
    run_until_ready();
    EXPECT_EQ(texel(20, 20), 0xFF0000FFu);
    EXPECT_EQ(texel(21, 20), 0xFF00FF00u);
    EXPECT_EQ(chunks[33].max_height, 13);
    map_set(21, 12, 20, MAP_EMPTY);
    run_until_ready();
}

// CPU time of the whole process (every thread), in seconds.
double process_cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Nothing dirty, a frame's hand-off every 16 ms: the workers sleep. Polling
// workers burnt a sixth of a core each; the bound leaves room for a loaded machine.
TEST_F(ChunkTest, IdleWorkersCostNoCpu) {
    ASSERT_EQ(chunk_pending(), 0);
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = process_cpu_seconds();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        chunk_update_all(camera_x, camera_z, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double share = (process_cpu_seconds() - cpu0) / wall;
    EXPECT_LT(share, 0.04) << "idle process used " << share * 100 << " % of a core";
    // Still awake to work: a hand-off is meshed at once.
    map_set(40, 3, 40, 0x00FF00);
    EXPECT_LT(run_until_ready(), 100000);
    EXPECT_EQ(uploads.order, std::vector<int>{66});
    map_set(40, 3, 40, MAP_EMPTY);
    run_until_ready();
}

// Shut-down wakes the sleeping workers and ends them; a chunk a worker held is queued
// again, and the workers started anew mesh it.
TEST_F(ChunkTest, ShutdownEndsWorkersAndRequeuesTheirChunks) {
    chunk_block_update(256, 0, 256); // chunk 528
    chunk_update_all(camera_x, camera_z, false);
    ASSERT_TRUE(chunks[528].meshing);
    const auto start = std::chrono::steady_clock::now();
    chunk_shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(chunks[528].meshing);
    ASSERT_EQ(chunk_dirty_list().size(), 1u);
    EXPECT_EQ(chunk_dirty_list()[0], 528);
    chunk_init();
    run_until_ready();
    EXPECT_EQ(chunk_pending(), 0);
    EXPECT_EQ(std::count(uploads.order.begin(), uploads.order.end(), 528), 1);
}

TEST(ChunkGrid, WrapReducesAndOffsets) {
    struct Case {
        int cell, reduced;
        float offset;
    } cases[] = {{-9, 23, -512}, {-1, 31, -512}, {0, 0, 0}, {31, 31, 0}, {32, 0, 512}, {40, 8, 512}};
    for (const Case& c : cases) {
        float offset = 1.0f;
        EXPECT_EQ(chunk_wrap(c.cell, 512, &offset), c.reduced) << c.cell;
        EXPECT_EQ(offset, c.offset) << c.cell;
    }
}

int all_inside(float, float, float, float, float) { return 2; }
int none_inside(float, float, float, float, float) { return 0; }

TEST(ChunkGrid, VisibleListIsCulledSortedAndBounded) {
    static ChunkCell cells[CHUNK_GRID_CELLS];
    int n = chunk_visible(0.0f, 0.0f, 128.0f, all_inside, cells);
    ASSERT_GT(n, 0);
    // The copy of column 31 just left of the map edge is drawn.
    EXPECT_NE(std::find_if(cells, cells + n, [](const ChunkCell& c) { return c.column == -1 && c.row == 0; }),
              cells + n);
    auto dist = [](const ChunkCell& c) {
        float dx = c.column * 16 + 8.0f, dz = c.row * 16 + 8.0f;
        return static_cast<int>(dx * dx + dz * dz);
    };
    for (int i = 0; i < n; i++) {
        float ox = cells[i].column * 16.0f, oz = cells[i].row * 16.0f;
        EXPECT_LT(ox * ox + oz * oz, 144.0f * 144.0f);
        if (i > 0) {
            EXPECT_LE(dist(cells[i - 1]), dist(cells[i]));
        }
    }
    EXPECT_EQ(chunk_visible(0.0f, 0.0f, 128.0f, none_inside, cells), 0);
    // A huge render distance lets the whole grid through without overrunning.
    EXPECT_EQ(chunk_visible(256.0f, 256.0f, 100000.0f, all_inside, cells), CHUNK_GRID_CELLS);
}

} // namespace

namespace {

int chunk_of(int x, int z) { return (z / 16) * 32 + x / 16; }

// A cleared map whose writes mark chunks, as chunk_init installs it.
void marks_ready() {
    map_init();
    map_locks_init();
    memset(map_colors, 0xFF, sizeof(uint32_t) * map_size_x * map_size_y * map_size_z);
    map_set_hook = chunk_on_voxel_set;
}

} // namespace

TEST(ChunkMarks, OutsideVoxelsMarkNothing) {
    marks_ready();
    map_colors[map_index(0, 0, 0)] = 0x123456;
    const auto before = chunk_dirty_list();
    const std::vector<int32_t> dirty(before.begin(), before.end());
    const int cases[][3] = {{-1, 0, 0}, {0, 64, 0}, {0, 0, 512}, {512, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(map_get(c[0], c[1], c[2]), MAP_EMPTY) << c[0] << "," << c[1] << "," << c[2];
        map_set(c[0], c[1], c[2], 0x00FF00);
    }
    const auto after = chunk_dirty_list();
    EXPECT_EQ(std::vector<int32_t>(after.begin(), after.end()), dirty);
    EXPECT_EQ(map_get(0, 0, 0), 0x123456u);
    EXPECT_EQ(map_get(511, 63, 511), MAP_EMPTY);
}

TEST(ChunkMarks, SetMarksTheChunksThatShowTheVoxel) {
    struct Case {
        int x, z;
        std::vector<std::pair<int, int>> columns; // columns whose chunks are marked, in call order
    };
    const Case cases[] = {
        {16, 5, {{16, 5}, {15, 5}}},
        {0, 0, {{0, 0}, {511, 0}, {0, 511}}},
        {15, 15, {{15, 15}, {16, 15}, {15, 16}, {16, 16}}},
        {511, 511, {{511, 511}, {0, 511}, {511, 0}}},
        {16, 31, {{16, 31}, {15, 31}, {16, 32}, {15, 32}}},
        {100, 100, {{100, 100}}},
    };
    marks_ready();
    for (const Case& c : cases) {
        const auto span = chunk_dirty_list();
        std::vector<int32_t> expected(span.begin(), span.end());
        for (auto [x, z] : c.columns)
            if (std::find(expected.begin(), expected.end(), chunk_of(x, z)) == expected.end())
                expected.push_back(chunk_of(x, z));
        map_set(c.x, 10, c.z, 0x0000FF);
        const auto after = chunk_dirty_list();
        EXPECT_EQ(std::vector<int32_t>(after.begin(), after.end()), expected) << c.x << "," << c.z;
        EXPECT_EQ(map_get(c.x, 10, c.z), 0x0000FFu);
    }
    map_set(16, 10, 5, MAP_EMPTY);
    EXPECT_EQ(map_get(16, 10, 5), MAP_EMPTY);
}

// A view that sees everywhere from an eye, without fog.
CullView open_view(float x, float y, float z) {
    CullView view{};
    view.eye[0] = x;
    view.eye[1] = y;
    view.eye[2] = z;
    for (auto& plane : view.planes)
        plane[3] = 1.0f; // 0 x + 0 y + 0 z + 1 >= 0: inside
    return view;
}

// A lone voxel's six faces, one run each: which of them a view can see.
TEST(ChunkRuns, OnlyRunsThatCanShowAPixelAreKept) {
    map_init();
    map_locks_init();
    memset(map_colors, 0xFF, sizeof(uint32_t) * map_size_x * map_size_y * map_size_z);
    map_colors[map_index(20, 30, 40)] = 0x4080C0;
    ChunkMesh mesh;
    mesh.x0 = 16;
    mesh.z0 = 32;
    chunk_generate_naive(mesh);
    ASSERT_EQ(mesh.vertex_count, 24);
    ASSERT_EQ(mesh.runs.size(), 6u);
    for (size_t f = 0; f < 6; f++) {
        EXPECT_EQ(mesh.runs[f].face, f);
        EXPECT_EQ(mesh.runs[f].first, static_cast<int32_t>(f) * 4);
        EXPECT_EQ(mesh.runs[f].count, 4);
    }
    // The +x face's box: x at its plane, y and z over the voxel, relative to the origin.
    const ChunkRun& px = mesh.runs[CHUNK_FACE_PX];
    EXPECT_EQ(std::vector<int>({px.x0, px.x1, px.y0, px.y1, px.z0, px.z1}), std::vector<int>({5, 5, 30, 31, 8, 9}));

    struct Case {
        const char* what;
        CullView view;
        std::vector<int> faces; // ChunkFace, in order
    };
    CullView outside = open_view(25, 35, 45);
    outside.planes[0][0] = 1.0f; // x >= 100 only
    outside.planes[0][3] = -100.0f;
    CullView fogged = open_view(25, 35, 45), clear = fogged;
    fogged.fog_x = clear.fog_x = 200.0f;
    fogged.fog_z = clear.fog_z = 40.0f;
    fogged.fog_reach = 150.0f;
    clear.fog_reach = 200.0f;
    const Case cases[] = {
        {"above, +x, +z", open_view(25, 35, 45), {CHUNK_FACE_PZ, CHUNK_FACE_PX, CHUNK_FACE_TOP}},
        {"above, -x, -z", open_view(15, 35, 35), {CHUNK_FACE_NZ, CHUNK_FACE_NX, CHUNK_FACE_TOP}},
        {"under it", open_view(20.5f, 10, 40.5f), {CHUNK_FACE_BOTTOM}},
        {"within the margin of the +x plane", open_view(21.005f, 30.5f, 40.5f), {CHUNK_FACE_PX}},
        {"inside it", open_view(20.5f, 30.5f, 40.5f), {}},
        {"edge-on from afar: the margin grows",
         open_view(20.9f, 30.5f, 140),
         {CHUNK_FACE_PZ, CHUNK_FACE_NX, CHUNK_FACE_PX, CHUNK_FACE_TOP, CHUNK_FACE_BOTTOM}},
        {"outside the frustum", outside, {}},
        {"beyond the fog", fogged, {}},
        {"within the fog", clear, {CHUNK_FACE_PZ, CHUNK_FACE_PX, CHUNK_FACE_TOP}},
    };
    for (const Case& c : cases) {
        std::vector<int> got;
        for (const ChunkRun& run : mesh.runs)
            if (chunk_run_can_show(run, 16, 32, c.view))
                got.push_back(run.face);
        EXPECT_EQ(got, c.faces) << c.what;
    }
    // A copy of the chunk one map further along x: the same runs, seen from the copy's side.
    std::vector<int> got;
    for (const ChunkRun& run : mesh.runs)
        if (chunk_run_can_show(run, 16 + 512, 32, open_view(25 + 512, 35, 45)))
            got.push_back(run.face);
    EXPECT_EQ(got, std::vector<int>({CHUNK_FACE_PZ, CHUNK_FACE_PX, CHUNK_FACE_TOP}));

    // The eye of a view matrix: a look-at from (3, 4, 5).
    const float view[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 5, -4, -3, 1}; // R: x->-z, z->x
    float eye[3];
    cull_eye(view, eye);
    EXPECT_FLOAT_EQ(eye[0], 3);
    EXPECT_FLOAT_EQ(eye[1], 4);
    EXPECT_FLOAT_EQ(eye[2], 5);
}

// On bumpy ground, from eyes all round: the draws cover every run that can show a pixel,
// are in mesh order, apart and never shorter than the shortest draw (or the whole mesh).
TEST(ChunkRuns, DrawsCoverTheVisibleRunsAndAreNeverShort) {
    map_init();
    map_locks_init();
    memset(map_colors, 0xFF, sizeof(uint32_t) * map_size_x * map_size_y * map_size_z);
    for (int z = 16; z < 64; z++)
        for (int x = 0; x < 48; x++)
            for (int y = 0; y < 10 + (x * 7 + z * 13) % 9; y++)
                map_colors[map_index(x, y, z)] = 0x208040 + static_cast<uint32_t>(y);
    ChunkMesh mesh;
    mesh.x0 = 16;
    mesh.z0 = 32;
    chunk_generate_naive(mesh);
    Chunk chunk{};
    chunk.runs = mesh.runs;
    chunk.display_list.size = static_cast<uint32_t>(mesh.vertex_count);
    ASSERT_GT(mesh.runs.size(), 40u);

    uint32_t seed = 7;
    auto next = [&seed] { return static_cast<float>((seed = seed * 1103515245u + 12345u) >> 16 & 0x7FFF) / 32768.0f; };
    for (int trial = 0; trial < 200; trial++) {
        CullView view = open_view(next() * 64 - 8, next() * 40, next() * 64 + 8);
        if (trial % 2) { // half of them through a plane that cuts the chunk
            const float nx = next() - 0.5f, nz = next() - 0.5f;
            view.planes[1][0] = nx;
            view.planes[1][2] = nz;
            view.planes[1][3] = -(nx * 24 + nz * 40);
        }
        std::vector<GlxRange> draws;
        chunk_visible_runs(chunk, 16, 32, view, draws);
        for (size_t i = 0; i < draws.size(); i++) {
            EXPECT_GE(draws[i].first, 0);
            EXPECT_LE(draws[i].first + draws[i].count, mesh.vertex_count);
            EXPECT_GE(draws[i].count, std::min(CHUNK_RUN_MIN_VERTICES, mesh.vertex_count));
            if (i > 0)
                EXPECT_GT(draws[i].first, draws[i - 1].first + draws[i - 1].count) << "draws join when they touch";
        }
        for (const ChunkRun& run : mesh.runs) {
            if (!chunk_run_can_show(run, 16, 32, view))
                continue;
            const bool covered = std::any_of(draws.begin(), draws.end(), [&](const GlxRange& d) {
                return d.first <= run.first && run.first + run.count <= d.first + d.count;
            });
            EXPECT_TRUE(covered) << "trial " << trial << ": run at " << run.first;
        }
    }
}
