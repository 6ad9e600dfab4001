// The map cache on arbitrary bytes: the input is saved as cache/<crc>.vxl
// (the real CRC-32 of the bytes, or a wrong one when the first byte is odd)
// and loaded back. A file that does not match its CRC is refused and deleted;
// one that does is decoded or refused by the map checker; nothing crashes.
// Runs in its working folder (the build's fuzz/ under ctest).
#include <libdeflate.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "net/network_map.h"
#include "world/map.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    map_init();
    map_locks_init();
    // The cache's lines about each file would drown the fuzzer's output.
    return freopen("/dev/null", "w", stdout) ? 0 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t* bytes = data + 1;
    const size_t length = size - 1;
    const uint32_t real = libdeflate_crc32(0, bytes, length);
    const bool wrong = data[0] & 1;
    const uint32_t crc = wrong ? real ^ 0x5A5A5A5Au : real;
    network_map_save_cached(bytes, length, crc);
    char name[32];
    network_map_cache_name(crc, name, sizeof name);
    const bool loaded = network_map_load_cached(crc);
    if (wrong && (loaded || access(name, F_OK) == 0))
        __builtin_trap(); // a mismatch is never used and never kept
    remove(name);
    return 0;
}
