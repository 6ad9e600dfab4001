// Chunk meshers. Both first copy the chunk and the columns around it out of the
// map store, one row of columns at a time under their read locks, then mesh the
// copy: the store puts a column's voxels 1 MiB apart, a row of neighbouring
// columns shares its cache lines.
#include "render/chunk_mesh.h"

#include <pthread.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>

#include "base/fatal.h"
#include "world/map.h"

namespace {

constexpr int CS = 16;       // chunk side in columns
constexpr int H = 64;        // map height
constexpr int SUN_REACH = 9; // rows towards -z that shade a voxel
constexpr size_t LAYER = static_cast<size_t>(map_size_x) * map_size_z;
static_assert(map_size_y == H, "solid masks hold one bit per voxel of a column");

// Solid bits (bit y) and colours of a chunk and its surroundings.
struct ChunkCopy {
    uint64_t solid[CS + 2][CS + 2];   // [z - z0 + 1][x - x0 + 1], wrapped horizontally
    uint64_t sun[CS + SUN_REACH][CS]; // [z - z0 + 9][x - x0], not wrapped: rows off the map are 0
    uint32_t color[CS][CS][H];        // [z - z0][x - x0][y]
};

// Reads `count` columns (xa + i) mod map_size_x of row z into masks (and colours of
// columns color_from ... color_from + 15 when colors is given). The row's locks are
// taken in increasing index order, the order every multi-column reader uses, and no
// reader waits for a lower index while holding a higher one. The caller holds
// map_store_gate shared, so a whole-map load waits for the copy to end.
void copy_row(int z, int xa, int count, uint64_t* masks, uint32_t (*colors)[H], int color_from) {
    int lock_index[CS + 2];
    int xs[CS + 2];
    for (int i = 0; i < count; i++) {
        xs[i] = (xa + i + map_size_x) % map_size_x;
        lock_index[i] = xs[i] + map_size_x * z;
    }
    std::sort(lock_index, lock_index + count);
    for (int i = 0; i < count; i++)
        map_column_read_lock(&map_locks[lock_index[i]]);

    for (int i = 0; i < count; i++)
        masks[i] = 0;
    const uint32_t* row = map_colors + static_cast<size_t>(z) * map_size_x;
    for (int y = 0; y < H; y++, row += LAYER) {
        for (int i = 0; i < count; i++) {
            const uint32_t c = row[xs[i]];
            masks[i] |= static_cast<uint64_t>(c != MAP_EMPTY) << y;
        }
        if (colors)
            for (int i = 0; i < CS; i++)
                colors[i][y] = row[xs[color_from + i]];
    }

    for (int i = count - 1; i >= 0; i--)
        map_column_read_unlock(&map_locks[lock_index[i]]);
}

void chunk_copy(ChunkCopy& c, int x0, int z0) {
    const MapStoreRead gate;
    for (int r = 0; r < CS + 2; r++) {
        const int z = (z0 - 1 + r + map_size_z) % map_size_z;
        const bool inner = r >= 1 && r <= CS;
        copy_row(z, x0 - 1, CS + 2, c.solid[r], inner ? c.color[r - 1] : nullptr, 1);
    }
    // Sunlight looks up to nine rows towards -z without wrapping.
    for (int r = 0; r < CS + SUN_REACH; r++) {
        const int z = z0 - SUN_REACH + r;
        if (z < 0)
            std::fill(c.sun[r], c.sun[r] + CS, 0);
        else if (z >= z0 - 1)
            std::copy(c.solid[z - z0 + 1] + 1, c.solid[z - z0 + 1] + 1 + CS, c.sun[r]);
        else
            copy_row(z, x0, CS, c.sun[r], nullptr, 0);
    }
}

// Visible faces of one column, bit y each.
struct ColumnFaces {
    uint64_t nz, pz, nx, px, top, bottom;
};

ColumnFaces column_faces(const ChunkCopy& c, int xi, int zi) {
    const uint64_t s = c.solid[zi + 1][xi + 1];
    ColumnFaces f;
    f.nz = s & ~c.solid[zi][xi + 1];
    f.pz = s & ~c.solid[zi + 2][xi + 1];
    f.nx = s & ~c.solid[zi + 1][xi];
    f.px = s & ~c.solid[zi + 1][xi + 2];
    f.top = s & ~(s >> 1);                   // y = 63 always shows its top
    f.bottom = s & ~(s << 1) & ~uint64_t{1}; // y = 0 never shows its bottom
    return f;
}

int column_max_height(uint64_t s) {
    return s ? 64 - std::countl_zero(s) : 0; // highest solid y + 1
}

// Same value as map_sunblock(x, y, z), from the copy.
float copy_sunblock(const ChunkCopy& c, int xi, int y, int zi) {
    int v = 127;
    for (int k = 1; k <= SUN_REACH && y + k < H; k++)
        if ((c.sun[zi + SUN_REACH - k][xi] >> (y + k)) & 1)
            v -= 20 - 2 * k;
    return static_cast<float>(v) * 0.007874016f;
}

struct Rgb {
    float r, g, b;
};

inline uint8_t shade(float channel, float factor) { return static_cast<uint8_t>(channel * factor); }

// Appends one quad; p holds the 4 corners' x, y, z.
inline void put_quad(int16_t* pos, uint8_t* col, const int (&p)[12], uint8_t r, uint8_t g, uint8_t b) {
    for (int i = 0; i < 12; i++)
        pos[i] = static_cast<int16_t>(p[i]);
    for (int v = 0; v < 4; v++) {
        col[v * 3 + 0] = r;
        col[v * 3 + 1] = g;
        col[v * 3 + 2] = b;
    }
}

struct NaiveOut {
    ChunkMesh& mesh;
    int quads = 0;

