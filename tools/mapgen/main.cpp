// stonewick-mapgen <out.vxl> [--seed N] [--empty-top-runs] [--pad N]: writes a generated
// map as a VXL file; the options write it as some map editors do (spans with an empty
// top run, N bytes of padding after the last column).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mapgen.h"

// Checks all arguments before generating, and encodes before opening the output, so a bad option
// or a failed encode leaves an existing file untouched; it returns 2 for bad arguments and 1 for a
// failed encode or write.
int main(int argc, char** argv) {
    const char* out_path = nullptr;
    uint32_t seed = 1;
    bool empty_top_runs = false;
    unsigned long pad = 0;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--empty-top-runs")) {
            empty_top_runs = true;
        } else if (!strcmp(argv[i], "--pad") && i + 1 < argc) {
            char* end = nullptr;
            pad = strtoul(argv[++i], &end, 10);
            // Leftover characters refuse "12x", and strtoul turns "-1" into a huge value that the
            // upper limit catches.
            if (!end || *end || pad > 4096) {
                fprintf(stderr, "stonewick-mapgen: bad padding '%s'\n", argv[i]);
                return 2;
            }
        } else if (!strcmp(argv[i], "--seed") && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long v = strtoul(argv[++i], &end, 10);
            if (!end || *end) {
                fprintf(stderr, "stonewick-mapgen: bad seed '%s'\n", argv[i]);
                return 2;
            }
            // Where unsigned long has 64 bits only the low 32 count, so 4294967297 gives the same
            // map as 1.
            seed = static_cast<uint32_t>(v);
        } else if (!out_path && argv[i][0] != '-') {
            out_path = argv[i];
        } else {
            // Dropping a path already read sends unknown options, a second path or a missing value
            // to the usage message.
            out_path = nullptr;
            break;
        }
    }
    if (!out_path) {
        fprintf(stderr, "usage: stonewick-mapgen <out.vxl> [--seed N] [--empty-top-runs] [--pad N]\n");
        return 2;
    }
    const std::vector<uint32_t> map = mapgen_generate(seed);
    std::vector<uint8_t> vxl;
    if (!mapgen_vxl_encode(map.data(), vxl, empty_top_runs)) {
        fprintf(stderr, "stonewick-mapgen: the map cannot be encoded\n");
        return 1;
    }
    vxl.insert(vxl.end(), pad, 0);
    FILE* f = fopen(out_path, "wb");
    // Buffered bytes may fail to reach the disk only at fclose, so its result counts too.
    if (!f || fwrite(vxl.data(), 1, vxl.size(), f) != vxl.size() || fclose(f) != 0) {
        fprintf(stderr, "stonewick-mapgen: cannot write '%s'\n", out_path);
        return 1;
    }
    printf("%s: seed %u, %zu bytes\n", out_path, seed, vxl.size());
    return 0;
}
