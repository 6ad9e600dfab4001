// The occlusion buffer on the flight over a generated map (seed 1): a circle of
// radius 150 around the map centre at height 48, looking ahead and a little down, at
// 800 x 600 with the scene's projection. Per frame the chunks in view add their
// occluders nearest first, then every run (one face direction of one cell) that may
// face the eye and passes the frustum is tested. Reports the main-thread time of all
// occlusion calls per frame (median and 99th percentile, against the 0.8 ms goal; of it
// the building up to occlusion_finish) and
// the share of tested runs and of their vertices found hidden, and (untimed) of whole
// cells (4 x 4 columns x 16 heights holding surface) in the frustum.
// Two sets of occluders: the meshers' boxes from the bottom up, and the same boxes
// starting at the lowest column around them ("trimmed"), whose sides below that
// the neighbours cover anyway.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "bench_world.h"
#include "game/camera.h"
#include "render/chunk.h"
#include "render/chunk_mesh.h"
#include "render/matrix.h"
#include "render/occlusion.h"
#include "world/map.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int FLIGHT_FRAMES = 240;
constexpr float RENDER_DISTANCE = 128.0f;

struct OccBox {
    float x0, y0, z0, x1, y1, z1;
};
struct OccRun {
    OccBox box;
    int face, vertices;
};
struct OccChunk {
    std::vector<OccBox> occluders, trimmed; // in the chunk's frame
    std::vector<OccRun> runs;
    std::vector<OccBox> cells; // of the cells holding surface: the box of their runs
    int max_height = 1;
};

std::vector<OccChunk>& occ_chunks() {
    static std::vector<OccChunk> chunks = [] {
        bench_load_generated_map();
        // Solid voxels from the bottom up, per column.
        std::vector<int> floor(static_cast<size_t>(map_size_x) * map_size_z);
        for (int z = 0; z < map_size_z; z++)
            for (int x = 0; x < map_size_x; x++) {
                int h = 0;
                while (h < map_size_y && map_colors[map_index(x, h, z)] != MAP_EMPTY)
                    h++;
                floor[static_cast<size_t>(z) * map_size_x + x] = h;
            }
        auto floor_at = [&](int x, int z) {
            x = (x % map_size_x + map_size_x) % map_size_x;
            z = (z % map_size_z + map_size_z) % map_size_z;
            return floor[static_cast<size_t>(z) * map_size_x + x];
        };
        std::vector<OccChunk> out(CHUNK_COUNT);
        ChunkMesh mesh;
        for (int i = 0; i < CHUNK_COUNT; i++) {
            mesh.x0 = (i % CHUNKS_PER_SIDE) * CHUNK_SIZE;
            mesh.z0 = (i / CHUNKS_PER_SIDE) * CHUNK_SIZE;
            chunk_generate_greedy(mesh);
            OccChunk& c = out[i];
            c.max_height = mesh.max_height;
            for (const ChunkRun& r : mesh.runs)
                c.runs.push_back({{static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.z0),
                                   static_cast<float>(r.x1), static_cast<float>(r.y1), static_cast<float>(r.z1)},
                                  r.face,
                                  r.count});
            constexpr int side = CHUNK_SIZE / CHUNK_CELL_SIDE, layers = 64 / CHUNK_CELL_HEIGHT;
            std::vector<OccBox> cell(side * side * layers, OccBox{1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f});
            for (const OccRun& r : c.runs) {
                // The run's voxels: a face on a voxel's upper side lies one beyond it.
                const int vx = static_cast<int>(r.box.x0) - (r.face == CHUNK_FACE_PX);
                const int vy = static_cast<int>(r.box.y0) - (r.face == CHUNK_FACE_TOP);
                const int vz = static_cast<int>(r.box.z0) - (r.face == CHUNK_FACE_PZ);
                const int cx = std::clamp(vx / CHUNK_CELL_SIDE, 0, side - 1);
                const int cz = std::clamp(vz / CHUNK_CELL_SIDE, 0, side - 1);
                const int cy = std::clamp(vy / CHUNK_CELL_HEIGHT, 0, layers - 1);
                OccBox& b = cell[(cy * side + cz) * side + cx];
                b = {std::min(b.x0, r.box.x0), std::min(b.y0, r.box.y0), std::min(b.z0, r.box.z0),
                     std::max(b.x1, r.box.x1), std::max(b.y1, r.box.y1), std::max(b.z1, r.box.z1)};
            }
            for (const OccBox& b : cell)
                if (b.x0 < b.x1)
                    c.cells.push_back(b);
            for (const ChunkOccluder& o : mesh.occluders) {
                const OccBox b{static_cast<float>(o.x0), 0.0f,
                               static_cast<float>(o.z0), static_cast<float>(o.x1),
                               static_cast<float>(o.h),  static_cast<float>(o.z1)};
                c.occluders.push_back(b);
                // The lowest column of the ring around the rectangle.
                int low = o.h - 1;
                for (int z = o.z0 - 1; z <= o.z1; z++)
                    for (int x = o.x0 - 1; x <= o.x1; x++) {
                        const bool ring = z < o.z0 || z >= o.z1 || x < o.x0 || x >= o.x1;
                        if (ring)
                            low = std::min(low, floor_at(mesh.x0 + x, mesh.z0 + z));
                    }
                OccBox t = b;
                t.y0 = static_cast<float>(std::max(low, 0));
                c.trimmed.push_back(t);
            }
        }
        return out;
    }();
    return chunks;
}

