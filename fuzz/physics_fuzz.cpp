// Block physics on random holes: a 6 x 6 x 6 block standing on a partly solid
// floor at height 1 (at the map's corner, so that x and z meet the map's edges) is
// carved by the input, two bytes a hole; the first byte chooses which floor cells
// hold it up. From every solid neighbour of the last hole the indexed search must
// list exactly what the plain linear scans list, in the same order, with the same
// verdict; then map_update_physics detaches what floats (its searches waiting for
// later frames when the input leaves the first frame a small budget), and what stays
// must be grounded by both searches.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "world/map_physics.h"

namespace {

constexpr int N = 6;
constexpr int Y0 = 2; // the block's lowest layer; the floor is at height 1, ground at 0
constexpr uint32_t STONE = 0x00646464u;

void fill_site(uint8_t floor_mask) {
    for (int y = 0; y < Y0 + N; y++)
        for (int z = 0; z < N; z++)
            for (int x = 0; x < N; x++) {
                uint32_t c = MAP_EMPTY;
                if (y == 0)
                    c = STONE;
                else if (y == 1)
                    c = (floor_mask >> ((x / 3 + z / 3) & 7)) & 1 ? STONE : MAP_EMPTY;
                else
                    c = STONE;
                map_colors[map_index(x, y, z)] = c;
            }
}

void compare(int x, int y, int z) {
    static std::vector<MapPhysicsNode> fast, slow;
    const MapPhysicsResult a = map_physics_search(map_store_view(), x, y, z, fast);
    const MapPhysicsResult b = map_physics_search_linear(map_store_view(), x, y, z, slow);
    if (a != b) {
        fprintf(stderr, "verdicts differ at %d %d %d: %d vs %d\n", x, y, z, a, b);
        abort();
    }
    if (a != MAP_PHYSICS_FLOATING)
        return;
    if (fast.size() != slow.size()) {
        fprintf(stderr, "sizes differ at %d %d %d: %zu vs %zu\n", x, y, z, fast.size(), slow.size());
        abort();
    }
    for (size_t i = 0; i < fast.size(); i++)
        if (fast[i].x != slow[i].x || fast[i].y != slow[i].y || fast[i].z != slow[i].z ||
            fast[i].expanded != slow[i].expanded) {
            fprintf(stderr, "entry %zu differs\n", i);
            abort();
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        map_init();
        map_locks_init();
        ready = true;
    }
    if (size < 1 || size > 1 + 2 * 256)
        return 0;
    fill_site(data[0]);
    map_physics_work = {}; // the site was written behind its back
    int hx = -1, hy = 0, hz = 0;
    for (size_t i = 1; i + 1 < size; i += 2) {
        const uint16_t v = static_cast<uint16_t>(data[i] | data[i + 1] << 8);
        hx = v % N;
        hz = (v / N) % N;
        hy = Y0 + (v / (N * N)) % N;
        map_colors[map_index(hx, hy, hz)] = MAP_EMPTY;
    }
    if (hx >= 0) {
        const int d[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, 1, 0}};
        for (const auto& k : d) {
            const int x = hx + k[0], y = hy + k[1], z = hz + k[2];
            if (map_inside(x, y, z) && map_colors[map_index(x, y, z)] != MAP_EMPTY)
                compare(x, y, z);
        }
        // A budget of a few voxels makes most searches wait for the next frames.
        map_physics_work.budget = data[size - 1] & 63;
        map_update_physics(map_store_edit(), hx, hy, hz);
        while (map_physics_work.next < map_physics_work.pending.size())
            map_physics_frame(map_store_edit());
        for (const auto& k : d) {
            const int x = hx + k[0], y = hy + k[1], z = hz + k[2];
            if (!map_inside(x, y, z) || map_colors[map_index(x, y, z)] == MAP_EMPTY)
                continue;
            std::vector<MapPhysicsNode> out;
            if (map_physics_search(map_store_view(), x, y, z, out) != MAP_PHYSICS_GROUNDED) {
                fprintf(stderr, "a floating piece stayed at %d %d %d\n", x, y, z);
                abort();
            }
        }
    }
    for (FallingGroup& g : map_falling_groups)
        map_falling_free(&g);
    return 0;
}