    void add(const int (&p)[12], uint8_t r, uint8_t g, uint8_t b) {
        if (quads == mesh.capacity) {
            mesh.capacity += CHUNK_MESH_GROW_QUADS;
            const size_t n = static_cast<size_t>(mesh.capacity) * 12;
            try {
                mesh.positions.resize(n);
                mesh.colors.resize(n);
            } catch (const std::bad_alloc&) {
                fatal_allocation("chunk_generate_naive", __LINE__);
            }
        }
        put_quad(mesh.positions.data() + quads * 12, mesh.colors.data() + quads * 12, p, r, g, b);
        quads++;
    }
};

} // namespace

void chunk_generate_naive(ChunkMesh& mesh) {
    static thread_local ChunkCopy c;
    const int x0 = mesh.x0, z0 = mesh.z0;
    chunk_copy(c, x0, z0);

    NaiveOut out{mesh};
    int max_height = 0;
    if (mesh.capacity * 12 > static_cast<int>(mesh.positions.size()))
        mesh.capacity = static_cast<int>(mesh.positions.size() / 12);

    for (int zi = 0; zi < CS; zi++) {
        for (int xi = 0; xi < CS; xi++) {
            const uint64_t s = c.solid[zi + 1][xi + 1];
            max_height = std::max(max_height, column_max_height(s));
            const ColumnFaces f = column_faces(c, xi, zi);
            uint64_t any = f.nz | f.pz | f.nx | f.px | f.top | f.bottom;
            const int x = x0 + xi, z = z0 + zi;
            while (any) {
                const int y = std::countr_zero(any);
                any &= any - 1;
                const uint64_t bit = uint64_t{1} << y;
                const uint32_t v = c.color[zi][xi][y];
                const float sun = copy_sunblock(c, xi, y, zi);
                const Rgb base{static_cast<float>(static_cast<int>(sun * static_cast<float>(v & 0xFF))),
                               static_cast<float>(static_cast<int>(sun * static_cast<float>((v >> 8) & 0xFF))),
                               static_cast<float>(static_cast<int>(sun * static_cast<float>((v >> 16) & 0xFF)))};
                auto add = [&](float factor, const int(&p)[12]) {
                    out.add(p, shade(base.r, factor), shade(base.g, factor), shade(base.b, factor));
                };
                if (f.nz & bit)
                    add(0.875f, {x, y, z, x, y + 1, z, x + 1, y + 1, z, x + 1, y, z});
                if (f.pz & bit)
                    add(0.625f, {x, y, z + 1, x + 1, y, z + 1, x + 1, y + 1, z + 1, x, y + 1, z + 1});
                if (f.nx & bit)
                    add(0.75f, {x, y, z, x, y, z + 1, x, y + 1, z + 1, x, y + 1, z});
                if (f.px & bit)
                    add(0.75f, {x + 1, y, z, x + 1, y + 1, z, x + 1, y + 1, z + 1, x + 1, y, z + 1});
                if (f.top & bit)
                    add(1.0f, {x, y + 1, z, x, y + 1, z + 1, x + 1, y + 1, z + 1, x + 1, y + 1, z});
                if (f.bottom & bit)
                    add(0.5f, {x, y, z, x + 1, y, z, x + 1, y, z + 1, x, y, z + 1});
            }
        }
    }
    mesh.vertex_count = out.quads * 4;
    mesh.max_height = max_height > 0 ? max_height : 1;
    chunk_mesh_bucket(mesh);
}