struct Placed {
    int chunk;
    float dx, dz; // offset of the wrapped copy
    float distance;
};

// Whether a run's quads may face the eye (given in the run's frame).
bool run_may_face(const OccRun& r, float ex, float ey, float ez) {
    switch (r.face) {
    case CHUNK_FACE_NZ:
        return ez < r.box.z1;
    case CHUNK_FACE_PZ:
        return ez > r.box.z0;
    case CHUNK_FACE_NX:
        return ex < r.box.x1;
    case CHUNK_FACE_PX:
        return ex > r.box.x0;
    case CHUNK_FACE_TOP:
        return ey > r.box.y0;
    default:
        return ey < r.box.y1;
    }
}

bool box_in_frustum(const OccBox& b) {
    for (const float* pl : frustum) {
        bool any = false;
        for (int i = 0; i < 8 && !any; i++) {
            const float x = (i & 1) ? b.x1 : b.x0, y = (i & 2) ? b.y1 : b.y0, z = (i & 4) ? b.z1 : b.z0;
            any = pl[0] * x + pl[1] * y + pl[2] * z + pl[3] > 0.0f;
        }
        if (!any)
            return false;
    }
    return true;
}

struct FrameFigures {
    double us, build_us;
    int tests, hidden, cells, cells_hidden;
    double vertices, hidden_vertices;
    int boxes, faces, rows;
};

