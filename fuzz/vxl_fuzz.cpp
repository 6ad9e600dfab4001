// VXL decoding on arbitrary bytes, on a small map: the first byte picks 64,
// 128, 256 or 512 columns (x fastest, then z, as in a whole map), the rest is
// the stream, copied to its exact size so that a read past it is caught. The
// real checker and decoder run over those columns only, thousands of times a
// second. An accepted stream must decode as a plain one-column-at-a-time
// reading of it says; a refused one must leave the columns and the generator
// untouched. fuzz_vxl_map covers whole maps.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/rand.h"
#include "world/map.h"

namespace {

// Wire height h of column (x, z) as the store holds it.
uint32_t stored(int x, int z, int h) { return map_colors[map_index(x, map_size_y - 1 - h, z)]; }

// The decoder writes a column whole, so one voxel of each column (at varying
// heights) shows whether a refused stream wrote anything.
uint64_t columns_hash(size_t columns) {
    uint64_t hash = 1469598103934665603ull;
    for (size_t c = 0; c < columns; c++)
        hash = (hash ^ stored((int)(c % 512), (int)(c / 512), (int)(c * 7 % 64))) * 1099511628211ull;
    return hash;
}

// The column at data + pos decoded as described, with its own ms_rand draws.
void reference_column(const uint8_t* p, size_t& pos, int x, int z, uint32_t out[64]) {
    for (int h = 0; h < 64; h++) {
        const int i = h / 8, f = h % 8;
        const uint32_t a = map_dirt_colors[i], b = map_dirt_colors[i + 1];
        auto ch = [&](int shift) {
            const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
            return ca + (cb - ca) * f / 8;
        };
        const int n = ms_rand() % 8;
        const int r = ch(16) + n + 4 * std::abs(x % 8 - 4), g = ch(8) + n + 4 * std::abs(z % 8 - 4),
                  bl = ch(0) + n + 4 * std::abs(h % 8 - 4);
        out[h] = static_cast<uint32_t>(r | g << 8 | bl << 16);
    }
    int h = 0;
    for (;;) {
        const int n = p[pos], s = p[pos + 1], e = p[pos + 2];
        for (; h < s; h++)
            out[h] = MAP_EMPTY;
        for (int k = s; k <= e; k++) {
            const uint8_t* c = p + pos + 4 + 4 * (k - s);
            out[k] = c[2] | c[1] << 8 | c[0] << 16;
        }
        if (n == 0) {
            pos += 4 * (e - s + 2);
            return;
        }
        const int bottom = n - 1 - (e - s + 1);
        const uint8_t* c = p + pos + 4 + 4 * (e - s + 1);
        pos += 4 * n;
        const int a = p[pos + 3];
        for (int k = 0; k < bottom; k++)
            out[a - bottom + k] = c[2 + 4 * k] | c[1 + 4 * k] << 8 | c[4 * k] << 16;
        h = a;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    map_init();
    map_locks_init();
    // One refusal line per input would drown the fuzzer's output.
    return freopen("/dev/null", "w", stdout) ? 0 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const size_t columns = size_t{64} << (data[0] & 3);
    std::vector<uint8_t> stream(data + 1, data + size);

    const uint64_t before = columns_hash(columns);
    ms_seed = 1;
    if (!map_vxl_load_columns(stream, columns, map_colors)) {
        if (ms_seed != 1 || columns_hash(columns) != before)
            __builtin_trap();
        return 0;
    }
    ms_seed = 1;
    size_t pos = 0;
    for (size_t c = 0; c < columns; c++) {
        const int x = (int)(c % 512), z = (int)(c / 512);
        uint32_t want[64];
        reference_column(stream.data(), pos, x, z, want);
        for (int h = 0; h < 64; h++)
            if (stored(x, z, h) != want[h]) {
                fprintf(stderr, "column x %d z %d, wire height %d: %08x, expected %08x\n", x, z, h, stored(x, z, h),
                        want[h]);
                __builtin_trap();
            }
    }
    return 0;
}
