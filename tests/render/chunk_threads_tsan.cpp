// The three meshing workers against the main thread's map loads and voxel
// writes. Built with -DSW_TSAN=ON this is the ThreadSanitizer run: any data race
// or lock-order inversion fails it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "game/camera.h"
#include "render/chunk.h"
#include "render/chunk_mesh.h"
#include "ui/config.h"
#include "world/map.h"
#include "world/map_vxl.h"

namespace {

std::vector<int> uploaded_vertices(CHUNK_COUNT, -1); // last upload per chunk
int upload_count = 0;

int index_of(const Chunk& c) { return static_cast<int>(&c - chunks); }
void sink_create(Chunk&) {}
void sink_upload(Chunk& c, const ChunkMesh& mesh) {
    uploaded_vertices[index_of(c)] = mesh.vertex_count;
    upload_count++;
}
void sink_minimap(int, int, const uint8_t*) {}
constexpr ChunkSink sink = {sink_create, sink_upload, sink_minimap};

// A VXL stream whose every column is one run of two voxels at a height that varies with seed.
std::vector<uint8_t> make_vxl(int seed) {
    std::vector<uint8_t> v;
    v.reserve(512 * 512 * 12);
    for (int y = 0; y < 512; y++) {
        for (int x = 0; x < 512; x++) {
            uint8_t top = static_cast<uint8_t>(10 + (x * 7 + y * 3 + seed) % 40);
            uint8_t span[12] = {0,
                                top,
                                static_cast<uint8_t>(top + 1),
                                0,
                                static_cast<uint8_t>(x),
                                static_cast<uint8_t>(y),
                                static_cast<uint8_t>(seed),
                                0,
                                40,
                                80,
                                120,
                                0};
            v.insert(v.end(), span, span + 12);
        }
    }
    return v;
}

void frames_until_ready() {
    for (int i = 0; i < 2000000 && chunk_pending() > 0; i++) {
        chunk_update_all(camera_x, camera_z, settings.greedy_meshing == 1);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    ASSERT_EQ(chunk_pending(), 0);
}

void start_workers() {
    map_init();
    chunk_set_sink(&sink);
    chunk_init();
}

// Random voxel writes while the workers mesh, a few per frame, then frames until all is uploaded.
void write_voxels(int count) {
    for (int i = 0; i < count; i++) {
        int x = rand() % 512, y = rand() % 64, z = rand() % 512;
        map_set(x, y, z, (i & 1) ? MAP_EMPTY : static_cast<uint32_t>(rand() & 0xFFFFFF));
        if (i % 4 == 0)
            chunk_update_all(camera_x, camera_z, settings.greedy_meshing == 1);
    }
    frames_until_ready();
}

// What was uploaded last is the mesh of the map as it stands now: no older
// mesh overtook a newer one.
void expect_meshes_current() {
    ChunkMesh mesh;
    for (int i = 0; i < CHUNK_COUNT; i++) {
        mesh.x0 = (i % 32) * 16;
        mesh.z0 = (i / 32) * 16;
        if (settings.greedy_meshing)
            chunk_generate_greedy(mesh);
        else
            chunk_generate_naive(mesh);
        ASSERT_EQ(uploaded_vertices[i], mesh.vertex_count) << "chunk " << i;
    }
}

// Runs with the lock-order checker on, voxel writes only: the map is filled
// before the workers start.
TEST(ChunkThreads, LockOrderHoldsWhileVoxelsChange) {
    map_init();
    for (int z = 0; z < 512; z++)
        for (int x = 0; x < 512; x++)
            for (int y = 0; y < 10 + (x * 7 + z * 3) % 40; y++)
                map_colors[map_index(x, y, z)] = static_cast<uint32_t>(x | z << 8 | y << 18);
    start_workers();
    srand(3);
    for (int round = 0; round < 2; round++) {
        settings.greedy_meshing = round;
        chunk_rebuild_all();
        camera_x = static_cast<float>(rand() % 512);
        camera_z = static_cast<float>(rand() % 512);
        write_voxels(3000);
    }
    expect_meshes_current();
}

// Whole-map loads between the voxel writes, with both meshers.
TEST(ChunkThreads, WorkersMeshWhileMapsLoad) {
    start_workers();
    srand(7);
    for (int round = 0; round < 4; round++) {
        settings.greedy_meshing = round % 2;
        std::vector<uint8_t> vxl = make_vxl(round);
        ASSERT_TRUE(map_vxl_load(vxl, map_colors));
        chunk_rebuild_all();
        camera_x = static_cast<float>(rand() % 512);
        camera_z = static_cast<float>(rand() % 512);
        write_voxels(3000);
    }
    EXPECT_GE(upload_count, 4 * CHUNK_COUNT);
    expect_meshes_current();
}

} // namespace
