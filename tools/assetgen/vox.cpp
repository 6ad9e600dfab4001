// Voxel grid drawing helpers and the KV6 writer and reader.
#include "vox.h"

#include "assetgen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

// Models are built in a flat array of colour cells with Y up, then turned into KV6 bytes, whose
// vertical axis points down. The drawing helpers write through vox_set, which ignores cells
// outside the grid, and vox_get reads those cells as empty, so neither shapes nor the encoder need
// edge cases. kv6_encode keeps only cells with an open face and gives each a normal index from a
// fixed table of directions. kv6_decode reads such bytes back into a Kv6File in file axes and
// rejects counts that do not agree.
VoxGrid vox_grid(int sx, int sy, int sz, float px, float py, float pz) {
    VoxGrid g;
    g.sx = sx;
    g.sy = sy;
    g.sz = sz;
    g.px = px;
    g.py = py;
    g.pz = pz;
    g.cells.assign(size_t(sx) * sy * sz, VOX_EMPTY);
    return g;
}

bool vox_inside(const VoxGrid& g, int x, int y, int z) {
    return x >= 0 && y >= 0 && z >= 0 && x < g.sx && y < g.sy && z < g.sz;
}

uint32_t vox_get(const VoxGrid& g, int x, int y, int z) {
    // x runs fastest, then z, then y: with sx 4 and sz 3, cell (1, 2, 1) is 1 + 4 * (1 + 3 * 2) =
    // 29.
    return vox_inside(g, x, y, z) ? g.cells[size_t(x + g.sx * (z + g.sz * y))] : VOX_EMPTY;
}

void vox_set(VoxGrid& g, int x, int y, int z, uint32_t c) {
    if (vox_inside(g, x, y, z))
        g.cells[size_t(x + g.sx * (z + g.sz * y))] = c;
}

// Both corners are included and may come in either order: 2 to 4 fills three cells. Passing
// VOX_EMPTY carves a hole.
void vox_box(VoxGrid& g, int x0, int y0, int z0, int x1, int y1, int z1, uint32_t c) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); y++)
        for (int z = std::min(z0, z1); z <= std::max(z0, z1); z++)
            for (int x = std::min(x0, x1); x <= std::max(x0, x1); x++)
                vox_set(g, x, y, z, c);
}

void vox_ellipsoid(VoxGrid& g, float cx, float cy, float cz, float rx, float ry, float rz, uint32_t c) {
    for (int y = int(std::floor(cy - ry)); y <= int(std::ceil(cy + ry)); y++)
        for (int z = int(std::floor(cz - rz)); z <= int(std::ceil(cz + rz)); z++)
            for (int x = int(std::floor(cx - rx)); x <= int(std::ceil(cx + rx)); x++) {
                // Tests cell centres, with cell i spanning i to i + 1. For cx 4 and rx 2, cells 2
                // to 5 can pass, while cell 6 gives 1.25 and fails.
                float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry, dz = (z + 0.5f - cz) / rz;
                if (dx * dx + dy * dy + dz * dz <= 1.0f)
                    vox_set(g, x, y, z, c);
            }
}

void vox_cylinder_z(VoxGrid& g, float cx, float cy, float r, int z0, int z1, uint32_t c) {
    // z1 is included, but unlike vox_box the ends are not sorted: z0 above z1 draws nothing.
    for (int z = z0; z <= z1; z++)
        for (int y = int(std::floor(cy - r)); y <= int(std::ceil(cy + r)); y++)
            for (int x = int(std::floor(cx - r)); x <= int(std::ceil(cx + r)); x++) {
                float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
                if (dx * dx + dy * dy <= r * r)
                    vox_set(g, x, y, z, c);
            }
}

uint32_t vox_shade(uint32_t c, float k) {
    // These two values are markers and not colours, so scaling them would lose their meaning.
    if (c == VOX_TEAM || c == VOX_EMPTY)
        return c;
    auto ch = [&](int s) { return std::clamp(int(float((c >> s) & 255) * k + 0.5f), 0, 255); };
    uint32_t r = uint32_t(ch(16)) << 16 | uint32_t(ch(8)) << 8 | uint32_t(ch(0));
    // A colour that darkens to 0 becomes 0x010101, so shading a colour never returns 0.
    return r ? r : 0x010101u;
}

void vox_grain(VoxGrid& g, uint32_t seed, float amount) {
    vox_paint(g, [&](int x, int y, int z, uint32_t c) {
        // j runs from -1 to 1 and depends only on seed and position, so a rebuild gives the same
        // grain. x + 64 * z is unique only while x stays below 64: (64, 0) and (0, 1) share a
        // value.
        float j = float(asset_hash(seed, uint32_t(x + 64 * z), uint32_t(y)) & 1023) / 1023.0f * 2.0f - 1.0f;
        return vox_shade(c, 1.0f + j * amount);
    });
}