namespace {

// Greedy face kinds, in pass order.
enum GreedyFace { G_NZ, G_PZ, G_NX, G_PX, G_TOP, G_BOTTOM, G_FACES };

constexpr float greedy_factor[G_FACES] = {0.455f, 0.39f, 0.585f, 0.52f, 0.65f, 0.325f};

struct GreedyOut {
    int16_t* pos;
    uint8_t* col;
    int quads = 0;

    // Rectangle [a0, a1) x [b0, b1) on the face's plane at p; a and b are the face's two
    // in-plane axes (z faces: x, y; x faces: y, z; y faces: x, z). Corners run as for a
    // single naive face, starting from its second corner: the same winding.
    void add(GreedyFace face, int p, int a0, int a1, int b0, int b1, uint32_t v) {
        // Which end of a and of b each corner takes: -z, -x and top faces, then the others.
        static constexpr int ends[2][4][2] = {{{0, 1}, {1, 1}, {1, 0}, {0, 0}}, {{1, 0}, {1, 1}, {0, 1}, {0, 0}}};
        // Where x, y and z come from per face pair: 0 = a, 1 = b, 2 = the plane.
        static constexpr int role[3][3] = {{0, 1, 2}, {2, 0, 1}, {0, 2, 1}};
        const int a[2] = {a0, a1}, b[2] = {b0, b1};
        int q[12];
        for (int k = 0; k < 4; k++) {
            const int from[3] = {a[ends[face % 2][k][0]], b[ends[face % 2][k][1]], p};
            for (int axis = 0; axis < 3; axis++)
                q[k * 3 + axis] = from[role[face / 2][axis]];
        }
        const float f = greedy_factor[face];
        put_quad(pos + quads * 12, col + quads * 12, q, shade(static_cast<float>(v & 0xFF), f),
                 shade(static_cast<float>((v >> 8) & 0xFF), f), shade(static_cast<float>((v >> 16) & 0xFF), f));
        quads++;
    }
};

constexpr uint64_t run_bits(int from, int to) { // bits from ... to inclusive
    return (to - from == 63 ? ~uint64_t{0} : ((uint64_t{1} << (to - from + 1)) - 1)) << from;
}

// Merges the visible faces of one slice. vis[t] holds bit r for the face at position r
// along the first merge axis (LEN long) and t along the second; color_at(t, r) is the
// voxel's colour. emit(t0, t1, r0, r1, colour) gets each rectangle, ends exclusive.
template <int LEN, typename ColorAt, typename Emit>
void greedy_slice(const uint64_t (&vis)[CS], ColorAt color_at, Emit emit) {
    uint64_t done[CS] = {};
    for (int t = 0; t < CS; t++) {
        for (;;) {
            const uint64_t open = vis[t] & ~done[t];
            if (!open)
                break;
            const int r0 = std::countr_zero(open);
            const uint32_t v = color_at(t, r0);
            int r1 = r0;
            while (r1 + 1 < LEN && ((open >> (r1 + 1)) & 1) && color_at(t, r1 + 1) == v)
                r1++;
            const uint64_t run = run_bits(r0, r1);
            int t1 = t;
            while (t1 + 1 < CS) {
                const int n = t1 + 1;
                if ((vis[n] & ~done[n] & run) != run)
                    break;
                bool same = true;
                for (int r = r0; r <= r1 && same; r++)
                    same = color_at(n, r) == v;
                if (!same)
                    break;
                t1 = n;
            }
            for (int k = t; k <= t1; k++)
                done[k] |= run;
            emit(t, t1 + 1, r0, r1 + 1, v);
        }
    }
}

} // namespace

