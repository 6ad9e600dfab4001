// VXL decoding into the voxel store or a private array.
#include "world/map_vxl.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdio>
#include <cstring>

#include "base/rand.h"
#include "world/map.h"

namespace {

constexpr size_t MAP_COLUMNS = static_cast<size_t>(map_size_x) * map_size_z;
constexpr size_t MAP_LAYER = MAP_COLUMNS; // entries between y and y + 1 of one column

} // namespace

// VXL decoding. A stream is walked twice: once to prove that every span stays
// inside the data and inside the column, and only then to write the voxels.
namespace {

constexpr int VXL_HEIGHT = 64;
constexpr int VXL_COLUMN_SIDE = 512;

struct VxlFault {
    const char* what = nullptr;
    size_t column = 0;
    size_t offset = 0;
};

// Checks the whole stream; on a fault fills fault and returns false. *used is the length
// of the columns: bytes after them (padding some tools write) are not part of the map.
bool vxl_check(std::span<const uint8_t> data, size_t columns, VxlFault& fault, size_t* used) {
    const uint8_t* p = data.data();
    const size_t size = data.size();
    size_t pos = 0;
    for (size_t column = 0; column < columns; column++) {
        int h = 0; // first height not yet covered; the first span's A is not used
        for (;;) {
            auto fail = [&](const char* what) {
                fault = VxlFault{what, column, pos};
                return false;
            };
            if (size - pos < 4)
                return fail("span header past the end of the data");
            const int n = p[pos], s = p[pos + 1], e = p[pos + 2];
            // E = S - 1 is an empty top run (real maps have them); only S > E + 1 is malformed.
            if (s > e + 1)
                return fail("top run starts below its end");
            if (e >= VXL_HEIGHT)
                return fail("top run below the bottom of the column");
            if (s < h) // h is this span's A: air must not start below the solid
                return fail("top run overlaps the span above");
            const int top = e - s + 1;
            if (n == 0) {
                if (size - pos < 4u * (top + 1))
                    return fail("top colours past the end of the data");
                pos += 4u * (top + 1);
                break;
            }
            const int bottom = n - 1 - top;
            if (bottom < 0)
                return fail("span shorter than its top colours");
            if (size - pos < 4u * n + 4)
                return fail("span past the end of the data");
            const int next_a = p[pos + 4u * n + 3];
            if (next_a - bottom <= e)
                return fail("bottom run above the top run");
            pos += 4u * n;
            h = next_a; // >= s; a column of empty spans is bounded by the data it takes
        }
    }
    *used = pos;
    return true;
}

// ms_rand's step raised to the k-th power: s_k = mul[k] * s_0 + add[k] (mod 2^32), so the
// 64 draws of a column are independent of each other and the loop vectorises. The values
// and their order are exactly those of 64 calls to ms_rand.
struct RandJump {
    std::array<uint32_t, VXL_HEIGHT + 1> mul, add;
};
constexpr RandJump rand_jump_make() {
    RandJump j{};
    j.mul[0] = 1;
    j.add[0] = 0;
    for (int k = 1; k <= VXL_HEIGHT; k++) {
        j.mul[k] = j.mul[k - 1] * 214013u;
        j.add[k] = j.add[k - 1] * 214013u + 2531011u;
    }
    return j;
}
constexpr RandJump rand_jump = rand_jump_make();

int abs_diff4(int v) { return v < 4 ? 4 - v : v - 4; }

// Dirt colour of wire height h without the per-voxel parts: interpolated table
// colour plus the blue ripple of h, packed 0x00BBGGRR.
struct DirtTable {
    std::array<uint32_t, VXL_HEIGHT> base;
};
DirtTable dirt_table_make() {
    DirtTable t{};
    for (int h = 0; h < VXL_HEIGHT; h++) {
        const int i = h / 8, f = h % 8;
        const uint32_t c0 = map_dirt_colors[i], c1 = map_dirt_colors[i + 1];
        auto channel = [&](int shift) {
            const int a = (c0 >> shift) & 0xFF, b = (c1 >> shift) & 0xFF;
            return a + (b - a) * f / 8;
        };
        const int r = channel(16), g = channel(8), b = channel(0) + 4 * abs_diff4(h % 8);
        t.base[h] = static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
    }
    return t;
}

// File colour B, G, R, A to 0x00BBGGRR.
inline uint32_t vxl_color(const uint8_t* c) {
    return static_cast<uint32_t>(c[2]) | (static_cast<uint32_t>(c[1]) << 8) | (static_cast<uint32_t>(c[0]) << 16);
}

constexpr int VXL_BLOCK = VXL_COLUMN_SIDE; // columns decoded side by side: one map row
constexpr int VXL_COLUMN_QUANTUM = 64;     // a partial decode covers whole cache lines of a row

// Air of the column at p + pos as bits by wire height; sets *end to the offset after it.
// The stream has been checked.
inline uint64_t vxl_column_air(const uint8_t* p, size_t pos, size_t* end) {
    uint64_t air = 0;
    int h = 0;
    for (;;) {
        const int n = p[pos], s = p[pos + 1], e = p[pos + 2];
        if (s > h)
            air |= (~uint64_t{0} >> (64 - (s - h))) << h;
        if (n == 0) {
            *end = pos + 4u * (e - s + 2);
            return air;
        }
        pos += 4u * n;
        h = p[pos + 3];
    }
}

// Writes the colours of the column at p + pos into col[h * VXL_BLOCK] for wire height h.
inline void vxl_column_colors(const uint8_t* p, size_t pos, uint32_t* col) {
    for (;;) {
        const int n = p[pos], s = p[pos + 1], e = p[pos + 2];
        const uint8_t* c = p + pos + 4;
        for (int k = s; k <= e; k++, c += 4)
            col[k * VXL_BLOCK] = vxl_color(c);
        if (n == 0)
            return;
        const int bottom = n - 1 - (e - s + 1);
        pos += 4u * n;
        const int a = p[pos + 3];
        for (int k = a - bottom; k < a; k++, c += 4)
            col[k * VXL_BLOCK] = vxl_color(c);
    }
}

// Copies one layer of a block (n voxels, a multiple of 64: whole cache lines) to the
// store. The store is far larger than the caches: streaming stores skip reading the
// lines that are about to be overwritten.
[[gnu::always_inline]] inline void vxl_put_layer(uint32_t* dst, const uint32_t* src, int n) {
#if defined(__SSE2__)
    if ((reinterpret_cast<uintptr_t>(dst) & 15) == 0) {
        for (int i = 0; i < n; i += 4)
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i),
                             _mm_load_si128(reinterpret_cast<const __m128i*>(src + i)));
        return;
    }
