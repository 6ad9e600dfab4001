// VXL decoding of whole 512 x 512 maps on arbitrary bytes (slow: every accepted
// input fills 64 MiB; fuzz_vxl runs the same decoder on small maps). The first
// byte picks the mode:
//   even: the rest is a whole stream as it arrives (nearly always refused);
//   odd:  the rest is the body of 2^(byte 1 & 7) columns, repeated to fill the map, so
//         well-formed bodies decode a whole map. The first 64 columns are then checked
//         against a plain one-column-at-a-time decoder.
// A refused stream must leave the map and the generator untouched.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/rand.h"
#include "vxl_reference.h"
#include "world/map.h"
#include "world/map_vxl.h"

namespace {

constexpr size_t COLUMNS = 512 * 512;
constexpr size_t MAX_STREAM = 8u << 20;

uint64_t map_hash() {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < COLUMNS * 64; i += 4099) // a sample is enough to see a write
        h = (h ^ map_colors[i]) * 1099511628211ull;
    return h;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    map_init();
    map_locks_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    std::vector<uint8_t> stream;
    if (data[0] & 1) {
        if (size < 3)
            return 0;
        const size_t per_body = size_t{1} << (data[1] & 7);
        const size_t copies = COLUMNS / per_body, body = size - 2;
        if (body * copies > MAX_STREAM)
            return 0;
        stream.reserve(body * copies);
        for (size_t i = 0; i < copies; i++)
            stream.insert(stream.end(), data + 2, data + size);
    } else {
        stream.assign(data + 1, data + size); // exact size: a read past it is caught
    }

    const uint64_t before = map_hash();
    ms_seed = 1;
    if (!map_vxl_load(stream, map_colors)) {
        if (ms_seed != 1 || map_hash() != before)
            __builtin_trap();
        return 0;
    }
    ms_seed = 1;
    size_t pos = 0;
    for (int x = 0; x < 64; x++) {
        uint32_t want[64];
        vxl_reference_column(stream.data(), pos, x, 0, want); // the columns of row z = 0
        for (int h = 0; h < 64; h++)
            if (map_get(x, 63 - h, 0) != want[h]) {
                fprintf(stderr, "column %d, wire height %d: %08x, expected %08x\n", x, h, map_get(x, 63 - h, 0),
                        want[h]);
                __builtin_trap();
            }
    }
    return 0;
}
