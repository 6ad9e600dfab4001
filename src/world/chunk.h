#pragma once
// World meshes: the map cut into 32 x 32 chunks of 16 x 16 columns, the dirty
// list, the three meshing workers and the per-frame upload and drawing. Also
// creates the map's column locks, since the workers are their main readers.

#include <cstdint>
#include <span>

constexpr int CHUNK_SIZE = 16;            // columns per chunk side
constexpr int CHUNKS_PER_SIDE = 32;       // chunks per map side (512 / 16)
constexpr int CHUNK_COUNT = CHUNKS_PER_SIDE * CHUNKS_PER_SIDE;
constexpr int CHUNK_WORKERS = 3;
constexpr int CHUNK_UPLOADS_PER_FRAME = CHUNK_WORKERS;
constexpr int CHUNK_GRID_MIN = -9;        // drawn grid, wrapped copies included
constexpr int CHUNK_GRID_MAX = 40;
constexpr int CHUNK_GRID_SIDE = CHUNK_GRID_MAX - CHUNK_GRID_MIN + 1;

constexpr int32_t CHUNK_WORKERSTATE_BUSY = 0;
constexpr int32_t CHUNK_WORKERSTATE_IDLE = 1;
constexpr int32_t CHUNK_WORKERSTATE_FINISHED = 2;

// Creates the column locks and the overview lock and starts the workers. Once, at start-up,
// after the map arrays exist.
void chunk_init();
// Marks the chunk holding column (x, z) for re-meshing (y unused). Main thread only; no bounds check.
void chunk_block_update(int x, int y, int z);
// Queues every chunk, in index order. After a whole map has been loaded.
void chunk_rebuild_all();
// The chunks waiting to be meshed, in hand-out order of insertion. Main thread only.
std::span<const int32_t> chunk_dirty_list();
