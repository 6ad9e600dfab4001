// The PNG loader path on arbitrary bytes: the decoder refuses them or yields
// pixels within the size limits, and the resampling to a driver's limit from
// the input stays inside both buffers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/texture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // One resize line per input would drown the fuzzer's output.
    return freopen("/dev/null", "w", stdout) ? 0 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // The first two bytes are the driver: its size limit and npot support.
    const int limit = 1 << (data[0] % 14);
    const bool npot = data[1] & 1;
    uint8_t* copy = static_cast<uint8_t*>(malloc(size - 2 ? size - 2 : 1)); // exact size
    memcpy(copy, data + 2, size - 2);
    Texture t{};
    unsigned error = texture_decode_png(copy, size - 2, &t.pixels, &t.width, &t.height);
    free(copy);
    if (error) {
        if (t.pixels || texture_error_text(error) == nullptr)
            __builtin_trap();
        return 0;
    }
    if (!t.pixels || t.width < 1 || t.height < 1)
        __builtin_trap();
    texture_resize(&t, limit, npot);
    if (t.width > limit || t.height > limit)
        __builtin_trap();
    free(t.pixels);
    return 0;
}
