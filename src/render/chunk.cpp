// Chunk scheduling: dirty list, worker hand-off, uploads, culling and drawing.
#include "render/chunk.h"

#include <GL/gl.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/fatal.h"
#include "render/matrix.h"
#include "render/texture.h"
#include "world/map.h"

Chunk chunks[CHUNK_COUNT];
bool chunk_cull_runs = true;
uint64_t chunk_vertices_sent;
std::mutex chunk_minimap_lock;

namespace {

// Chunks waiting for a worker; each index at most once. Main thread only.
struct DirtyList {
    std::array<int32_t, CHUNK_COUNT> index{};
    std::array<bool, CHUNK_COUNT> queued{};
    int count = 0;
};
DirtyList chunk_dirty;

// Allocated once and never freed: the workers run until the process ends,
// so their records must outlive static destruction.
ChunkWorker* chunk_workers = nullptr;

// Frames counted since the last full rebuild, for the start-up diagnostic.
struct RebuildWatch {
    bool active = false;
    int frames = 0;
    double since = 0; // window_time of the rebuild
};
RebuildWatch chunk_rebuild_watch;

void gl_create(Chunk& chunk) { glx_displaylist_create(&chunk.display_list); }

void gl_upload(Chunk& chunk, const ChunkMesh& mesh) {
    glx_displaylist_update(&chunk.display_list, static_cast<size_t>(mesh.vertex_count), GLX_FORMAT_SHORT,
                           mesh.colors.data(), mesh.positions.data(), nullptr);
}

void gl_minimap(int x0, int z0, const uint8_t* texels) {
    if (texture_minimap.id == 0)
        return;
    glBindTexture(GL_TEXTURE_2D, texture_minimap.id);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x0, z0, CHUNK_SIZE, CHUNK_SIZE, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glBindTexture(GL_TEXTURE_2D, 0);
}

constexpr ChunkSink chunk_gl_sink = {gl_create, gl_upload, gl_minimap};
const ChunkSink* chunk_sink = &chunk_gl_sink;

void dirty_remove_at(int pos) {
    chunk_dirty.queued[chunk_dirty.index[pos]] = false;
    for (int i = pos + 1; i < chunk_dirty.count; i++)
        chunk_dirty.index[i - 1] = chunk_dirty.index[i];
    chunk_dirty.count--;
}

// Top colour of every column of the chunk into the overview; columns on the
// 64-block grid stay white. Caller holds chunk_minimap_lock.
void worker_refresh_minimap(int x0, int z0) {
    const MapStoreRead gate;
    for (int z = z0; z < z0 + CHUNK_SIZE; z++) {
        for (int x = x0; x < x0 + CHUNK_SIZE; x++) {
            if (x % 64 == 0 || z % 64 == 0)
                continue;
            MapColumnLock* lock = map_column_lock(x, z);
            map_column_read_lock(lock);
            for (int y = map_size_y - 1; y >= 0; y--) {
                uint32_t c = map_colors[map_index(x, y, z)];
                if (c != MAP_EMPTY) {
                    uint8_t* texel = map_minimap + 4 * (x + static_cast<size_t>(map_size_x) * z);
                    texel[0] = c & 0xFF;
                    texel[1] = (c >> 8) & 0xFF;
                    texel[2] = (c >> 16) & 0xFF;
                    break;
                }
            }
            map_column_read_unlock(lock);
        }
    }
}

// The oldest busy job of a worker, or null; caller holds its lock.
ChunkJob* oldest_busy(ChunkWorker& worker) {
    ChunkJob* best = nullptr;
    for (ChunkJob& j : worker.jobs)
        if (j.state == CHUNK_WORKERSTATE_BUSY && (!best || static_cast<int32_t>(j.seq - best->seq) < 0))
            best = &j;
    return best;
}

void chunk_worker(ChunkWorker* worker) {
    for (;;) {
        ChunkJob* job;
        int32_t greedy;
        {
            // Asleep until there is work: an idle world costs no CPU.
            std::unique_lock<std::mutex> guard(worker->lock);
            worker->wake.wait(guard, [worker] { return oldest_busy(*worker) || worker->quit; });
            if (worker->quit)
                return;
            job = oldest_busy(*worker);
            greedy = job->greedy;
        }
        // The job's origin and mesh are this thread's until it reports finished.
        {
            std::lock_guard<std::mutex> guard(chunk_minimap_lock);
            worker_refresh_minimap(job->mesh.x0, job->mesh.z0);
        }
        if (greedy)
            chunk_generate_greedy(job->mesh);
        else
            chunk_generate_naive(job->mesh);
        std::lock_guard<std::mutex> guard(worker->lock);
        job->state = CHUNK_WORKERSTATE_FINISHED;
    }
}

// Takes a finished mesh; caller holds the worker's lock.
void handoff_upload(ChunkJob& job) {
    job.state = CHUNK_WORKERSTATE_IDLE;
    Chunk& chunk = chunks[job.chunk];
    chunk.max_height = job.mesh.max_height;
    chunk.meshing = 0;
    try {
        chunk.runs = job.mesh.runs;
    } catch (const std::bad_alloc&) {
        fatal_allocation("handoff_upload", __LINE__);
    }
    chunk_sink->upload(chunk, job.mesh);
    std::array<uint8_t, CHUNK_SIZE * CHUNK_SIZE * 4> block;
    std::lock_guard<std::mutex> guard(chunk_minimap_lock);
    // Copied under the lock: another worker may be refreshing the same texels.
    for (int row = 0; row < CHUNK_SIZE; row++) {
        const uint8_t* src = map_minimap + 4 * (job.mesh.x0 + static_cast<size_t>(map_size_x) * (job.mesh.z0 + row));
        std::copy(src, src + CHUNK_SIZE * 4, block.begin() + row * CHUNK_SIZE * 4);
    }
    chunk_sink->minimap(job.mesh.x0, job.mesh.z0, block.data());
}

// An idle job's arrays go once nothing waits: the jobs would otherwise keep a few MB.
void release_arrays(ChunkJob& job) {
    std::vector<int16_t>().swap(job.mesh.positions);
    std::vector<uint8_t>().swap(job.mesh.colors);
    std::vector<ChunkRun>().swap(job.mesh.runs);
    job.mesh.capacity = 0;
}

// Hands the nearest free dirty chunk to an idle job; caller holds the worker's lock.
// False when no chunk is left to hand out.
bool handoff_start(ChunkWorker& worker, ChunkJob& job, float camera_x, float camera_z, bool greedy) {
    int pos = chunk_dirty_nearest(camera_x, camera_z);
    if (pos < 0)
        return false;
    int32_t idx = chunk_dirty.index[pos];
    Chunk& chunk = chunks[idx];
    if (!chunk.created) {
        chunk_sink->create(chunk);
        chunk.created = 1;
    }
    chunk.meshing = 1;
    job.chunk = idx;
    job.mesh.x0 = (idx % CHUNKS_PER_SIDE) * CHUNK_SIZE;
    job.mesh.z0 = (idx / CHUNKS_PER_SIDE) * CHUNK_SIZE;
    job.greedy = greedy;
    job.seq = worker.next_seq++;
    job.state = CHUNK_WORKERSTATE_BUSY;
    dirty_remove_at(pos);
    return true;
}

double elapsed_ms(double since) { return (window_time() - since) * 1000.0; }

} // namespace

