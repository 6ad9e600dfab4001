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
#include "vxl_reference.h"
#include "world/map.h"
#include "world/map_vxl.h"

namespace {

// Wire height h of column (x, z) as the store holds it.
uint32_t stored(int x, int z, int h) { return map_colors[map_index(x, map_size_y - 1 - h, z)]; }

// The decoder writes a column whole, so one voxel of each column (at varying
// heights) shows whether a refused stream wrote anything.
uint64_t columns_hash(size_t columns) {
    uint64_t hash = 1469598103934665603ull;
    for (size_t c = 0; c < columns; c++)
        hash = (hash ^ stored(static_cast<int>(c % 512), static_cast<int>(c / 512), static_cast<int>(c * 7 % 64))) *
               1099511628211ull;
    return hash;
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
        const int x = static_cast<int>(c % 512), z = static_cast<int>(c / 512);
        uint32_t want[64];
        vxl_reference_column(stream.data(), pos, x, z, want);
        for (int h = 0; h < 64; h++)
            if (stored(x, z, h) != want[h]) {
                fprintf(stderr, "column x %d z %d, wire height %d: %08x, expected %08x\n", x, z, h, stored(x, z, h),
                        want[h]);
                __builtin_trap();
            }
    }
    return 0;
}
