// Main-thread cost of the world per frame: the chunk hand-off and the culled
// drawing of a generated map, with a real GL context (run under a display,
// e.g. xvfb-run). Each benchmark reports the median and worst frame besides
// Google Benchmark's mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "bench_gl.h"
#include "bench_world.h"
#include "game/camera.h"
#include "render/chunk.h"
#include "render/glx.h"
#include "render/matrix.h"
#include "ui/config.h"
#include "world/map.h"

namespace {

using Clock = std::chrono::steady_clock;

struct BenchWorld {
    bool ready = false;
    bool failed = false;
    int frames_to_ready = 0;
};
BenchWorld bench_world;

void set_camera_matrices() {
    matrix_select(matrix_projection);
    matrix_identity();
    matrix_perspective(70.0f, 800.0f / 600.0f, 0.1f, settings.render_distance + 192.0f);
    matrix_select(matrix_view);
    matrix_identity();
    Vec3f d = camera_direction();
    matrix_look_at(camera_x, camera_y, camera_z, camera_x + d.x, camera_y + d.y, camera_z + d.z, 0, 1, 0);
    matrix_select(matrix_model);
    matrix_identity();
    matrix_upload_p();
    matrix_upload();
    camera_extract_frustum();
}

// One hidden window, a generated map and every chunk meshed and uploaded.
bool world_up() {
    if (bench_world.ready || bench_world.failed)
        return bench_world.ready;
    bench_world.failed = true;
    if (!bench_gl_context())
        return false;
    config_defaults(&settings);
    bench_load_generated_map();
    chunk_init();
    camera_x = 256.0f, camera_y = 45.0f, camera_z = 256.0f;
    chunk_rebuild_all();
    while (chunk_pending() > 0) {
        chunk_update_all(camera_x, camera_z, false);
        bench_world.frames_to_ready++;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bench_world.failed = false;
    bench_world.ready = true;
    return true;
}

void report(benchmark::State& state, std::vector<double>& frame_us) {
    if (frame_us.empty())
        return;
    std::sort(frame_us.begin(), frame_us.end());
    state.counters["median_us"] = frame_us[frame_us.size() / 2];
    state.counters["worst_us"] = frame_us.back();
}

// A frame with nothing to do: three worker locks and the empty dirty list.
void BM_ChunkUpdateAllIdle(benchmark::State& state) {
    if (!world_up()) {
        state.SkipWithError("no GL context (run under a display)");
        return;
    }
    std::vector<double> frame_us;
    for (auto _ : state) {
        auto t = Clock::now();
        chunk_update_all(camera_x, camera_z, false);
        frame_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
    }
    report(state, frame_us);
}
BENCHMARK(BM_ChunkUpdateAllIdle);

// A frame that uploads three finished meshes and hands out three more: the busiest hand-off.
void BM_ChunkUpdateAllUploads(benchmark::State& state) {
    if (!world_up()) {
        state.SkipWithError("no GL context (run under a display)");
        return;
    }
    std::vector<double> frame_us;
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < CHUNK_WORKERS; i++, next = (next + 37) % CHUNK_COUNT)
            chunk_block_update((next % 32) * 16, 0, (next / 32) * 16);
        chunk_update_all(camera_x, camera_z, false);
        while (chunk_dirty_list().size() > 0)
            chunk_update_all(camera_x, camera_z, false);
        // Let the workers finish, so the measured frame takes three uploads.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        state.ResumeTiming();
        auto t = Clock::now();
        chunk_update_all(camera_x, camera_z, false);
        frame_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
    }
    report(state, frame_us);
}
BENCHMARK(BM_ChunkUpdateAllUploads)->Iterations(300);

// Culling and drawing every visible chunk from a camera over the map centre.
void BM_ChunkDrawVisible(benchmark::State& state) {
    if (!world_up()) {
        state.SkipWithError("no GL context (run under a display)");
        return;
    }
    camera_x = 256.0f, camera_y = 45.0f, camera_z = 256.0f;
    camera_rot_x = 2.04f, camera_rot_y = 1.79f;
    set_camera_matrices();
    std::vector<double> frame_us;
    for (auto _ : state) {
        auto t = Clock::now();
        chunk_draw_visible(camera_x, camera_z, settings.render_distance, camera_cube_in_frustum);
        frame_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
        state.PauseTiming();
        glFinish(); // the rasteriser's work is not the main thread's
        state.ResumeTiming();
    }
    report(state, frame_us);
    state.counters["frames_to_ready"] = bench_world.frames_to_ready;
}
BENCHMARK(BM_ChunkDrawVisible)->Iterations(300);

// The culling alone, without GL: the CPU part of the draw.
void BM_ChunkCulling(benchmark::State& state) {
    if (!world_up()) {
        state.SkipWithError("no GL context (run under a display)");
        return;
    }
    set_camera_matrices();
    static ChunkCell cells[CHUNK_GRID_CELLS];
    int n = 0;
    for (auto _ : state) {
        n = chunk_visible(camera_x, camera_z, settings.render_distance, camera_cube_in_frustum, cells);
        benchmark::DoNotOptimize(n);
    }
    state.counters["visible"] = n;
}
BENCHMARK(BM_ChunkCulling);

} // namespace
