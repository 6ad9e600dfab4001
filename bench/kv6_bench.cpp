// KV6 model loading and meshing (a model's first draw and every rebuild after
// a team colour change), on a hollow 24 x 24 x 24 shell like a big player part.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "render/kv6.h"

namespace {

// The file of a hollow cube of side n: surface voxels only, each with its outward faces.
std::vector<uint8_t> kv6_shell(int n) {
    std::vector<uint8_t> records, columns;
    // Appends the low bytes of v, least significant first: put(b, 24, 4) adds 24, 0, 0, 0.
    auto put = [](std::vector<uint8_t>& b, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; i++)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    uint32_t count = 0;
    for (int x = 0; x < n; x++)
        for (int y = 0; y < n; y++) {
            uint16_t in_column = 0;
            for (int z = 0; z < n; z++) {
                bool edge_xy = x == 0 || y == 0 || x == n - 1 || y == n - 1;
                // Inner columns keep only their two end voxels. With n = 24 the 92 edge columns
                // hold 24 voxels each and the 484 inner ones 2 each, 2208 + 968 = 3176 records.
                if (!edge_xy && z != 0 && z != n - 1)
                    continue;
                // One bit for each side that faces out of the cube: the corner (0, 0, 0) gets 0x01
                // | 0x04 | 0x10 = 0x15, a voxel in the middle of a side a single bit.
                uint8_t faces = static_cast<uint8_t>((x == 0) * 0x01 | (x == n - 1) * 0x02 | (y == 0) * 0x04 |
                                                     (y == n - 1) * 0x08 | (z == 0) * 0x10 | (z == n - 1) * 0x20);
                put(records, (x + y) % 3 ? 0x8040C0 : 0, 4); // every third voxel takes the team colour
                put(records, static_cast<uint32_t>(z), 2);
                records.push_back(faces);
                records.push_back(static_cast<uint8_t>(x * 7 + z));
                in_column++;
                count++;
            }
            // Written once per (x, y) in the same order as the records, since the records carry z
            // but neither x nor y.
            put(columns, in_column, 2);
        }
    std::vector<uint8_t> file = {'K', 'v', 'x', 'l'};
    for (int i = 0; i < 3; i++)
        put(file, static_cast<uint32_t>(n), 4);
    float pivot = static_cast<float>(n) / 2;
    uint32_t p;
    // Copies the float's bit pattern, because put writes integers; a cast would store 12 instead
    // of the encoding of 12.0f.
    memcpy(&p, &pivot, 4);
    for (int i = 0; i < 3; i++)
        put(file, p, 4);
    put(file, count, 4);
    file.insert(file.end(), records.begin(), records.end());
    // Four bytes for each x stand between the records and the column counts. Leaving them out
    // would move the counts 96 bytes forward for n = 24.
    for (int x = 0; x < n; x++)
        put(file, 0, 4);
    file.insert(file.end(), columns.begin(), columns.end());
    return file;
}

// The same model is loaded in each iteration and cleared only after the loop, so from the second
// pass on the load meets a model that is already filled.
void BM_kv6_load(benchmark::State& state) {
    const std::vector<uint8_t> file = kv6_shell(24);
    Kv6Model model{};
    for (auto _ : state)
        benchmark::DoNotOptimize(kv6_load(&model, file.data(), file.size(), "bench"));
    state.counters["voxels"] = model.voxel_count;
    kv6_clear(&model);
}
BENCHMARK(BM_kv6_load);

void BM_kv6_mesh_three_slots(benchmark::State& state) {
    const std::vector<uint8_t> file = kv6_shell(24);
    Kv6Model model{};
    kv6_load(&model, file.data(), file.size(), "bench");
    model.scale = 0.1F;
    const uint8_t teams[2][3] = {{200, 40, 40}, {40, 40, 200}};
    // Room for the worst case, six faces of four vertices for each voxel: 3176 voxels give 76224
    // vertices. The mesher gets bare pointers without a size, so the arrays must be large enough
    // beforehand.
    size_t vertices = static_cast<size_t>(model.voxel_count) * 24;
    std::vector<float> positions(vertices * 3);
    std::vector<uint8_t> colors(vertices * 4);
    std::vector<int8_t> normals(vertices * 3);
    int quads = 0;
    for (auto _ : state)
        for (int slot = 0; slot < 3; slot++) {
            // The return value counts vertices, four to a quad. Each slot overwrites the same
            // arrays, and the counter ends up with the last slot's quads.
            quads = kv6_mesh(&model, slot, teams, positions.data(), colors.data(), normals.data()) / 4;
            benchmark::ClobberMemory();
        }
    state.counters["quads"] = quads;
    kv6_clear(&model);
}
BENCHMARK(BM_kv6_mesh_three_slots);

} // namespace