FrameFigures flight_frame(int frame, bool trimmed, float occluder_reach) {
    std::vector<OccChunk>& chunks = occ_chunks();
    const float a = 6.2831853f * static_cast<float>(frame) / static_cast<float>(FLIGHT_FRAMES);
    const float ex = 256.0f + 150.0f * std::cos(a), ey = 48.0f, ez = 256.0f + 150.0f * std::sin(a);
    const float yaw = a + 1.5707963f, pitch = 1.75f;
    matrix_select(matrix_projection);
    matrix_identity();
    matrix_perspective(70.0f, 800.0f / 600.0f, 0.1f, RENDER_DISTANCE + 192.0f);
    matrix_select(matrix_view);
    matrix_identity();
    matrix_look_at(ex, ey, ez, ex + std::sin(pitch) * std::sin(yaw), ey + std::cos(pitch),
                   ez + std::sin(pitch) * std::cos(yaw), 0.0, 1.0, 0.0);
    matrix_select(matrix_model);
    matrix_identity();
    camera_extract_frustum();
    float vp[16];
    for (int col = 0; col < 4; col++)
        for (int row = 0; row < 4; row++) {
            float s = 0.0f;
            for (int k = 0; k < 4; k++)
                s += matrix_projection[k * 4 + row] * matrix_view[col * 4 + k];
            vp[col * 4 + row] = s;
        }

    // The chunks the world drawing would draw, nearest first.
    static std::vector<Placed> placed;
    placed.clear();
    const float reach = RENDER_DISTANCE + CHUNK_SIZE;
    for (int r = CHUNK_GRID_MIN; r <= CHUNK_GRID_MAX; r++)
        for (int c = CHUNK_GRID_MIN; c <= CHUNK_GRID_MAX; c++) {
            const float dx = static_cast<float>(c * CHUNK_SIZE) - ex, dz = static_cast<float>(r * CHUNK_SIZE) - ez;
            if (dx * dx + dz * dz >= reach * reach)
                continue;
            float ox, oz;
            const int wc = chunk_wrap(c, map_size_x, &ox), wr = chunk_wrap(r, map_size_z, &oz);
            const int i = wr * CHUNKS_PER_SIDE + wc;
            const float cx = static_cast<float>(c * CHUNK_SIZE + CHUNK_SIZE / 2);
            const float cz = static_cast<float>(r * CHUNK_SIZE + CHUNK_SIZE / 2);
            if (camera_cube_in_frustum(cx, 0.0f, cz, CHUNK_SIZE / 2, static_cast<float>(chunks[i].max_height)) == 0)
                continue;
            placed.push_back({i, static_cast<float>(c * CHUNK_SIZE), static_cast<float>(r * CHUNK_SIZE),
                              (cx - ex) * (cx - ex) + (cz - ez) * (cz - ez)});
        }
    std::sort(placed.begin(), placed.end(), [](const Placed& p, const Placed& q) { return p.distance < q.distance; });

    FrameFigures f{};
    const auto t0 = Clock::now();
    occlusion_begin(vp, 800, 600);
    for (const Placed& p : placed) {
        if (p.distance > occluder_reach * occluder_reach)
            break;
        for (const OccBox& b : trimmed ? chunks[p.chunk].trimmed : chunks[p.chunk].occluders)
            occlusion_add_box(b.x0 + p.dx, b.y0, b.z0 + p.dz, b.x1 + p.dx, b.y1, b.z1 + p.dz);
    }
    occlusion_finish();
    f.build_us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    for (const Placed& p : placed)
        for (const OccRun& r : chunks[p.chunk].runs) {
            const OccBox b{r.box.x0 + p.dx, r.box.y0, r.box.z0 + p.dz, r.box.x1 + p.dx, r.box.y1, r.box.z1 + p.dz};
            if (!run_may_face(r, ex - p.dx, ey, ez - p.dz) || !box_in_frustum(b))
                continue;
            f.tests++;
            f.vertices += r.vertices;
            if (occlusion_hidden(b.x0, b.y0, b.z0, b.x1, b.y1, b.z1)) {
                f.hidden++;
                f.hidden_vertices += r.vertices;
            }
        }
    f.us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    // Whole cells, untimed: the share of them that nothing of could show.
    for (const Placed& p : placed)
        for (const OccBox& c : chunks[p.chunk].cells) {
            const OccBox b{c.x0 + p.dx, c.y0, c.z0 + p.dz, c.x1 + p.dx, c.y1, c.z1 + p.dz};
            if (!box_in_frustum(b))
                continue;
            f.cells++;
            f.cells_hidden += occlusion_hidden(b.x0, b.y0, b.z0, b.x1, b.y1, b.z1);
        }
    const OcclusionStats s = occlusion_stats();
    f.boxes = s.boxes;
    f.faces = s.faces;
    f.rows = s.rows;
    return f;
}

void BM_occlusion_flight(benchmark::State& state) {
    const bool trimmed = state.range(0) != 0;
    const float reach = state.range(1) ? static_cast<float>(state.range(1)) : 1e9f;
    occ_chunks();
    std::vector<double> us, build_us;
    double tests = 0, hidden = 0, cells = 0, cells_hidden = 0, vertices = 0, hidden_vertices = 0, boxes = 0, faces = 0,
           rows = 0;
    int frame = 0;
    for (auto _ : state) {
        const FrameFigures f = flight_frame(frame++ % FLIGHT_FRAMES, trimmed, reach);
        us.push_back(f.us);
        build_us.push_back(f.build_us);
        tests += f.tests;
        hidden += f.hidden;
        cells += f.cells;
        cells_hidden += f.cells_hidden;
        vertices += f.vertices;
        hidden_vertices += f.hidden_vertices;
        boxes += f.boxes;
        faces += f.faces;
        rows += f.rows;
    }
    occlusion_off();
    std::sort(us.begin(), us.end());
    std::sort(build_us.begin(), build_us.end());
    const double n = static_cast<double>(us.size());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    state.counters["build_median_us"] = build_us[build_us.size() / 2];
    state.counters["goal_us"] = 800;
    state.counters["boxes"] = boxes / n;
    state.counters["faces"] = faces / n;
    state.counters["face_rows"] = rows / n;
    state.counters["runs_tested"] = tests / n;
    state.counters["runs_hidden_pct"] = 100.0 * hidden / std::max(tests, 1.0);
    state.counters["cells_tested"] = cells / n;
    state.counters["cells_hidden_pct"] = 100.0 * cells_hidden / std::max(cells, 1.0);
    state.counters["vertices_hidden_pct"] = 100.0 * hidden_vertices / std::max(vertices, 1.0);
}
BENCHMARK(BM_occlusion_flight)
    ->ArgNames({"trimmed", "occluders_within"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 96})
    ->Args({1, 64})
    ->Args({1, 48})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(FLIGHT_FRAMES);

} // namespace
