// Main-thread cost of a full particle pool per frame: particle_update and
// particle_render of 8192 live cubes scattered over a generated map, on the GL of
// the display (run under Xvfb for Mesa's software rasteriser). Reported beside
// the 16.7 ms frame of 60 frames per second; the draw is finished with glFinish
// in the figure "with_finish_us" so that the rasteriser's share shows too.
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "mapgen.h"
#include "render/glx.h"
#include "render/matrix.h"
#include "render/particle.h"
#include "world/map.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double FRAME_US = 1e6 / 60.0;

bool gl_up() {
    static int state = 0; // 0 not tried, 1 up, -1 failed
    if (state)
        return state > 0;
    state = -1;
    // The client's allocator policy at start-up (see main.cpp).
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    if (!glfwGetCurrentContext()) {
        if (!glfwInit())
            return false;
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        GLFWwindow* window = glfwCreateWindow(800, 600, "particle_bench", nullptr, nullptr);
        if (!window)
            return false;
        glfwMakeContextCurrent(window);
        glfwSwapInterval(0);
        glx_init();
    }
    map_init();
    map_locks_init();
    const std::vector<uint32_t> colors = mapgen_generate(1);
    memcpy(map_colors, colors.data(), colors.size() * sizeof(uint32_t));
    state = 1;
    return true;
}

void look_at_debris() {
    matrix_select(matrix_projection);
    matrix_identity();
    matrix_perspective(70.0f, 800.0f / 600.0f, 0.1f, 320.0f);
    matrix_upload_p();
    matrix_select(matrix_view);
    matrix_identity();
    matrix_look_at(256, 60, 200, 256, 30, 256, 0, 1, 0);
    matrix_select(matrix_model);
    matrix_identity();
    matrix_upload();
}

void BM_particle_update_render_8192(benchmark::State& state) {
    if (!gl_up()) {
        state.SkipWithError("no GL context (run under a display)");
        return;
    }
    particle_init();
    // 64 bursts of 128 over the middle of the map, as after a fire fight.
    for (int b = 0; b < 64; b++)
        particle_create(0x3070A0, 236.0f + (b % 8) * 5, 45.0f, 236.0f + (b / 8) * 5, 2.5f, 1.0f, 128, 0.1f, 0.4f);
    look_at_debris();
    std::vector<double> update_us, render_us, finish_us;
    const float start = static_cast<float>(glfwGetTime());
    float now = start;
    for (auto _ : state) {
        // Keep the pool full and young: the benchmark outlives a particle's 2 s.
        if (now - start > 1.0f) {
            for (Particle& p : particles) {
                p.alive = 1;
                p.fade = 0.0f;
            }
        }
        now = static_cast<float>(glfwGetTime());
        auto t0 = Clock::now();
        particle_update_at(1.0f / 60, now);
        auto t1 = Clock::now();
        particle_render();
        auto t2 = Clock::now();
        glFinish();
        auto t3 = Clock::now();
        update_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        render_us.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        finish_us.push_back(std::chrono::duration<double, std::micro>(t3 - t0).count());
    }
    auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double u = median(update_us), r = median(render_us);
    state.counters["live"] = particle_count();
    state.counters["update_us"] = u;
    state.counters["render_us"] = r;
    state.counters["main_thread_us"] = u + r;
    state.counters["with_finish_us"] = median(finish_us);
    state.counters["frame_us"] = FRAME_US;
    state.counters["share_of_frame_pct"] = 100.0 * (u + r) / FRAME_US;
}
BENCHMARK(BM_particle_update_render_8192)->Unit(benchmark::kMicrosecond)->Iterations(300);

} // namespace