void chunk_init() {
    map_set_hook = chunk_on_voxel_set;
    if (chunk_workers)
        return;
    map_locks_init();
    chunk_workers = new ChunkWorker[CHUNK_WORKERS];
    for (int i = 0; i < CHUNK_WORKERS; i++) {
        ChunkWorker& w = chunk_workers[i];
        w.thread = std::thread(chunk_worker, &w);
        // Named so that profilers and /proc show which threads mesh.
        char name[16];
        snprintf(name, sizeof name, "chunk_worker%d", i);
        pthread_setname_np(w.thread.native_handle(), name);
    }
}

void chunk_shutdown() {
    if (!chunk_workers)
        return;
    for (int i = 0; i < CHUNK_WORKERS; i++) {
        ChunkWorker& w = chunk_workers[i];
        {
            std::lock_guard<std::mutex> guard(w.lock);
            w.quit = true;
        }
        w.wake.notify_one();
    }
    for (int i = 0; i < CHUNK_WORKERS; i++) {
        ChunkWorker& w = chunk_workers[i];
        w.thread.join();
        // Its meshes are dropped: the chunks are meshed again by the next workers.
        for (const ChunkJob& j : w.jobs) {
            if (j.state == CHUNK_WORKERSTATE_IDLE)
                continue;
            chunks[j.chunk].meshing = 0;
            chunk_block_update((j.chunk % CHUNKS_PER_SIDE) * CHUNK_SIZE, 0, (j.chunk / CHUNKS_PER_SIDE) * CHUNK_SIZE);
        }
    }
    delete[] chunk_workers;
    chunk_workers = nullptr;
}