void chunk_generate_greedy(ChunkMesh& mesh) {
    static thread_local ChunkCopy c;
    const int x0 = mesh.x0, z0 = mesh.z0;
    chunk_copy(c, x0, z0);

    // Counting pass: the visible faces bound the quads.
    ColumnFaces faces[CS][CS]; // [z][x]
    int max_height = 0;
    size_t bound = 0;
    for (int zi = 0; zi < CS; zi++) {
        for (int xi = 0; xi < CS; xi++) {
            max_height = std::max(max_height, column_max_height(c.solid[zi + 1][xi + 1]));
            const ColumnFaces& f = faces[zi][xi] = column_faces(c, xi, zi);
            bound += std::popcount(f.nz) + std::popcount(f.pz) + std::popcount(f.nx) + std::popcount(f.px) +
                     std::popcount(f.top) + std::popcount(f.bottom);
        }
    }

    std::vector<int16_t> positions;
    std::vector<uint8_t> colors;
    try {
        positions.resize(bound * 12);
        colors.resize(bound * 12);
    } catch (const std::bad_alloc&) {
        fatal_allocation("chunk_generate_greedy", __LINE__);
    }
    GreedyOut out{positions.data(), colors.data()};
    uint64_t vis[CS];

    // Pass 1: slices of constant z; runs up y, rectangles along x.
    for (int zi = 0; zi < CS; zi++) {
        const int z = z0 + zi;
        auto color_at = [&](int xi, int y) { return c.color[zi][xi][y]; };
        for (int xi = 0; xi < CS; xi++)
            vis[xi] = faces[zi][xi].nz;
        greedy_slice<H>(vis, color_at, [&](int xa, int xb, int ya, int yb, uint32_t v) {
            out.add(G_NZ, z, x0 + xa, x0 + xb, ya, yb, v);
        });
        for (int xi = 0; xi < CS; xi++)
            vis[xi] = faces[zi][xi].pz;
        greedy_slice<H>(vis, color_at, [&](int xa, int xb, int ya, int yb, uint32_t v) {
            out.add(G_PZ, z + 1, x0 + xa, x0 + xb, ya, yb, v);
        });
    }
    // Pass 2: slices of constant x; runs up y, rectangles along z.
    for (int xi = 0; xi < CS; xi++) {
        const int x = x0 + xi;
        auto color_at = [&](int zi, int y) { return c.color[zi][xi][y]; };
        for (int zi = 0; zi < CS; zi++)
            vis[zi] = faces[zi][xi].nx;
        greedy_slice<H>(vis, color_at, [&](int za, int zb, int ya, int yb, uint32_t v) {
            out.add(G_NX, x, ya, yb, z0 + za, z0 + zb, v);
        });
        for (int zi = 0; zi < CS; zi++)
            vis[zi] = faces[zi][xi].px;
        greedy_slice<H>(vis, color_at, [&](int za, int zb, int ya, int yb, uint32_t v) {
            out.add(G_PX, x + 1, ya, yb, z0 + za, z0 + zb, v);
        });
    }
    // Pass 3: slices of constant y from the bottom up; runs along x, rectangles along z.
    for (int y = 0; y < max_height; y++) {
        auto color_at = [&](int zi, int xi) { return c.color[zi][xi][y]; };
        auto layer = [&](uint64_t ColumnFaces::*kind) {
            for (int zi = 0; zi < CS; zi++) {
                uint64_t row = 0;
                for (int xi = 0; xi < CS; xi++)
                    row |= ((faces[zi][xi].*kind >> y) & 1) << xi;
                vis[zi] = row;
            }
        };
        layer(&ColumnFaces::top);
        greedy_slice<CS>(vis, color_at, [&](int za, int zb, int xa, int xb, uint32_t v) {
            out.add(G_TOP, y + 1, x0 + xa, x0 + xb, z0 + za, z0 + zb, v);
        });
        layer(&ColumnFaces::bottom);
        greedy_slice<CS>(vis, color_at, [&](int za, int zb, int xa, int xb, uint32_t v) {
            out.add(G_BOTTOM, y, x0 + xa, x0 + xb, z0 + za, z0 + zb, v);
        });
    }

    mesh.positions = std::move(positions);
    mesh.colors = std::move(colors);
    mesh.vertex_count = out.quads * 4;
    mesh.max_height = max_height > 0 ? max_height : 1;
    chunk_mesh_bucket(mesh);
}

