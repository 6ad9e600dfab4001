#pragma once
// World meshes: the map cut into 32 x 32 chunks of 16 x 16 columns, the dirty
// list, the three meshing workers and the per-frame upload and drawing. Also
// creates the map's column locks, since the workers are their main readers.
//
// Threads: the workers read the map under its column read locks (map_locks)
// and write map_minimap under chunk_minimap_lock. Chunk records and the dirty
// list are main-thread only.
//
// Lock order, the one statement of it: a worker's lock, then
// chunk_minimap_lock, then map_store_gate (shared), then column locks. A reader
// that holds several column locks at once takes them in increasing index order.
// A whole-map load takes map_store_gate exclusively while it holds no other lock,
// and no column lock: with the gate held no worker reads.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "render/chunk_mesh.h"
#include "render/cull.h"
#include "render/glx.h"

constexpr int CHUNK_SIZE = 16;      // columns per chunk side
constexpr int CHUNKS_PER_SIDE = 32; // chunks per map side (512 / 16)
constexpr int CHUNK_COUNT = CHUNKS_PER_SIDE * CHUNKS_PER_SIDE;
constexpr int CHUNK_WORKERS = 3;
// Drawn grid of chunk positions; outside 0 ... 31 are the map's wrapped copies.
constexpr int CHUNK_GRID_MIN = -9;
constexpr int CHUNK_GRID_MAX = 40;
constexpr int CHUNK_GRID_SIDE = CHUNK_GRID_MAX - CHUNK_GRID_MIN + 1;
constexpr int CHUNK_GRID_CELLS = CHUNK_GRID_SIDE * CHUNK_GRID_SIDE;

constexpr int32_t CHUNK_WORKERSTATE_BUSY = 0;     // a chunk has been handed over
constexpr int32_t CHUNK_WORKERSTATE_IDLE = 1;     // free
constexpr int32_t CHUNK_WORKERSTATE_FINISHED = 2; // mesh ready for upload

// One chunk's GPU mesh. Index = row * 32 + column (column = x / 16, row = z / 16).
struct Chunk {
    GlxDisplayList display_list;
    int32_t max_height;         // of the last uploaded mesh: the culling box's height
    uint8_t created;            // display list exists; only created chunks are drawn
    uint8_t meshing;            // handed to a worker and not uploaded yet
    std::vector<ChunkRun> runs; // of the uploaded mesh
};

// One chunk handed to a worker. chunk, state and seq only under the worker's lock.
struct ChunkJob {
    int32_t chunk = 0;                      // index being meshed
    int32_t state = CHUNK_WORKERSTATE_IDLE; // CHUNK_WORKERSTATE_*
    int32_t greedy = 0;                     // mesher chosen at hand-off
    uint32_t seq = 0;                       // hand-off order: the worker meshes the oldest first
    ChunkMesh mesh;                         // the worker's while busy; the main thread reads it only when finished
};

// Jobs a worker holds at once: a whole map is handed out over a few frames instead of
// one chunk per worker and frame.
constexpr int CHUNK_WORKER_JOBS = 16;
// Main-thread milliseconds a frame may spend uploading finished meshes (at least one
// mesh is uploaded whenever one is ready), so that a new map does not stall a frame.
constexpr double CHUNK_UPLOAD_BUDGET_MS = 3.0;

struct ChunkWorker {
    bool quit = false; // set by chunk_shutdown; under lock
    std::mutex lock;
    // The worker sleeps on it until it is handed a chunk or told to quit.
    std::condition_variable wake;
    std::thread thread;
    uint32_t next_seq = 0; // main thread only
    ChunkJob jobs[CHUNK_WORKER_JOBS];
};

// A chunk position of the drawn grid (may lie outside 0 ... 31).
struct ChunkCell {
    int32_t column, row;
};

// Where finished meshes go: GL display lists and the overview texture by
// default. Tests without a GL context install their own.
struct ChunkSink {
    void (*create)(Chunk& chunk);
    void (*upload)(Chunk& chunk, const ChunkMesh& mesh);
    // 16 x 16 RGBA texels of the overview at (x0, z0), rows along z.
    void (*minimap)(int x0, int z0, const uint8_t* texels);
};

