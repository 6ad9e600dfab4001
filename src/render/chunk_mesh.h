#pragma once
// The two chunk meshers: naive (one sunlit quad per visible voxel face) and greedy
// (equal-coloured faces merged, fixed shading). Both read the map store under its
// column read locks and fill a ChunkMesh in GLX_FORMAT_SHORT; no GL calls.

#include <array>
#include <cstdint>
#include <vector>

// Face directions, the order of a mesh's face buckets (the naive mesher's order of a voxel's faces).
enum ChunkFace {
    CHUNK_FACE_NZ,
    CHUNK_FACE_PZ,
    CHUNK_FACE_NX,
    CHUNK_FACE_PX,
    CHUNK_FACE_TOP,
    CHUNK_FACE_BOTTOM,
    CHUNK_FACES
};

// Cells a mesh is cut into for culling: 4 x 4 columns x 16 heights, 64 a chunk.
inline constexpr int CHUNK_CELL_SIDE = 4, CHUNK_CELL_HEIGHT = 16;
inline constexpr int CHUNK_CELLS = (16 / CHUNK_CELL_SIDE) * (16 / CHUNK_CELL_SIDE) * (64 / CHUNK_CELL_HEIGHT);

// The quads of one face direction whose voxels lie in one cell, and the box that bounds
// their corners, relative to the chunk origin (x and z 0 ... 16, y 0 ... 64).
struct ChunkRun {
    int32_t first;  // vertex
    uint16_t count; // vertices
    uint8_t face;   // ChunkFace
    uint8_t x0, x1, y0, y1, z0, z1;
};

// Per-worker mesher input and output; the arrays are kept between runs.
struct ChunkMesh {
    int32_t x0 = 0, z0 = 0;         // chunk origin in map coordinates (multiples of 16)
    std::vector<int16_t> positions; // x, y, z per vertex, whole-world map coordinates
    std::vector<uint8_t> colors;    // R, G, B per vertex
    int32_t vertex_count = 0;       // 4 per quad; the arrays may be longer
    int32_t max_height = 1;         // highest solid y + 1; 1 for an empty chunk
    int32_t capacity = 0;           // naive mesher's array capacity, in quads
    // The quads in runs, face by face and within a face cell by cell; every quad is in one run.
    std::vector<ChunkRun> runs;
};

inline constexpr int CHUNK_MESH_GROW_QUADS = 512; // naive mesher's growth step

// One quad per visible face, shaded by map_sunblock and the face's factor.
void chunk_generate_naive(ChunkMesh& mesh);
// Faces of equal colour merged into rectangles; per-face shading only. Sizes fresh arrays
// for the chunk from a counting pass, replacing the ones it held.
void chunk_generate_greedy(ChunkMesh& mesh);
// Reorders the quads of a mesh into runs (keeping their order within a run) and sets
// runs. Both meshers end with it.
void chunk_mesh_bucket(ChunkMesh& mesh);
