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

// Per-worker mesher input and output; the arrays are kept between runs.
struct ChunkMesh {
    int32_t x0 = 0, z0 = 0;         // chunk origin in map coordinates (multiples of 16)
    std::vector<int16_t> positions; // x, y, z per vertex, whole-world map coordinates
    std::vector<uint8_t> colors;    // R, G, B per vertex
    int32_t vertex_count = 0;       // 4 per quad; the arrays may be longer
    int32_t max_height = 1;         // highest solid y + 1; 1 for an empty chunk
    int32_t capacity = 0;           // naive mesher's array capacity, in quads
    // Quads grouped by face direction: bucket f holds vertices face_first[f] ... face_first[f + 1] - 1,
    // and its faces' planes lie from face_lo[f] to face_hi[f] along the face's axis (lo > hi when empty).
    std::array<int32_t, CHUNK_FACES + 1> face_first{};
    std::array<int16_t, CHUNK_FACES> face_lo{}, face_hi{};
};

inline constexpr int CHUNK_MESH_GROW_QUADS = 512; // naive mesher's growth step

// One quad per visible face, shaded by map_sunblock and the face's factor.
void chunk_generate_naive(ChunkMesh& mesh);
// Faces of equal colour merged into rectangles; per-face shading only. Sizes fresh arrays
// for the chunk from a counting pass, replacing the ones it held.
void chunk_generate_greedy(ChunkMesh& mesh);
// Reorders the quads of a mesh into face buckets (keeping their order within a bucket) and
// sets face_first, face_lo and face_hi. Both meshers end with it.
void chunk_mesh_bucket(ChunkMesh& mesh);
