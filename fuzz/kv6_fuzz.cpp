// Arbitrary bytes as a KV6 model file: the loader either refuses them or
// yields voxels that the mesher turns into quads inside its arrays.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "render/kv6.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Kv6Model model{};
    static const uint8_t teams[2][3] = {{255, 0, 0}, {0, 0, 255}};
    // The refusal line would flood the fuzzer's output.
    static bool quiet = [] { return freopen("/dev/null", "w", stdout) != nullptr; }();
    (void)quiet;
    model.scale = 0.1F;
    if (!kv6_load(&model, data, size, "fuzz"))
        return 0;
    // Exact-size arrays, so that any overrun shows under the sanitizers.
    size_t vertices = static_cast<size_t>(model.voxel_count) * 24;
    std::vector<float> positions(vertices * 3);
    std::vector<uint8_t> colors(vertices * 4);
    std::vector<int8_t> normals(vertices * 3);
    for (int slot = 0; slot < 3; slot++)
        if (static_cast<size_t>(kv6_mesh(&model, slot, teams, positions.data(), colors.data(), normals.data())) >
            vertices)
            __builtin_trap();
    return 0;
}