namespace {

// The face a quad shows: the axis on which its corners agree, and the side its
// counter-clockwise winding faces. -1 for a quad on no axis plane.
int quad_face(const int16_t* q) {
    for (int axis = 0; axis < 3; axis++) {
        if (q[axis] != q[3 + axis] || q[axis] != q[6 + axis] || q[axis] != q[9 + axis])
            continue;
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        const int e1u = q[3 + u] - q[u], e1v = q[3 + v] - q[v];
        const int e2u = q[6 + u] - q[u], e2v = q[6 + v] - q[v];
        const bool positive = e1u * e2v - e1v * e2u > 0;
        static constexpr int faces[3][2] = {
            {CHUNK_FACE_NX, CHUNK_FACE_PX}, {CHUNK_FACE_BOTTOM, CHUNK_FACE_TOP}, {CHUNK_FACE_NZ, CHUNK_FACE_PZ}};
        return faces[axis][positive];
    }
    return -1;
}

// The run key of a quad of face f: its face, then the cell of the voxel it shows, which
// for a face on a positive side lies one below its plane.
int run_key(const int16_t* q, int f, int x0, int z0) {
    int lo[3] = {q[0], q[1], q[2]};
    for (int k = 1; k < 4; k++)
        for (int a = 0; a < 3; a++)
            lo[a] = std::min<int>(lo[a], q[k * 3 + a]);
    if (f == CHUNK_FACE_PX)
        lo[0]--;
    else if (f == CHUNK_FACE_TOP)
        lo[1]--;
    else if (f == CHUNK_FACE_PZ)
        lo[2]--;
    constexpr int across = CS / CHUNK_CELL_SIDE, up = H / CHUNK_CELL_HEIGHT;
    const int cx = std::clamp((lo[0] - x0) / CHUNK_CELL_SIDE, 0, across - 1);
    const int cz = std::clamp((lo[2] - z0) / CHUNK_CELL_SIDE, 0, across - 1);
    const int cy = std::clamp(lo[1] / CHUNK_CELL_HEIGHT, 0, up - 1);
    return f * CHUNK_CELLS + (cy * across + cz) * across + cx;
}

uint8_t box_coord(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

} // namespace

void chunk_mesh_bucket(ChunkMesh& mesh) {
    // Quads on no axis plane (none of the meshers makes one) go last, under a face of
    // their own that is never turned away.
    constexpr int KEYS = (CHUNK_FACES + 1) * CHUNK_CELLS;
    const int quads = mesh.vertex_count / 4;
    static thread_local std::vector<int16_t> key;
    static thread_local std::vector<int16_t> positions;
    static thread_local std::vector<uint8_t> colors;
    try {
        key.resize(static_cast<size_t>(quads));
        positions.resize(static_cast<size_t>(quads) * 12);
        colors.resize(static_cast<size_t>(quads) * 12);
    } catch (const std::bad_alloc&) {
        fatal_allocation("chunk_mesh_bucket", __LINE__);
    }
    std::array<int32_t, KEYS + 1> count{};
    for (int i = 0; i < quads; i++) {
        const int16_t* q = mesh.positions.data() + i * 12;
        int f = quad_face(q);
        if (f < 0)
            f = CHUNK_FACES;
        const int k = run_key(q, f, mesh.x0, mesh.z0);
        key[static_cast<size_t>(i)] = static_cast<int16_t>(k);
        count[static_cast<size_t>(k) + 1]++;
    }
    for (int k = 0; k < KEYS; k++)
        count[static_cast<size_t>(k) + 1] += count[static_cast<size_t>(k)];
    std::array<int32_t, KEYS + 1> next = count;
    for (int i = 0; i < quads; i++) {
        const int to = next[static_cast<size_t>(key[static_cast<size_t>(i)])]++;
        std::copy_n(mesh.positions.data() + i * 12, 12, positions.data() + to * 12);
        std::copy_n(mesh.colors.data() + i * 12, 12, colors.data() + to * 12);
    }
    std::copy_n(positions.data(), quads * 12, mesh.positions.data());
    std::copy_n(colors.data(), quads * 12, mesh.colors.data());

    mesh.runs.clear();
    for (int k = 0; k < KEYS; k++) {
        const int32_t first = count[static_cast<size_t>(k)], end = count[static_cast<size_t>(k) + 1];
        if (first == end)
            continue;
        int lo[3] = {INT_MAX, INT_MAX, INT_MAX}, hi[3] = {INT_MIN, INT_MIN, INT_MIN};
        for (int v = first * 4; v < end * 4; v++)
            for (int a = 0; a < 3; a++) {
                lo[a] = std::min<int>(lo[a], mesh.positions[static_cast<size_t>(v) * 3 + a]);
                hi[a] = std::max<int>(hi[a], mesh.positions[static_cast<size_t>(v) * 3 + a]);
            }
        // A run's count is 16 bits: at most 256 faces of one direction show in a cell, but
        // the quads of no direction are cut up rather than trusted to stay few.
        constexpr int32_t RUN_QUADS = 16383;
        for (int32_t from = first; from < end; from += RUN_QUADS) {
            ChunkRun run;
            run.first = from * 4;
            run.count = static_cast<uint16_t>(std::min(end - from, RUN_QUADS) * 4);
            run.face = static_cast<uint8_t>(k / CHUNK_CELLS);
            run.x0 = box_coord(lo[0] - mesh.x0);
            run.x1 = box_coord(hi[0] - mesh.x0);
            run.y0 = box_coord(lo[1]);
            run.y1 = box_coord(hi[1]);
            run.z0 = box_coord(lo[2] - mesh.z0);
            run.z1 = box_coord(hi[2] - mesh.z0);
            try {
                mesh.runs.push_back(run);
            } catch (const std::bad_alloc&) {
                fatal_allocation("chunk_mesh_bucket", __LINE__);
            }
        }
    }
}
