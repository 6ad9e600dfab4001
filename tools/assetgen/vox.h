#pragma once
// Voxel grids in the client's model frame and their KV6 encoding.
// Model frame: X = the model's left, Y = up, Z = forward (file y); one cell per voxel.
// Colours are 0xRRGGBB; VOX_TEAM (pure black) is replaced by the owning team's colour.

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t VOX_EMPTY = 0xFFFFFFFFu;
constexpr uint32_t VOX_TEAM = 0x000000u;

struct VoxGrid {
    int sx = 0, sy = 0, sz = 0;   // extents along X, Y (up), Z (forward)
    float px = 0, py = 0, pz = 0; // pivot in voxel units of the model frame (Y up)
    std::vector<uint32_t> cells;  // x + sx * (z + sz * y)
};

VoxGrid vox_grid(int sx, int sy, int sz, float px, float py, float pz);
bool vox_inside(const VoxGrid& g, int x, int y, int z);
uint32_t vox_get(const VoxGrid& g, int x, int y, int z);   // VOX_EMPTY outside
void vox_set(VoxGrid& g, int x, int y, int z, uint32_t c); // ignored outside
// Inclusive box.
void vox_box(VoxGrid& g, int x0, int y0, int z0, int x1, int y1, int z1, uint32_t c);
// Solid ellipsoid centred on (cx, cy, cz) with radii (rx, ry, rz), all in cells.
void vox_ellipsoid(VoxGrid& g, float cx, float cy, float cz, float rx, float ry, float rz, uint32_t c);
// Cylinder along Z from z0 to z1 (inclusive), centre (cx, cy) in X/Y, radius r.
void vox_cylinder_z(VoxGrid& g, float cx, float cy, float r, int z0, int z1, uint32_t c);
// Recolours every filled cell with f(x, y, z, old colour).
template <typename F>
void vox_paint(VoxGrid& g, F f) {
    for (int y = 0; y < g.sy; y++)
        for (int z = 0; z < g.sz; z++)
            for (int x = 0; x < g.sx; x++) {
                uint32_t& c = g.cells[size_t(x + g.sx * (z + g.sz * y))];
                if (c != VOX_EMPTY)
                    c = f(x, y, z, c);
            }
}
// Scales the channels of c by k (0 ... 2), never producing pure black from a non-black colour.
uint32_t vox_shade(uint32_t c, float k);
// Small per-voxel brightness jitter (deterministic), keeps VOX_TEAM untouched.
void vox_grain(VoxGrid& g, uint32_t seed, float amount);

// The 256 normal directions of the format, in file axes (z down).
const float* kv6_normal(int i);
// Index of the table entry closest to the file-axis direction (x, y, z).
int kv6_normal_index(float x, float y, float z);

// Encodes the surface voxels of g as a KV6 file (visible-face bits and normal indices set).
std::vector<uint8_t> kv6_encode(const VoxGrid& g);

// Parsed view of a KV6 file, for checks and previews.
struct Kv6Voxel {
    int x, y, z;    // file axes: z = 0 at the top
    uint32_t color; // 0xRRGGBB
    uint8_t faces, normal;
};
struct Kv6File {
    int sx, sy, sz;
    float px, py, pz;
    std::vector<Kv6Voxel> voxels;
    std::vector<uint32_t> xcounts;
    std::vector<uint16_t> columns;
};
// Strict parse: false when the bytes break the format's invariants.
bool kv6_decode(const std::vector<uint8_t>& bytes, Kv6File& out);