void chunk_block_update(int x, int y, int z) {
    (void)y;
    int32_t idx = (z / CHUNK_SIZE) * CHUNKS_PER_SIDE + x / CHUNK_SIZE;
    // Callers stay inside the map; an index outside would corrupt the list.
    if (x < 0 || z < 0 || idx >= CHUNK_COUNT || chunk_dirty.queued[idx])
        return;
    chunk_dirty.queued[idx] = true;
    chunk_dirty.index[chunk_dirty.count++] = idx;
}

void chunk_rebuild_all() {
    for (int32_t i = 0; i < CHUNK_COUNT; i++) {
        chunk_dirty.index[i] = i;
        chunk_dirty.queued[i] = true;
    }
    chunk_dirty.count = CHUNK_COUNT;
    chunk_rebuild_watch = {true, 0, window_time()};
}

std::span<const int32_t> chunk_dirty_list() {
    return {chunk_dirty.index.data(), static_cast<size_t>(chunk_dirty.count)};
}

int chunk_dirty_nearest(float x, float z) {
    int best = -1;
    float best_dist = 1e10f;
    for (int i = 0; i < chunk_dirty.count; i++) {
        int32_t idx = chunk_dirty.index[i];
        // A chunk still held by a worker waits: a second worker could finish
        // first and have its newer mesh overwritten by the older one.
        if (chunks[idx].meshing)
            continue;
        float dx = static_cast<float>((idx % CHUNKS_PER_SIDE) * CHUNK_SIZE) - x;
        float dz = static_cast<float>((idx / CHUNKS_PER_SIDE) * CHUNK_SIZE) - z;
        float d = dx * dx + dz * dz;
        if (d < best_dist) {
            best_dist = d;
            best = i;
        }
    }
    return best;
}

int chunk_pending() {
    int n = chunk_dirty.count;
    for (const Chunk& c : chunks)
        n += c.meshing;
    return n;
}

ChunkMemory chunk_memory() {
    ChunkMemory m{0, 0, 0};
    for (int i = 0; chunk_workers && i < CHUNK_WORKERS; i++) {
        ChunkWorker& w = chunk_workers[i];
        std::lock_guard<std::mutex> guard(w.lock);
        for (const ChunkJob& j : w.jobs)
            if (j.state == CHUNK_WORKERSTATE_IDLE)
                m.worker_meshes += j.mesh.positions.capacity() * sizeof(int16_t) + j.mesh.colors.capacity() +
                                   j.mesh.runs.capacity() * sizeof(ChunkRun);
    }
    // GLX_FORMAT_SHORT: 6 bytes of position and 3 of colour a vertex.
    for (const Chunk& c : chunks) {
        m.uploaded += static_cast<size_t>(c.display_list.size) * 9;
        m.runs += c.runs.capacity() * sizeof(ChunkRun);
    }
    return m;
}

void chunk_set_sink(const ChunkSink* sink) { chunk_sink = sink ? sink : &chunk_gl_sink; }

void chunk_update_all(float camera_x, float camera_z, bool greedy) {
    if (!chunk_workers)
        return;
    const double start = window_time();
    bool uploaded = false;
    for (int i = 0; i < CHUNK_WORKERS; i++) {
        ChunkWorker& w = chunk_workers[i];
        std::lock_guard<std::mutex> guard(w.lock);
        for (ChunkJob& j : w.jobs) {
            if (j.state == CHUNK_WORKERSTATE_IDLE && chunk_dirty.count == 0 && j.mesh.capacity > 0)
                release_arrays(j);
            if (j.state != CHUNK_WORKERSTATE_FINISHED || (uploaded && elapsed_ms(start) >= CHUNK_UPLOAD_BUDGET_MS))
                continue;
            handoff_upload(j);
            uploaded = true;
        }
    }
    // Round the workers, one job each, so that the nearest chunks spread over them.
    bool handed = chunk_dirty.count > 0;
    for (int round = 0; handed && round < CHUNK_WORKER_JOBS; round++) {
        for (int i = 0; i < CHUNK_WORKERS && handed; i++) {
            ChunkWorker& w = chunk_workers[i];
            std::lock_guard<std::mutex> guard(w.lock);
            ChunkJob* idle = nullptr;
            for (ChunkJob& j : w.jobs)
                if (!idle && j.state == CHUNK_WORKERSTATE_IDLE)
                    idle = &j;
            if (!idle)
                continue;
            handed = handoff_start(w, *idle, camera_x, camera_z, greedy);
            if (handed)
                w.wake.notify_one();
        }
    }
    if (chunk_rebuild_watch.active) {
        chunk_rebuild_watch.frames++;
        if (chunk_pending() == 0) {
            printf("World: %d chunks ready after %d frames (%.0f ms)\n", CHUNK_COUNT, chunk_rebuild_watch.frames,
                   elapsed_ms(chunk_rebuild_watch.since));
            chunk_rebuild_watch.active = false;
        }
    }
}