// Golden-angle spiral over the sphere, rounded to five decimals like the reader's table.
static const std::array<std::array<float, 3>, 256>& normal_table() {
    static const std::array<std::array<float, 3>, 256> t = [] {
        std::array<std::array<float, 3>, 256> n{};
        const double golden = 3.14159265358979323846 * (3.0 - std::sqrt(5.0));
        for (int i = 0; i < 255; i++) {
            // Steps evenly between the poles without touching them: about -0.996 at i = 0, 0 at
            // 127 and 0.996 at 254.
            double z = (2.0 * i + 1.0) / 255.0 - 1.0;
            double r = std::sqrt(1.0 - z * z);
            double a = golden * i;
            n[size_t(i)] = {float(std::round(r * std::cos(a) * 1e5) / 1e5),
                            float(std::round(r * std::sin(a) * 1e5) / 1e5), float(std::round(z * 1e5) / 1e5)};
        }
        n[255] = {0.0f, 0.0f, 1.0f};
        return n;
    }();
    return t;
}

// The mask wraps any index into the table, and the pointer stays valid because the table is
// static.
const float* kv6_normal(int i) { return normal_table()[size_t(i & 255)].data(); }

// Picks the entry with the largest dot product; the input need not have unit length, and a tie
// keeps the lower index. A vector too short to have a direction gets 255.
int kv6_normal_index(float x, float y, float z) {
    float len = std::sqrt(x * x + y * y + z * z);
    if (len < 1e-6f)
        return 255;
    int best = 255;
    float bestdot = -2.0f;
    for (int i = 0; i < 256; i++) {
        const float* n = kv6_normal(i);
        float d = (n[0] * x + n[1] * y + n[2] * z) / len;
        if (d > bestdot) {
            bestdot = d;
            best = i;
        }
    }
    return best;
}

static void put32(std::vector<uint8_t>& o, uint32_t v) {
    for (int i = 0; i < 4; i++)
        o.push_back(uint8_t(v >> (8 * i)));
}
static void putf(std::vector<uint8_t>& o, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(o, v);
}

// Smooth normal: points away from the filled cells around the voxel (radius 2).
static void surface_normal(const VoxGrid& g, int x, int y, int z, float& nx, float& ny, float& nz) {
    nx = ny = nz = 0;
    for (int dy = -2; dy <= 2; dy++)
        for (int dz = -2; dz <= 2; dz++)
            for (int dx = -2; dx <= 2; dx++) {
                int d2 = dx * dx + dy * dy + dz * dz;
                // Skips the voxel itself and the far corners: offset (2, 1, 1) has d2 6 and
                // counts, (2, 2, 0) has 8 and does not.
                if (d2 == 0 || d2 > 6)
                    continue;
                // Adds the directions of empty cells, nearer ones weighing more. Opposite ones
                // cancel, so on a flat top only the upward part remains.
                if (vox_get(g, x + dx, y + dy, z + dz) == VOX_EMPTY) {
                    float w = 1.0f / float(d2);
                    nx += float(dx) * w;
                    ny += float(dy) * w;
                    nz += float(dz) * w;
                }
            }
}

