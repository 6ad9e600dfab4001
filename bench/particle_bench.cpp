// Main-thread cost of a full particle pool per frame: particle_update and
// particle_render of 8192 live cubes scattered over a generated map, on the GL of
// the display (run under Xvfb for Mesa's software rasteriser). Reported beside
// the 16.7 ms frame of 60 frames per second; the draw is finished with glFinish
// in the figure "with_finish_us" so that the rasteriser's share shows too; "sent"
// counts the cubes that reach the driver (the others are out of view), "points"
// those of them drawn as one point (a picture of a pixel or three).
// Beside it the drawing of 64 cartridge cases in view, far away and close by.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "assetgen.h"
#include "base/clock.h"
#include "bench_gl.h"
#include "bench_world.h"
#include "render/glx.h"
#include "render/kv6.h"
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
    if (!bench_gl_context())
        return false;
    bench_load_generated_map();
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
    // The clock particle_render reads: update and drawing agree on every particle's age.
    const float start = static_cast<float>(window_time());
    float now = start;
    for (auto _ : state) {
        // Keep the pool full and young: the benchmark outlives a particle's 2 s.
        if (now - start > 1.0f) {
            for (Particle& p : particles) {
                p.alive = 1;
                p.fade = 0.0f;
            }
        }
        now = static_cast<float>(window_time());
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
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const ParticleView view = particle_view(viewport[2], viewport[3]);
    int sent = 0, points = 0;
    for (const Particle& p : particles)
        if (p.alive && particle_visible(view, p.x, p.y, p.z, p.size / 2)) {
            float at[3];
            sent++;
            points += particle_point_size(view, p.x, p.y, p.z, p.size / 2, at) > 0;
        }
    state.counters["live"] = particle_count();
    state.counters["sent"] = sent;
    state.counters["points"] = points;
    state.counters["update_us"] = u;
    state.counters["render_us"] = r;
    state.counters["main_thread_us"] = u + r;
    state.counters["with_finish_us"] = median(finish_us);
    state.counters["frame_us"] = FRAME_US;
    state.counters["share_of_frame_pct"] = 100.0 * (u + r) / FRAME_US;
}
BENCHMARK(BM_particle_update_render_8192)->Unit(benchmark::kMicrosecond)->Iterations(300);

// 64 casings over an 8 x 8 grid of the given spacing (units) around (254, 40, 254), seen
// from the debris view (about 57 units away) or from `back` units before the grid, 2 above it.
void casings_bench(benchmark::State& state, float spacing, float back) {
    if (!gl_up()) {
        state.SkipWithError("no GL context (run under a display)");
        return;
    }
    // The client's three casing models, as the asset step makes them.
    AssetList assets;
    assetgen_models(assets);
    const struct {
        Kv6Model* model;
        const char* path;
    } casings[] = {{&model_semi_casing, "kv6/semicasing.kv6"},
                   {&model_smg_casing, "kv6/smgcasing.kv6"},
                   {&model_shotgun_casing, "kv6/shotguncasing.kv6"}};
    for (const auto& c : casings)
        for (const AssetFile& f : assets)
            if (f.path == c.path) {
                kv6_clear(c.model);
                kv6_load(c.model, f.bytes.data(), f.bytes.size(), c.path);
                c.model->scale = 0.0125f; // as kv6_init gives them
            }
    particle_init();
    const float direction[3] = {0.3f, 0.2f, 0.9f};
    for (int k = 0; k < 64; k++) {
        const float at[3] = {254.0f + spacing * static_cast<float>(k % 8 - 4), 40.0f,
                             254.0f + spacing * static_cast<float>(k / 8 - 4)};
        particle_create_casing(at, direction, direction, static_cast<uint8_t>(k % 3));
    }
    look_at_debris();
    if (back > 0.0f) {
        matrix_select(matrix_view);
        matrix_identity();
        matrix_look_at(254, 42, 254 - back, 254, 40, 254, 0, 1, 0);
        matrix_select(matrix_model);
    }
    // The state world_render draws particles in.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glShadeModel(GL_FLAT);
    particle_render(); // the first draw meshes the casings
    std::vector<double> render_us;
    for (auto _ : state) {
        auto t0 = Clock::now();
        particle_render();
        render_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        glFinish();
    }
    std::sort(render_us.begin(), render_us.end());
    state.counters["render_us"] = render_us.empty() ? 0.0 : render_us[render_us.size() / 2];
    glShadeModel(GL_SMOOTH);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    particle_init();
}

// Far away, as other players' casings mostly are: a pixel or two each.
void BM_particle_render_64_casings(benchmark::State& state) { casings_bench(state, 1.0f, 0.0f); }
BENCHMARK(BM_particle_render_64_casings)->Unit(benchmark::kMicrosecond)->Iterations(100);

// At the distance of a fight across a street: 4 to 7 pixels long.
void BM_particle_render_64_casings_mid(benchmark::State& state) { casings_bench(state, 0.5f, 14.0f); }
BENCHMARK(BM_particle_render_64_casings_mid)->Unit(benchmark::kMicrosecond)->Iterations(100);

// Close by, as the player's own casings: 10 to 40 pixels long.
void BM_particle_render_64_casings_near(benchmark::State& state) { casings_bench(state, 0.25f, 3.0f); }
BENCHMARK(BM_particle_render_64_casings_near)->Unit(benchmark::kMicrosecond)->Iterations(100);

} // namespace