// Box test of the culling: centre (x, z), half-width s, from y to y + h; 0 outside.
using ChunkCubeTest = int (*)(float x, float y, float z, float s, float h);

extern Chunk chunks[CHUNK_COUNT];
// True (the default): a chunk's runs that cannot show a pixel are not sent (chunk_run_can_show).
// False sends every quad: the reference of the picture test and the frame benchmark.
extern bool chunk_cull_runs;
// Vertices the chunk drawing has sent to the driver since start-up, for the benchmarks.
extern uint64_t chunk_vertices_sent;
extern std::mutex chunk_minimap_lock;

// Creates the column locks and starts the workers. Once, at start-up, after the map arrays exist.
void chunk_init();
// Wakes the workers, waits for them to end (a chunk being meshed is finished first) and
// queues again what they held. chunk_init may start them anew.
void chunk_shutdown();
// Marks the chunk holding column (x, z) for re-meshing (y unused). Main thread only.
void chunk_block_update(int x, int y, int z);
// Queues every chunk, in index order. After a whole map has been loaded.
void chunk_rebuild_all();
// Per-frame hand-off: uploads finished meshes within CHUNK_UPLOAD_BUDGET_MS and hands
// dirty chunks nearest to the camera at (x, z) to every free job of the workers,
// greedy meshed when asked. Main thread, with the GL context.
void chunk_update_all(float camera_x, float camera_z, bool greedy);
// Draws the chunks within render_distance of the camera at (x, z) that pass the
// frustum test, front to back, with the world's matrices set.
void chunk_draw_visible(float camera_x, float camera_z, float render_distance, ChunkCubeTest in_frustum);
// Marks the chunks that show voxel (x, y, z): its own and, on a border, the
// neighbours' and the wrapped copies'. chunk_init installs it as map_set_hook.
void chunk_on_voxel_set(int x, int y, int z);
// Draws one chunk at a grid position, translated for wrapped copies, for the current matrices.
void chunk_render(int column, int row);

// Vertices of the world sent between flushes in a frame (about half a frame's on a
// generated map): a software rasteriser draws the first part on its threads meanwhile.
constexpr uint64_t CHUNK_FLUSH_VERTICES = 50000;
// Shortest draw of a mesh's runs (8 quads), see chunk_visible_runs.
constexpr int32_t CHUNK_RUN_MIN_VERTICES = 32;
// Whether a run of a chunk copy with origin (x0, z0) can show a pixel in the view: not
// when all its faces turn away from the eye (back-face culling drops them), its box lies
// outside the frustum or wholly beyond the fog.
bool chunk_run_can_show(const ChunkRun& run, float x0, float z0, const CullView& view);
// Appends to out the vertex runs of a chunk's mesh that can show a pixel in the view, for
// its copy with origin (x0, z0); runs next to each other in the mesh join. Returns the
// number appended.
int chunk_visible_runs(const Chunk& chunk, float x0, float z0, const CullView& view, std::vector<GlxRange>& out);

// The chunks waiting to be meshed, oldest first. Main thread only.
std::span<const int32_t> chunk_dirty_list();
// Position in the dirty list of the chunk whose origin is nearest to (x, z)
// and which no worker holds; earliest entry on ties; -1 when there is none.
int chunk_dirty_nearest(float x, float z);
// Chunks dirty, being meshed or waiting for upload; 0 once the world is up to date.
int chunk_pending();
// Grid position reduced into 0 ... 31 and the map-units offset of its copy.
int chunk_wrap(int cell, int map_size, float* offset);
// Fills out with the visible grid positions around (x, z), nearest first; returns the count.
int chunk_visible(float x, float z, float render_distance, ChunkCubeTest test, ChunkCell (&out)[CHUNK_GRID_CELLS]);
// Bytes the chunk system holds: the workers' mesh arrays and the chunks' runs (CPU) and
// the vertex data last uploaded for every chunk (held by the GL driver).
struct ChunkMemory {
    size_t worker_meshes, runs, uploaded;
};
ChunkMemory chunk_memory();
// Replaces the upload target (null restores GL). Before the first hand-off.
void chunk_set_sink(const ChunkSink* sink);