int chunk_wrap(int cell, int map_size, float* offset) {
    *offset = 0.0f;
    if (cell < 0) {
        *offset = static_cast<float>(-map_size);
        return cell + CHUNKS_PER_SIDE;
    }
    if (cell >= CHUNKS_PER_SIDE) {
        *offset = static_cast<float>(map_size);
        return cell - CHUNKS_PER_SIDE;
    }
    return cell;
}

int chunk_visible(float x, float z, float render_distance, ChunkCubeTest test, ChunkCell (&out)[CHUNK_GRID_CELLS]) {
    struct Entry {
        ChunkCell cell;
        int32_t distance; // squared, truncated: near-equal ones compare equal
    };
    static Entry list[CHUNK_GRID_CELLS];
    float reach = render_distance + CHUNK_SIZE;
    int count = 0;
    for (int r = CHUNK_GRID_MIN; r <= CHUNK_GRID_MAX; r++) {
        for (int c = CHUNK_GRID_MIN; c <= CHUNK_GRID_MAX; c++) {
            float dx = static_cast<float>(c * CHUNK_SIZE) - x;
            float dz = static_cast<float>(r * CHUNK_SIZE) - z;
            if (dx * dx + dz * dz >= reach * reach)
                continue;
            float unused;
            int wc = chunk_wrap(c, map_size_x, &unused);
            int wr = chunk_wrap(r, map_size_z, &unused);
            float height = static_cast<float>(chunks[wr * CHUNKS_PER_SIDE + wc].max_height);
            float cx = static_cast<float>(c * CHUNK_SIZE + CHUNK_SIZE / 2);
            float cz = static_cast<float>(r * CHUNK_SIZE + CHUNK_SIZE / 2);
            // Half-width 8 from y = 0 - 8 up to the chunk's height.
            if (test(cx, 0.0f, cz, CHUNK_SIZE / 2, height) == 0)
                continue;
            float ex = cx - x, ez = cz - z;
            list[count++] = {{c, r}, static_cast<int32_t>(ex * ex + ez * ez)};
        }
    }
    std::sort(list, list + count, [](const Entry& a, const Entry& b) { return a.distance < b.distance; });
    for (int i = 0; i < count; i++)
        out[i] = list[i].cell;
    return count;
}

bool chunk_run_can_show(const ChunkRun& run, float x0, float z0, const CullView& view) {
    const float lo[3] = {x0 + run.x0, static_cast<float>(run.y0), z0 + run.z0};
    const float hi[3] = {x0 + run.x1, static_cast<float>(run.y1), z0 + run.z1};
    const float* e = view.eye;
    // An eye this close to a face's plane keeps the run: seen almost edge-on, a face turned
    // slightly away may still come out facing the eye once the rasteriser snaps its corners
    // to its sub-pixel grid, and cover a pixel. The allowance grows with the square of the
    // distance, as the snapping's share of a face's projected width does.
    float far2 = 0.0f;
    for (int a = 0; a < 3; a++) {
        const float d = std::fmax(std::fabs(e[a] - lo[a]), std::fabs(e[a] - hi[a]));
        far2 += d * d;
    }
    const float margin = 0.01f + far2 / 8000.0f;
    if (run.face < CHUNK_FACES) { // a quad on no axis plane may face anywhere
        // The axis of each face and whether it faces the positive side, by ChunkFace.
        static constexpr int axis[CHUNK_FACES] = {2, 2, 0, 0, 1, 1};
        static constexpr bool positive[CHUNK_FACES] = {false, true, false, true, true, false};
        const int a = axis[run.face];
        if (positive[run.face] ? e[a] < lo[a] - margin : e[a] > hi[a] + margin)
            return false;
    }
    if (cull_beyond_fog(view, lo, hi))
        return false;
    return !matrix_box_outside(view.planes, lo, hi);
}