#endif
    memcpy(dst, src, static_cast<size_t>(n) * sizeof(uint32_t));
}

// One map row (512 columns) is decoded at a time, layer-major, in 128 KiB that stay in
// the second-level cache: the spans' air first, then the dirt fill of every column (each
// column's own 64 draws, vectorised across the columns) where there is no air, then the
// spans' colours over it. Each layer of the row then goes to the store as one contiguous
// 2 KiB run, in the store's own order, so the writes stream at the memory's pace. The
// draws vectorise far better with 32-bit lane multiplies, so the body is also built for
// AVX2 and chosen at run time. Main thread only (the block is static).
// One map row (512 columns) is decoded at a time, layer-major, in 128 KiB that stay in
// the second-level cache: the spans' air first, then the dirt fill of every column (each
// column's own 64 draws, vectorised across the columns) where there is no air, then the
// spans' colours over it. Each layer of the row then goes to the store as one contiguous
// 2 KiB run, in the store's own order, so the writes stream at the memory's pace. The
// draws vectorise far better with 32-bit lane multiplies, so the body is also built for
// AVX2 and chosen at run time. A partial last row (a small decode) fills the rest of the
// block as air and writes only its own columns. Main thread only (the block is static).
[[gnu::always_inline]] inline void vxl_decode_body(const uint8_t* p, size_t columns, uint32_t* target) {
    static const DirtTable dirt = dirt_table_make();
    alignas(64) static uint32_t block[VXL_HEIGHT][VXL_BLOCK]; // [wire height][column]
    alignas(64) static uint32_t seeds[VXL_BLOCK], xz[VXL_BLOCK], air_lo[VXL_BLOCK], air_hi[VXL_BLOCK];
    static size_t start[VXL_BLOCK];
    uint32_t seed = ms_seed;
    size_t pos = 0;
    for (int z = 0; static_cast<size_t>(z) * VXL_COLUMN_SIDE < columns; z++) {
        const size_t first = static_cast<size_t>(z) * VXL_COLUMN_SIDE; // also its offset in a layer
        const int n = columns - first < VXL_BLOCK ? static_cast<int>(columns - first) : VXL_BLOCK;
        const uint32_t zterm = static_cast<uint32_t>(4 * abs_diff4(z % 8)) << 8;
        for (int i = 0; i < VXL_BLOCK; i++) {
            xz[i] = zterm | static_cast<uint32_t>(4 * abs_diff4(i % 8));
            if (i >= n) {
                air_lo[i] = air_hi[i] = ~0u;
                continue;
            }
            seeds[i] = seed; // state before the column's first draw
            seed = rand_jump.mul[VXL_HEIGHT] * seed + rand_jump.add[VXL_HEIGHT];
            start[i] = pos;
            const uint64_t air = vxl_column_air(p, pos, &pos);
            air_lo[i] = static_cast<uint32_t>(air);
            air_hi[i] = static_cast<uint32_t>(air >> 32);
        }
        for (int h = 0; h < VXL_HEIGHT; h++) {
            const uint32_t mul = rand_jump.mul[h + 1], add = rand_jump.add[h + 1], base = dirt.base[h];
            const uint32_t* air = h < 32 ? air_lo : air_hi;
            const int bit = h & 31;
            for (int i = 0; i < VXL_BLOCK; i++) {
                const uint32_t s = mul * seeds[i] + add;
                const uint32_t d = base + xz[i] + ((s >> 16) & 7) * 0x010101u;
                block[h][i] = ((air[i] >> bit) & 1) ? MAP_EMPTY : d;
            }
        }
        for (int i = 0; i < n; i++)
            vxl_column_colors(p, start[i], &block[0][i]);
        uint32_t* dst = target + first;
        for (int h = 0; h < VXL_HEIGHT; h++)
            vxl_put_layer(dst + static_cast<size_t>(VXL_HEIGHT - 1 - h) * MAP_LAYER, block[h], n);
    }
#if defined(__SSE2__)
    _mm_sfence(); // streaming stores are visible before the locks are released
#endif
    ms_seed = seed;
}