// One pass collects 8 bytes per visible voxel and counts them per x slice and per (x, y) column;
// the header, which needs the total, is written afterwards. The records do not hold x or y, which
// a reader recovers from the counts, so the loop order must stay x, then y, then z.
std::vector<uint8_t> kv6_encode(const VoxGrid& g) {
    // File axes: x = X, y = Z, z = sy - 1 - Y (downwards).
    const int fsx = g.sx, fsy = g.sz, fsz = g.sy;
    std::vector<uint8_t> voxels;
    std::vector<uint32_t> xcount(size_t(fsx), 0);
    std::vector<uint16_t> cols(size_t(fsx) * fsy, 0);
    uint32_t n = 0;
    for (int x = 0; x < fsx; x++)
        for (int fy = 0; fy < fsy; fy++)
            for (int fz = 0; fz < fsz; fz++) {
                // File z 0 is the top layer: with a height of 10 it reads y = 9.
                int y = fsz - 1 - fz, z = fy;
                uint32_t c = vox_get(g, x, y, z);
                if (c == VOX_EMPTY)
                    continue;
                uint8_t faces = 0;
                if (vox_get(g, x, y + 1, z) == VOX_EMPTY)
                    faces |= 0x10;
                if (vox_get(g, x, y - 1, z) == VOX_EMPTY)
                    faces |= 0x20;
                if (vox_get(g, x, y, z - 1) == VOX_EMPTY)
                    faces |= 0x04;
                if (vox_get(g, x, y, z + 1) == VOX_EMPTY)
                    faces |= 0x08;
                if (vox_get(g, x - 1, y, z) == VOX_EMPTY)
                    faces |= 0x01;
                if (vox_get(g, x + 1, y, z) == VOX_EMPTY)
                    faces |= 0x02;
                if (!faces)
                    continue; // hidden inside the model: never drawn, not stored
                float nx, ny, nz;
                surface_normal(g, x, y, z, nx, ny, nz);
                // The normal is turned into file axes too: straight up (0, 1, 0) becomes (0, 0,
                // -1), which picks index 0.
                int ni = kv6_normal_index(nx, nz, -ny);
                put32(voxels, c & 0xFFFFFFu);
                voxels.push_back(uint8_t(fz));
                voxels.push_back(uint8_t(fz >> 8));
                voxels.push_back(faces);
                voxels.push_back(uint8_t(ni));
                xcount[size_t(x)]++;
                cols[size_t(x) * fsy + fy]++;
                n++;
            }
    std::vector<uint8_t> o;
    o.reserve(32 + voxels.size() + 4 * fsx + 2 * cols.size());
    for (char ch : {'K', 'v', 'x', 'l'})
        o.push_back(uint8_t(ch));
    put32(o, uint32_t(fsx));
    put32(o, uint32_t(fsy));
    put32(o, uint32_t(fsz));
    putf(o, g.px);
    putf(o, g.pz);
    // No -1 here, unlike the cell flip, because the pivot is a point and not a cell: height 10 and
    // py 2 give 8.
    putf(o, float(fsz) - g.py);
    put32(o, n);
    o.insert(o.end(), voxels.begin(), voxels.end());
    for (uint32_t v : xcount)
        put32(o, v);
    for (uint16_t v : cols) {
        o.push_back(uint8_t(v));
        o.push_back(uint8_t(v >> 8));
    }
    return o;
}

static uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Returns false on malformed input. f may be partly filled by then, so use it only after true.
bool kv6_decode(const std::vector<uint8_t>& b, Kv6File& f) {
    if (b.size() < 32 || std::memcmp(b.data(), "Kvxl", 4) != 0)
        return false;
    uint32_t sx = get32(b, 4), sy = get32(b, 8), sz = get32(b, 12), n = get32(b, 28);
    if (sx > 0xFFFF || sy > 0xFFFF || sz > 0xFFFF)
        return false;
    // Header, voxels, slice counts and column counts: 100 voxels on an 8 by 8 base need 32 + 800 +
    // 32 + 128 = 992 bytes. Extra bytes at the end are accepted.
    size_t need = 32 + 8ull * n + 4ull * sx + 2ull * sx * sy;
    if (b.size() < need)
        return false;
    f.sx = int(sx);
    f.sy = int(sy);
    f.sz = int(sz);
    uint32_t p[3] = {get32(b, 16), get32(b, 20), get32(b, 24)};
    std::memcpy(&f.px, &p[0], 4);
    std::memcpy(&f.py, &p[1], 4);
    std::memcpy(&f.pz, &p[2], 4);
    size_t vo = 32, xo = 32 + 8ull * n, co = xo + 4ull * sx;
    f.xcounts.resize(sx);
    f.columns.resize(size_t(sx) * sy);
    for (uint32_t i = 0; i < sx; i++)
        f.xcounts[i] = get32(b, xo + 4 * i);
    for (size_t i = 0; i < f.columns.size(); i++)
        f.columns[i] = uint16_t(b[co + 2 * i] | b[co + 2 * i + 1] << 8);
    f.voxels.clear();
    uint64_t taken = 0;
    for (uint32_t x = 0; x < sx; x++) {
        uint64_t xsum = 0;
        for (uint32_t y = 0; y < sy; y++) {
            uint16_t cnt = f.columns[size_t(x) * sy + y];
            // Checked before the column is read, which keeps the record offsets below within the
            // size verified above.
            if (cnt > sz || taken + cnt > n)
                return false;
            xsum += cnt;
            for (uint16_t k = 0; k < cnt; k++, taken++) {
                size_t at = vo + 8 * taken;
                Kv6Voxel v;
                v.x = int(x);
                v.y = int(y);
                v.z = b[at + 4] | b[at + 5] << 8;
                v.color = get32(b, at) & 0xFFFFFFu;
                v.faces = b[at + 6];
                v.normal = b[at + 7];
                if (v.z >= int(sz))
                    return false;
                f.voxels.push_back(v);
            }
        }
        // The slice count must equal the sum of its columns.
        if (xsum != f.xcounts[x])
            return false;
    }
    // Records that no column claims also make the file invalid.
    return taken == n;
}