int chunk_visible_runs(const Chunk& chunk, float x0, float z0, const CullView& view, std::vector<GlxRange>& out) {
    const size_t before = out.size();
    const int32_t size = static_cast<int32_t>(chunk.display_list.size);
    for (const ChunkRun& run : chunk.runs) {
        if (!chunk_run_can_show(run, x0, z0, view))
            continue;
        // A software rasteriser may shade a draw of a few quads on a path of its own whose
        // rounding differs in the last bit, and move a pixel on a knife edge; every run is
        // drawn at least CHUNK_RUN_MIN_VERTICES long, taking its neighbours' quads along,
        // which the whole mesh would draw anyway.
        int32_t first = run.first, end = run.first + run.count;
        if (end - first < CHUNK_RUN_MIN_VERTICES) {
            end = std::min(first + CHUNK_RUN_MIN_VERTICES, std::max(size, end));
            first = std::max(0, std::min(first, end - CHUNK_RUN_MIN_VERTICES));
        }
        if (out.size() > before && out.back().first + out.back().count >= first)
            out.back().count = std::max(out.back().count, end - out.back().first);
        else
            out.push_back({first, end - first});
    }
    return static_cast<int>(out.size() - before);
}

namespace {

void render_at(int column, int row, const CullView& view) {
    float ox, oz;
    int c = chunk_wrap(column, map_size_x, &ox);
    int r = chunk_wrap(row, map_size_z, &oz);
    Chunk& chunk = chunks[r * CHUNKS_PER_SIDE + c];
    if (!chunk.created)
        return;
    matrix_push();
    matrix_translate(ox, 0.0f, oz);
    matrix_upload();
    if (chunk_cull_runs) {
        static std::vector<GlxRange> runs;
        runs.clear();
        chunk_visible_runs(chunk, static_cast<float>(c * CHUNK_SIZE) + ox, static_cast<float>(r * CHUNK_SIZE) + oz,
                           view, runs);
        glx_displaylist_draw_ranges(&chunk.display_list, GLX_FORMAT_SHORT, runs.data(), static_cast<int>(runs.size()));
        for (const GlxRange& run : runs)
            chunk_vertices_sent += static_cast<uint64_t>(run.count);
    } else {
        glx_displaylist_draw(&chunk.display_list, GLX_FORMAT_SHORT);
        chunk_vertices_sent += chunk.display_list.size;
    }
    matrix_pop();
}

} // namespace

void chunk_render(int column, int row) { render_at(column, row, cull_view()); }

void chunk_draw_visible(float camera_x, float camera_z, float render_distance, ChunkCubeTest in_frustum) {
    static ChunkCell visible[CHUNK_GRID_CELLS];
    int n = chunk_visible(camera_x, camera_z, render_distance, in_frustum, visible);
    const CullView view = cull_view();
    uint64_t flush_at = chunk_vertices_sent + CHUNK_FLUSH_VERTICES;
    for (int i = 0; i < n; i++) {
        render_at(visible[i].column, visible[i].row, view);
        // A software rasteriser starts on what it has been sent while the rest is set up.
        if (chunk_cull_runs && chunk_vertices_sent >= flush_at) {
            glFlush();
            flush_at = chunk_vertices_sent + CHUNK_FLUSH_VERTICES;
        }
    }
}

void chunk_on_voxel_set(int x, int y, int z) {
    // A voxel on a chunk border also shows in the neighbours' meshes, and the
    // outermost columns are seen through the horizontal wrap-around.
    constexpr int W = map_size_x, D = map_size_z;
    const int cx = x % 16, cz = z % 16;
    chunk_block_update(x, y, z);
    if (x > 0 && cx == 0)
        chunk_block_update(x - 1, y, z);
    if (z > 0 && cz == 0)
        chunk_block_update(x, y, z - 1);
    if (x < W - 1 && cx == 15)
        chunk_block_update(x + 1, y, z);
    if (z < D - 1 && cz == 15)
        chunk_block_update(x, y, z + 1);
    if (x > 0 && z > 0 && cx == 0 && cz == 0)
        chunk_block_update(x - 1, y, z - 1);
    if (x < W - 1 && z < D - 1 && cx == 15 && cz == 15)
        chunk_block_update(x + 1, y, z + 1);
    if (x > 0 && z < D - 1 && cx == 0 && cz == 15)
        chunk_block_update(x - 1, y, z + 1);
    if (x < W - 1 && z > 0 && cx == 15 && cz == 0)
        chunk_block_update(x + 1, y, z - 1);
    if (x == 0)
        chunk_block_update(W - 1, y, z);
    else if (x == W - 1)
        chunk_block_update(0, y, z);
    if (z == 0)
        chunk_block_update(x, y, D - 1);
    else if (z == D - 1)
        chunk_block_update(x, y, 0);
}