__attribute__((target("avx2"))) void vxl_decode_avx2(const uint8_t* p, size_t columns, uint32_t* target) {
    vxl_decode_body(p, columns, target);
}

void vxl_decode_plain(const uint8_t* p, size_t columns, uint32_t* target) { vxl_decode_body(p, columns, target); }

// A plain run-time test rather than an ifunc: resolvers run before the sanitizers start.
void vxl_decode(const uint8_t* p, size_t columns, uint32_t* target) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        vxl_decode_avx2(p, columns, target);
    else
        vxl_decode_plain(p, columns, target);
}

} // namespace

namespace {

// Checks the first `columns` columns of the stream; a malformed one gets its one console line.
bool vxl_accept(std::span<const uint8_t> data, size_t columns) {
    VxlFault fault;
    size_t used = 0;
    if (!vxl_check(data, columns, fault, &used)) {
        if (fault.column < columns)
            printf("Map refused: %s (column x %zu, y %zu, byte %zu of %zu)\n", fault.what,
                   fault.column % VXL_COLUMN_SIDE, fault.column / VXL_COLUMN_SIDE, fault.offset, data.size());
        else
            printf("Map refused: %s (byte %zu of %zu)\n", fault.what, fault.offset, data.size());
        return false;
    }
    if (used != data.size())
        printf("Map: %zu bytes after the last column ignored\n", data.size() - used);
    return true;
}

} // namespace

bool map_vxl_load(std::span<const uint8_t> data, uint32_t* target) {
    return map_vxl_load_columns(data, MAP_COLUMNS, target);
}

bool map_vxl_load_columns(std::span<const uint8_t> data, size_t columns, uint32_t* target) {
    if (columns == 0 || columns > MAP_COLUMNS || columns % VXL_COLUMN_QUANTUM != 0)
        return false;
    if (!vxl_accept(data, columns))
        return false;
    // The workers read the store behind the gate; another target is private. With the
    // gate held no worker reads, and the main thread is the only writer: no column lock.
    const bool shared = target == map_colors;
    if (shared)
        pthread_rwlock_wrlock(&map_store_gate);
    vxl_decode(data.data(), columns, target);
    if (shared)
        pthread_rwlock_unlock(&map_store_gate);
    return true;
}

bool map_vxl_decode(std::span<const uint8_t> data, uint32_t* target) {
    if (!vxl_accept(data, MAP_COLUMNS))
        return false;
    vxl_decode(data.data(), MAP_COLUMNS, target);
    return true;
}
